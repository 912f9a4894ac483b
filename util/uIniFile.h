#pragma once
// The platform's settings file: an INI file read and written as the Windows profile functions
// do it. On Windows it is those functions (uIniFileWindows.cpp); on Linux the program reads and
// writes the file itself by the same rules (uIniFilePosix.cpp).

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

// Raised when the settings file cannot be written.
class EIniFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// An integer text: an optional sign, then decimal digits within the signed 32-bit range, or a
// hexadecimal number of at most 32 bits after "$", "x" or "0x" (either case), whose top bit
// makes it negative. False for anything else.
bool TryStrToInt(const std::string& S, std::int32_t& Value);

// An INI file as the Windows profile functions read one: section and key names match without
// regard to case; a value is read without the blanks and the one pair of matching quotes around
// it, as at most 2047 characters; a file that starts with a UTF-16 byte-order mark is UTF-16
// text. A write is not yet in the file: it keeps the other sections, keys and comments, and
// throws EIniFileError for a value or name the file cannot hold (a line break, a name that is not
// valid UTF-8 where the file is UTF-16) or when the file is there but cannot be read; reads
// after it see it. UpdateFile saves the writes made so far at once, replacing the file whole,
// and throws EIniFileError when it cannot, leaving the file as it was.
// On Linux the file is read once when made, its lines may end in LF, CR LF, CR or CR CR LF, and
// a save keeps its encoding and each untouched line's own line end. On Windows the profile
// functions read the file at each read and write into a copy beside it, which UpdateFile puts
// in its place; a file in the ANSI code page, or a new one, is saved as UTF-16 so that any name
// can be kept.
class TIniFile {
public:
  explicit TIniFile(std::string FileName);
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return FileName_; }
  std::string ReadString(const std::string& Section, const std::string& Ident,
                         const std::string& Default) const;
  std::int32_t ReadInteger(const std::string& Section, const std::string& Ident,
                           std::int32_t Default) const;
  // The same without a default: nothing when the key is absent (or, for an integer, its value
  // is not an integer text).
  std::optional<std::string> ReadOptionalString(const std::string& Section,
                                                const std::string& Ident) const;
  std::optional<std::int32_t> ReadOptionalInteger(const std::string& Section,
                                                  const std::string& Ident) const;
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, std::int32_t Value);
  // Saves the writes made since the file was read or last saved; nothing when there are none.
  void UpdateFile();

private:
  struct TImpl;
  std::string FileName_;
  std::unique_ptr<TImpl> Impl_;
};
