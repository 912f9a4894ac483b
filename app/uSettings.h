#pragma once
// The per-user settings file: sections FORM (Top, Left, Width, Height) and OPTIONS (LastFN).

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// Raised when the settings file cannot be written.
class EIniFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// GetAppDataFolder() + "Korvane/Velmora/" + the executable's file name with extension ".ini".
std::string SettingsFileName(const std::string& ExecutablePath);

// An integer text: an optional sign, then decimal digits within the signed 32-bit range, or a
// hexadecimal number of at most 32 bits after "$", "x" or "0x" (either case), whose top bit
// makes it negative. False for anything else.
bool TryStrToInt(const std::string& S, std::int32_t& Value);

// An INI file read once when made, as the Windows profile functions read one: section and key
// names match without regard to case; a value is read without the blanks and the one pair of
// matching quotes around it, as at most 2047 characters; lines end in LF, CR LF, CR or CR CR LF;
// a file that starts with a UTF-16 byte-order mark is UTF-16 text. Every write saves the file at
// once in its own encoding, keeping the other sections, keys, comments and line ends, and throws
// EIniFileError when it cannot, leaving the file as it was.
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
  void WriteString(const std::string& Section, const std::string& Ident, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Ident, std::int32_t Value);

private:
  struct TImpl;
  std::string FileName_;
  std::unique_ptr<TImpl> Impl_;
};

// What the window keeps: its outer bounds and the file-name box.
struct TFormSettings {
  std::int32_t Top = 0;
  std::int32_t Left = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::string LastFN;
};

// Reads the five values in order; each absent or malformed one keeps the value in Current.
TFormSettings ReadFormSettings(const std::string& IniFileName, const TFormSettings& Current);
// Writes Top, Left, Width, Height, then LastFN; the first write that fails ends it by throwing.
void WriteFormSettings(const std::string& IniFileName, const TFormSettings& Values);
