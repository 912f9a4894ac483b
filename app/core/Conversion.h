#pragma once
// The capture conversion: an HCN file's payload (everything after its 512-byte header) copied
// byte for byte into a capture file. Reports every step through a status function only.

#include <cstdint>
#include <functional>
#include <string>

#include "uUtility.h"

constexpr int HeaderSize = 512;
constexpr int CopyBlockSize = 25000;

// What every failure text starts with, in the window's status line and the converter's output.
inline const std::string ErrorPrefix = "XCopyFile: ERROR! ";

// Replaces the status line's text.
using TStatusProc = std::function<void(const std::string&)>;
// Called after every block (the window lets pending events run). Its answer: true to go on,
// false to stop; the conversion then fails with "Interrupted; '<Dest>' left as it was".
using TIdleProc = std::function<bool()>;

// The capture file name for an input: its extension changed to ".cap".
std::string CaptureFileName(const std::string& Source);

// Written and Total after a block, for callers that form the progress text only when they show
// it (the command-line converter); ProgressText gives the text the status function would get.
using TProgressProc = std::function<void(std::int64_t Written, std::int64_t Total)>;

// The conversion: copies Source's payload to Dest. True only when the whole payload was
// written, Dest is in place and the completion text was shown. On failure an existing Dest is
// left as it was and no partial file remains; the last status text starts with ErrorPrefix. The
// progress after each block goes to Progress, every other text to Stat; numbers are written with
// Settings' separators.
bool ConvertCapture(const std::string& Source, const std::string& Dest, const TStatusProc& Stat,
                    const TProgressProc& Progress, const TIdleProc& ProcessMessages,
                    const TFormatSettings& Settings);

// ConvertCapture with the progress shown through Stat as ProgressText.
bool XCopyFile(const std::string& Source, const std::string& Dest, const TStatusProc& Stat,
               const TIdleProc& ProcessMessages = {}, const TFormatSettings& Settings = {});

// The progress text: "<Written> / <Total> bytes, <percent>%", the percentage to one decimal.
std::string ProgressText(std::int64_t Written, std::int64_t Total,
                         const TFormatSettings& Settings = {});
