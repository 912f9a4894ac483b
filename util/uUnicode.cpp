// The UTF-8 and UTF-16 coder.

#include "uUnicode.h"

namespace uunicode {

// Converts between code points, UTF-8 and UTF-16, one code point at a time. Utf16ToUtf8 joins
// surrogate pairs and passes each result to AppendUtf8, while Utf8ToUtf16 steps through its text
// by the lengths DecodeUtf8At returns. No state is kept between calls.
void AppendUtf8(std::string& Out, char32_t Code) {
  if (Code < 0x80) {
    Out.push_back(static_cast<char>(Code));
  } else if (Code < 0x800) {
    Out.push_back(static_cast<char>(0xC0 | (Code >> 6)));
    Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
  } else if (Code < 0x10000) {
    // U+20AC becomes E2 82 AC: the top 4 bits go in the lead byte, then 6 bits in each following
    // byte.
    Out.push_back(static_cast<char>(0xE0 | (Code >> 12)));
    Out.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
  } else {
    Out.push_back(static_cast<char>(0xF0 | (Code >> 18)));
    Out.push_back(static_cast<char>(0x80 | ((Code >> 12) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
    Out.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
  }
}

std::size_t DecodeUtf8At(std::string_view Text, std::size_t I, char32_t& Code, bool Surrogates) {
  const auto Lead = static_cast<unsigned char>(Text[I]);
  std::size_t Length = 0;
  char32_t Min = 0;
  if (Lead < 0x80) {
    Code = Lead;
    return 1;
  }
  if ((Lead & 0xE0) == 0xC0) {
    Length = 2;
    Code = Lead & 0x1Fu;
    Min = 0x80;
  } else if ((Lead & 0xF0) == 0xE0) {
    Length = 3;
    Code = Lead & 0x0Fu;
    Min = 0x800;
  } else if ((Lead & 0xF8) == 0xF0) {
    Length = 4;
    Code = Lead & 0x07u;
    Min = 0x10000;
  } else {
    return 0;
  }
  // Checked before the loop, which would otherwise read past the end of a cut form.
  if (Text.size() - I < Length)
    return 0;
  for (std::size_t K = 1; K < Length; ++K) {
    const auto Next = static_cast<unsigned char>(Text[I + K]);
    if ((Next & 0xC0) != 0x80)
      return 0;
    Code = (Code << 6) | (Next & 0x3Fu);
  }
  // Min catches overlong forms: C0 80 decodes to 0, below 0x80. Code is already overwritten here,
  // so only the returned length tells whether it counts.
  if (Code < Min || Code > 0x10FFFF || (!Surrogates && Code >= 0xD800 && Code <= 0xDFFF))
    return 0;
  return Length;
}

bool Utf16ToUtf8(std::u16string_view Units, std::string& Out, bool ReplaceLone) {
  bool Valid = true;
  Out.reserve(Out.size() + Units.size());
  for (std::size_t I = 0; I < Units.size(); ++I) {
    char32_t C = Units[I];
    if (C >= 0xD800 && C <= 0xDFFF) {
      if (C <= 0xDBFF && I + 1 < Units.size() && Units[I + 1] >= 0xDC00 && Units[I + 1] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        C = 0x10000 + ((C - 0xD800) << 10) + (Units[I + 1] - 0xDC00);
        ++I;
      } else {
        // The loop goes on, so Out receives the whole text even when the result is false.
        Valid = false;
        if (ReplaceLone)
          C = 0xFFFD;
      }
    }
    AppendUtf8(Out, C);
  }
  return Valid;
}

bool Utf8ToUtf16(std::string_view Text, std::u16string& Out, bool Surrogates) {
  // Collected apart from Out, so a bad form found midway leaves no partial text there.
  std::u16string Units;
  // Enough for any text, as a form never gives more units than it has bytes.
  Units.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size();) {
    char32_t C = 0;
    const std::size_t Length = DecodeUtf8At(Text, I, C, Surrogates);
    if (Length == 0)
      return false;
    if (C >= 0x10000) {
      Units.push_back(static_cast<char16_t>(0xD800 + ((C - 0x10000) >> 10)));
      Units.push_back(static_cast<char16_t>(0xDC00 + ((C - 0x10000) & 0x3FF)));
    } else {
      Units.push_back(static_cast<char16_t>(C));
    }
    I += Length;
  }
  Out += Units;
  return true;
}

} // namespace uunicode
