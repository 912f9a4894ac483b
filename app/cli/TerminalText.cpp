#include "TerminalText.h"

#include "uUnicode.h"

namespace {

// Text with its control characters and invalid UTF-8 escaped (see EscapeControlChars); a
// backslash of the text itself is doubled when DoubleBackslash is set. Changed tells whether
// anything had to be escaped.
std::string Escape(std::string_view Text, bool DoubleBackslash, bool& Changed) {
  static constexpr char Hex[] = "0123456789abcdef";
  static constexpr std::string_view Named = "abtnvfr"; // the escapes of bytes 7 to 13
  std::string Escaped;
  Escaped.reserve(Text.size());
  Changed = false;
  for (std::size_t I = 0; I < Text.size();) {
    const auto B = static_cast<unsigned char>(Text[I]);
    if (B == '\\' && DoubleBackslash) {
      Escaped += "\\\\";
      ++I;
    } else if (B >= 0x20 && B < 0x7F) {
      Escaped += static_cast<char>(B);
      ++I;
    } else if (B < 0x80) {
      Changed = true;
      Escaped += '\\';
      if (B >= 7 && B <= 13) {
        Escaped += Named[B - 7];
      } else {
        Escaped += static_cast<char>('0' + (B >> 6));
        Escaped += static_cast<char>('0' + ((B >> 3) & 7));
        Escaped += static_cast<char>('0' + (B & 7));
      }
      ++I;
    } else {
      char32_t Code = 0;
      const std::size_t Length = uunicode::DecodeUtf8At(Text, I, Code);
      if (Length == 0) {
        Changed = true;
        Escaped += "\\x";
        Escaped += Hex[B >> 4];
        Escaped += Hex[B & 15];
        ++I;
      } else if (Code <= 0x9F) {
        // A C1 control: a terminal takes U+009B, for one, as the start of an escape sequence.
        Changed = true;
        Escaped += "\\u00";
        Escaped += Hex[(Code >> 4) & 15];
        Escaped += Hex[Code & 15];
        I += Length;
      } else {
        Escaped += Text.substr(I, Length);
        I += Length;
      }
    }
  }
  return Escaped;
}

} // namespace

std::string EscapeControlChars(std::string_view Text) {
  bool Changed = false;
  std::string Escaped = Escape(Text, false, Changed);
  if (!Changed)
    return Escaped;
  // Within a line that shows escapes, a backslash of the text itself is doubled, so that every
  // single backslash starts an escape and the line reads back to exactly its bytes. A line with
  // nothing to escape keeps its backslashes as they are, as every ordinary name prints as it is.
  return Escape(Text, true, Changed);
}
