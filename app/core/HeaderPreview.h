#pragma once
// The header text of an HCN file: its first 512 bytes decoded through the ANSI code page
// (Windows-1252 on Linux), up to the first NUL byte.

#include <stdexcept>
#include <string>

// Raised when the file cannot be opened or read; what() is the text for the error box.
class EHeaderReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct THeaderPreview {
  bool Ok = false; // true: Text is the header text; false: Text is the status text
  std::string Text;
};

// Checks Path and reads its header: "File '<path>' does not exist!" for a missing file,
// "File is too small to evaluate!" for one under 512 bytes, else the header as UTF-8 text.
// Throws EHeaderReadError when opening or reading fails after the checks.
THeaderPreview ReadHeaderPreview(const std::string& Path);

// Bytes decoded one by one through the system's ANSI code page (Windows-1252 on Linux) into
// UTF-8, stopping at the first NUL; a byte that decodes to nothing adds nothing.
std::string DecodeHeaderText(const unsigned char* Bytes, std::size_t Count);
