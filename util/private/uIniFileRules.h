#pragma once
// What every platform's settings file does alike: which writes it refuses and how a value is
// written so that it reads back exactly. Private to the utility library.

#include <cstddef>
#include <string>

namespace uinifile_rules {

// A settings file is a few hundred bytes; anything past this is not one, and is left alone.
inline constexpr std::size_t MaxFileBytes = 64u << 20;
// The byte-order marks that tell how a file's text is held.
inline constexpr const char* Utf8Bom = "\xEF\xBB\xBF";
inline constexpr const char* Utf16LeBom = "\xFF\xFE";
inline constexpr const char* Utf16BeBom = "\xFE\xFF";

// A blank around a section name, a key or a value, as the Windows profile functions read one:
// space and tab, vertical tab and form feed, and Ctrl+Z (0x1A), the end-of-file mark that old
// DOS editors put after the last line ("Height=300<Ctrl+Z>" is 300).
inline bool IsBlank(char C) {
  return C == ' ' || C == '\t' || C == '\v' || C == '\f' || C == '\x1A';
}

// The value as it is written so that reading gives it back exactly: reading drops the blanks
// around a value and one pair of matching quotes, so a value with blanks at either end, or held
// in such a pair itself, is written in double quotes.
std::string StoredValue(const std::string& Value);

// Why the value cannot be written under Section and Ident, empty when it can: a line break in
// the value (a Linux file name may hold one) would end the line early and let the rest pose as
// keys or sections of their own, and a name with blanks around it, a ']' in a section name or
// a '=' in a key name would be read back as another name.
std::string WriteRefusal(const std::string& Section, const std::string& Ident,
                         const std::string& Value);

// Throws the EIniFileError of a write or save of FileName that failed for the reason Why.
[[noreturn]] void ThrowWriteError(const std::string& FileName, const std::string& Why);

} // namespace uinifile_rules
