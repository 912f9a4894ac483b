#pragma once
// The one UTF-8 and UTF-16 coder of the program. Its text is UTF-8 throughout; UTF-16 is what
// Windows' calls take and what a settings file saved by Windows holds. The callers differ only
// in what they do with what is not valid, which they choose through the parameters below.

#include <cstddef>
#include <string>
#include <string_view>

namespace uunicode {

// The byte-order mark in UTF-8, which tells a reader that guesses the text's coding that it is
// UTF-8.
inline constexpr const char* Utf8ByteOrderMark = "\xEF\xBB\xBF";

// Appends the UTF-8 form of Code (at most U+10FFFF). A surrogate (U+D800..U+DFFF), which valid
// text never holds, gets the three-byte form in which a lone surrogate of a Windows name is
// carried.
void AppendUtf8(std::string& Out, char32_t Code);

// The code point whose UTF-8 form starts at Text[I] (I < Text.size()), and the form's length;
// 0 when no valid form starts there (a stray or cut byte, an overlong form, a value past
// U+10FFFF). The three-byte forms of surrogates count only with Surrogates.
std::size_t DecodeUtf8At(std::string_view Text, std::size_t I, char32_t& Code,
                         bool Surrogates = false);

// UTF-16 code units as UTF-8, each surrogate pair joined. A lone surrogate becomes U+FFFD with
// ReplaceLone, else its own three-byte form (so that a Windows name comes back whole). False
// when there was a lone surrogate.
bool Utf16ToUtf8(std::u16string_view Units, std::string& Out, bool ReplaceLone);

// UTF-8 as UTF-16 code units, appended to Out. False, with Out unchanged, when Text is not
// UTF-8; with Surrogates, the three-byte forms of surrogates are taken back as lone surrogates.
bool Utf8ToUtf16(std::string_view Text, std::u16string& Out, bool Surrogates);

} // namespace uunicode
