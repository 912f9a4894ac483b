#pragma once
// The header text of an HCN file: its first 512 bytes decoded through the ANSI code page
// (Windows-1252 on Linux), up to the first NUL byte.

#include <string>

// What reading a file's header gave: the header text, the status text that refuses the file, or
// the error that stopped the reading.
struct THeaderPreview {
  bool Ok = false;     // Text is the header text
  bool Failed = false; // when not Ok: the file could not be opened or read, and Text says why
                       // (for an error box); otherwise Text is the status text that refuses it
  std::string Text;
};

// Checks Path and reads its header: "File '<path>' does not exist!" for a missing file,
// "File is too small to evaluate!" for one under 512 bytes, else the header as UTF-8 text; a
// failure to open or read it after the checks is Failed, with "Cannot open '<path>': <reason>"
// or "Cannot read '<path>': <reason>". Every outcome is returned, none thrown.
THeaderPreview ReadHeaderPreview(const std::string& Path);

// Bytes decoded one by one through the system's ANSI code page (Windows-1252 on Linux) into
// UTF-8, stopping at the first NUL; a byte that decodes to nothing adds nothing.
std::string DecodeHeaderText(const unsigned char* Bytes, std::size_t Count);
