/*
 * Answers each settings call without opening a file: reads hand back the caller's default or
 * current values, writes return at once, and integer parsing reports failure with its output
 * untouched.
 */
#include "uSettings.h"
// First cut: compiles against the header; the file handling follows.

std::string SettingsFileName(const std::string& ExecutablePath) {
  return ExecutablePath + ".ini";
}
bool TryStrToInt(const std::string&, std::int32_t&) {
  return false;
}
// Must be complete before the destructor below, since unique_ptr needs the full type to delete it.
struct TIniFile::TImpl {};
TIniFile::TIniFile(std::string FileName) : FileName_(std::move(FileName)) {}
TIniFile::~TIniFile() = default;
std::string TIniFile::ReadString(const std::string&, const std::string&,
                                 const std::string& Default) const {
  return Default;
}
std::int32_t TIniFile::ReadInteger(const std::string&, const std::string&,
                                   std::int32_t Default) const {
  return Default;
}
void TIniFile::WriteString(const std::string&, const std::string&, const std::string&) {}
void TIniFile::WriteInteger(const std::string&, const std::string&, std::int32_t) {}
TFormSettings ReadFormSettings(const std::string&, const TFormSettings& Current) {
  return Current;
}
void WriteFormSettings(const std::string&, const TFormSettings&) {}
