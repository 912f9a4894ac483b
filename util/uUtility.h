#pragma once
// Small routines the rest of the program leans on: path checks that first make sure the file
// system of a path answers, folder creation, file size and time, and the number texts of the
// status line. Paths are UTF-8 text with PathDelim as separator.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

// The thousands and decimal separators, one character each, held as UTF-8 text.
struct TFormatSettings {
  std::string ThousandSeparator = ",";
  std::string DecimalSeparator = ".";
};

// The separators of the user's LC_NUMERIC locale (on Windows, of the user's locale settings),
// read without changing the process locale.
// A locale without a thousands separator (C, POSIX) gives ','; a missing decimal one gives '.'.
// The window and the converter each read them once and pass them to the routines below.
TFormatSettings FormatSettingsFromLocale();

// Raised by EnsureFolderOf when it reaches an empty folder text.
class EInOutError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The seconds a steady clock has run since Start, for the time a conversion took.
double SecondsSince(std::chrono::steady_clock::time_point Start);

#ifdef _WIN32
// The character that joins the parts of a path.
inline constexpr char PathDelim = '\\';
// The characters a folder part ends with: the separator, the one Windows takes as well, and the
// drive's colon ("C:name.hcn" is name.hcn in drive C's current folder).
inline constexpr std::string_view FolderDelims = "\\/:";
#else
inline constexpr char PathDelim = '/';
inline constexpr std::string_view FolderDelims = "/";
#endif

// Path text. The folder part is everything up to and including the last of FolderDelims.
std::string ExtractFilePath(const std::string& S);
std::string ExtractFileName(const std::string& S);
// S with its extension replaced by Ext: when the last '.' or FolderDelims character of S is a
// '.', everything from that '.' on is replaced, otherwise Ext is appended.
std::string ChangeFileExt(const std::string& S, const std::string& Ext);
// Where a Windows path's stream part begins: the first ':' after the drive's ("C:"), a
// "\\?\" or "\\.\" prefix not counted; npos when there is none. "C:\logs\base.hcn:x" names
// the stream "x" inside the file "C:\logs\base.hcn", not a file of its own.
std::size_t StreamPartAt(std::string_view Path);
#ifdef _WIN32
// Whether the system reads a ':' in a name as the start of a stream part (StreamPartAt).
inline constexpr bool NamesHoldStreams = true;
// Whether the program runs on Windows, for the few texts and names that differ there.
inline constexpr bool OnWindows = true;
#else
inline constexpr bool NamesHoldStreams = false; // ':' is a character like any other
inline constexpr bool OnWindows = false;
#endif
// S resolved against the current folder; "." and ".." steps are folded, links are not followed.
std::string ExpandFileName(const std::string& S);
// A file name given to the program, made full against the current folder, so that it names the
// same file whatever folder the program is in later; S itself when that cannot be done. On Linux
// nothing is folded, since ".." after a link is for the kernel to walk; Windows folds the name as
// its own calls would.
std::string AbsoluteFileName(const std::string& S);
// The path named by the UTF-8 text S, for the standard library's file calls: its bytes as they
// are on Linux, its UTF-16 form on Windows, where a path made from narrow text would take the
// ANSI code page.
std::filesystem::path PathFromUtf8(const std::string& S);
// The full path of the running executable.
std::string ExecutablePath();

// Drive checks: a path "answers" when the file system holding its nearest existing folder
// answers statvfs; on Windows, when the volume of its drive or share (as the full path names
// it) answers GetVolumeInformationW, which also gives the label. They never throw.
bool GetVolumeLabelOf(const std::string& Path, std::string& Label);
bool DriveIsReady(const std::string& Path);
// A regular file (after following links) exists at Path and its file system answers.
bool SafeFileExists(const std::string& Path);
bool SafeDirectoryExists(const std::string& Path);
// Makes the folder part of Path exist; true when it exists afterwards. Throws EInOutError
// ("Unable to create directory") when the folder text to make becomes empty.
bool EnsureFolderOf(const std::string& Path);
std::string AddTrailingBackslash(const std::string& S);
// The byte at the 1-based Index, or a space past the end.
char CharAt(const std::string& S, std::size_t Index);

// Size of a regular file; 0 when missing or it cannot be opened, 1 when the size query fails.
std::int64_t FileSize64(const std::string& Name);
// Gives Dest the last-write time of Source, cut to the even second the DOS date-time form
// keeps; false, with nothing changed, for a time outside 1980..2107 local time.
bool CopyFileDate(const std::string& Source, const std::string& Dest);
// The time a capture gets for an input last written at UnixSeconds: that instant cut to the
// even second of its local time; -1 outside 1980..2107 local time, which the DOS form cannot
// hold.
std::int64_t CaptureFileTime(std::int64_t UnixSeconds);
// DOS local date-time (date high, time low); -1 for a time outside 1980..2107 or an error.
std::int32_t DateTimeToFileDate(std::int64_t UnixSeconds);
std::int64_t FileDateToDateTime(std::int32_t FileDate); // back to Unix seconds; -1 when invalid

// Bytes decoded one by one through the system's ANSI code page into UTF-8; a byte that decodes
// to nothing adds nothing. Windows-1252, whose five undefined bytes decode to nothing, stands
// for that code page where the system has none.
std::string AnsiBytesToUtf8(const unsigned char* Bytes, std::size_t Count);

// Number text. Characters are Unicode characters of the UTF-8 text.
bool HasCharNoCase(char32_t Ch, const std::u32string& Chars);
std::string GroupIntegerDigits(const std::string& S, const std::string& ThousandSeparator);
std::string GroupFractionDigits(const std::string& S, const std::string& ThousandSeparator);
std::string AddThousandSeparators(const std::string& S, const TFormatSettings& Settings);
std::string FormatGroupedInt(std::int64_t Value, const TFormatSettings& Settings);
// Value with exactly Decimals digits after the decimal separator, rounded half away from zero
// on its 18-significant-digit decimal form, without thousands separators.
std::string FormatFixed(double Value, int Decimals, const TFormatSettings& Settings);

// The general routines behind FormatGroupedInt and FormatFixed. Those two take faster paths for
// the texts the conversion forms after every block; the general ones give every result, and
// the tests and the number fuzz target check that both paths agree.
namespace number_text {
std::string FormatGroupedIntGeneral(std::int64_t Value, const TFormatSettings& Settings);
std::string FormatFixedGeneral(double Value, int Decimals, const TFormatSettings& Settings);
} // namespace number_text
