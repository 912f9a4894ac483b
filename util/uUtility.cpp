// The platform-free half of uUtility: path text, folder creation order and number text. Every
// operating-system call lives in uUtilityPosix.cpp.

#include "uUtility.h"
#include "uUtilityPlatform.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Bytes that are not valid UTF-8 are carried as U+DC80..U+DCFF (lone surrogates never come out
// of a valid decode), so a text that is not UTF-8 comes back out byte for byte.
std::u32string DecodeUtf8(const std::string& S) {
  std::u32string out;
  out.reserve(S.size());
  for (std::size_t i = 0; i < S.size();) {
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8At(S, i, cp);
    if (len == 0) {
      out.push_back(0xDC00 + static_cast<unsigned char>(S[i]));
      ++i;
    } else {
      out.push_back(cp);
      i += len;
    }
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c >= 0xDC80 && c <= 0xDCFF) {
    out.push_back(static_cast<char>(c - 0xDC00));
  } else if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string EncodeUtf8(const std::u32string& S) {
  std::string out;
  out.reserve(S.size());
  for (char32_t c : S)
    AppendUtf8(out, c);
  return out;
}

// The decimal separator as one character; a settings value without one falls back to '.'.
char32_t DecimalChar(const TFormatSettings& Settings) {
  const std::u32string d = DecodeUtf8(Settings.DecimalSeparator);
  return d.empty() ? U'.' : d.front();
}

// The folder steps of EnsureFolderOf on folder text D: parents first, each made alone.
bool ForceFolder(std::string D) {
  if (D.empty())
    throw EInOutError("Unable to create directory");
  // The root keeps its '/': it stands where a drive root stands on other systems, and dropping
  // it would leave empty text that can never be made, so no top-level folder could be created.
  if (D.size() > 1 && D.back() == PathDelim)
    D.pop_back();
  if (SafeDirectoryExists(D))
    return true;
  const std::string parent = ExtractFilePath(D);
  if (D.size() < 3 || parent == D)
    return uutility_platform::CreateDir(D);
  return ForceFolder(parent) && uutility_platform::CreateDir(D);
}

} // namespace

std::size_t DecodeUtf8At(std::string_view Text, std::size_t I, char32_t& Code) {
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
  if (Text.size() - I < Length)
    return 0;
  for (std::size_t K = 1; K < Length; ++K) {
    const auto Next = static_cast<unsigned char>(Text[I + K]);
    if ((Next & 0xC0) != 0x80)
      return 0;
    Code = (Code << 6) | (Next & 0x3Fu);
  }
  if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
    return 0;
  return Length;
}

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

std::string ExtractFilePath(const std::string& S) {
  const auto pos = S.rfind(PathDelim);
  return pos == std::string::npos ? std::string() : S.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& S) {
  const auto pos = S.rfind(PathDelim);
  return pos == std::string::npos ? S : S.substr(pos + 1);
}

std::string ChangeFileExt(const std::string& S, const std::string& Ext) {
  const auto pos = S.find_last_of(std::string{'.', PathDelim});
  if (pos != std::string::npos && S[pos] == '.')
    return S.substr(0, pos) + Ext;
  return S + Ext;
}

bool DriveIsReady(const std::string& Path) {
  std::string label;
  return GetVolumeLabelOf(Path, label);
}

bool EnsureFolderOf(const std::string& Path) {
  const std::string F = ExtractFilePath(Path);
  if (!SafeDirectoryExists(F))
    (void)ForceFolder(F); // the outcome is judged by looking at the folder afterwards
  return SafeDirectoryExists(F);
}

std::string AddTrailingBackslash(const std::string& S) {
  if (S.empty() || S.back() == PathDelim)
    return S;
  return S + PathDelim;
}

char CharAt(const std::string& S, std::size_t Index) {
  if (Index < 1 || Index > S.size())
    return ' ';
  return S[Index - 1];
}

bool HasCharNoCase(char32_t Ch, const std::u32string& Chars) {
  auto upper = [](char32_t c) { return c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c; };
  const char32_t u = upper(Ch);
  return std::any_of(Chars.begin(), Chars.end(), [&](char32_t c) { return upper(c) == u; });
}

std::string GroupIntegerDigits(const std::string& S, const std::string& ThousandSeparator) {
  const std::u32string s = DecodeUtf8(S);
  const std::size_t n = s.size();
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    // Groups of three counted from the right; never before the first character.
    if (i > 0 && (n - i) % 3 == 0)
      out += ThousandSeparator;
    AppendUtf8(out, s[i]);
  }
  return out;
}

std::string GroupFractionDigits(const std::string& S, const std::string& ThousandSeparator) {
  const std::u32string s = DecodeUtf8(S);
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Groups of three counted from the left; never after the last character.
    if (i > 0 && i % 3 == 0)
      out += ThousandSeparator;
    AppendUtf8(out, s[i]);
  }
  return out;
}

std::string AddThousandSeparators(const std::string& S, const TFormatSettings& Settings) {
  std::u32string t = DecodeUtf8(S);
  // Spaces and control characters are trimmed from both ends.
  const auto first = std::find_if(t.begin(), t.end(), [](char32_t c) { return c > U' '; });
  const auto last = std::find_if(t.rbegin(), t.rend(), [](char32_t c) { return c > U' '; });
  if (first == t.end())
    return std::string();
  t = std::u32string(first, last.base());

  const char32_t dec = DecimalChar(Settings);
  std::u32string allowed = U"0123456789+-";
  allowed.push_back(dec);
  for (char32_t c : t)
    if (!HasCharNoCase(c, allowed))
      return EncodeUtf8(t);

  const bool negative = t.front() == U'-';
  if (negative)
    t.erase(0, 1);

  std::string result;
  const auto p = t.find(dec);
  if (p != std::u32string::npos) {
    result = GroupIntegerDigits(EncodeUtf8(t.substr(0, p)), Settings.ThousandSeparator);
    AppendUtf8(result, dec);
    result += GroupFractionDigits(EncodeUtf8(t.substr(p + 1)), Settings.ThousandSeparator);
  } else {
    result = GroupIntegerDigits(EncodeUtf8(t), Settings.ThousandSeparator);
  }
  return negative ? "-" + result : result;
}

std::string FormatGroupedInt(std::int64_t Value, const TFormatSettings& Settings) {
  // A decimal separator that is itself a digit splits the digits in AddThousandSeparators; only
  // that odd case needs the general routine. Otherwise the digits are grouped right here, with
  // the same result and without the round trip through UTF-32: the conversion shows a number
  // like this after every block.
  const std::string& Dec = Settings.DecimalSeparator;
  if (!Dec.empty() && Dec.front() >= '0' && Dec.front() <= '9')
    return number_text::FormatGroupedIntGeneral(Value, Settings);
  char Digits[24];
  const char* const End = std::to_chars(Digits, Digits + sizeof Digits, Value).ptr;
  const char* First = Digits;
  std::string Out;
  if (*First == '-')
    ++First;
  const auto Count = static_cast<std::size_t>(End - First);
  Out.reserve(Count + 1 + (Count - 1) / 3 * Settings.ThousandSeparator.size());
  if (First != Digits)
    Out += '-';
  for (std::size_t I = 0; I < Count; ++I) {
    // Groups of three counted from the right; never before the first digit.
    if (I > 0 && (Count - I) % 3 == 0)
      Out += Settings.ThousandSeparator;
    Out += First[I];
  }
  return Out;
}

namespace {

// FormatFixed for a value whose rounding is plain: not negative, under 10^9 once scaled to its
// last decimal, and not within a millionth of a tie there. The product's rounding error (below
// 10^-7 at that size) and the 18-digit form's (below 10^-8) then cannot change which way it
// rounds, so the result is the one the digit-text rounding gives. Called for the conversion's
// percentage after every block; false leaves the value to the general routine.
bool FormatFixedPlain(double Value, int Decimals, char Dec, std::string& Out) {
  static constexpr double Scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  static constexpr std::uint64_t IntScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (Decimals < 0 || Decimals > 6 || !(Value >= 0))
    return false;
  const double Scaled = Value * Scales[Decimals];
  if (!(Scaled < 1e9))
    return false;
  const double Whole = std::floor(Scaled);
  const double Frac = Scaled - Whole;
  if (std::fabs(Frac - 0.5) <= 1e-6)
    return false;
  const std::uint64_t N = static_cast<std::uint64_t>(Whole) + (Frac > 0.5 ? 1 : 0);
  const std::uint64_t Scale = IntScales[Decimals];
  char Buf[32];
  char* P = std::to_chars(Buf, Buf + sizeof Buf, N / Scale).ptr;
  if (Decimals > 0) {
    *P++ = Dec;
    std::uint64_t Rest = N % Scale;
    for (int I = Decimals - 1; I >= 0; --I) {
      P[I] = static_cast<char>('0' + Rest % 10);
      Rest /= 10;
    }
    P += Decimals;
  }
  Out.assign(Buf, P);
  return true;
}

} // namespace

std::string FormatFixed(double Value, int Decimals, const TFormatSettings& Settings) {
  // A decimal separator that starts with an ASCII character is that one byte here.
  const std::string& DecText = Settings.DecimalSeparator;
  if (DecText.empty() || static_cast<unsigned char>(DecText.front()) < 0x80) {
    std::string Plain;
    if (FormatFixedPlain(Value, Decimals, DecText.empty() ? '.' : DecText.front(), Plain))
      return Plain;
  }
  return number_text::FormatFixedGeneral(Value, Decimals, Settings);
}

std::string number_text::FormatGroupedIntGeneral(std::int64_t Value,
                                                 const TFormatSettings& Settings) {
  return AddThousandSeparators(std::to_string(Value), Settings);
}

std::string number_text::FormatFixedGeneral(double Value, int Decimals,
                                            const TFormatSettings& Settings) {
  if (std::isnan(Value))
    return "NAN";
  if (std::isinf(Value))
    return Value < 0 ? "-INF" : "INF";
  Decimals = std::clamp(Decimals, 0, 18);
  std::string dec = EncodeUtf8(std::u32string(1, DecimalChar(Settings)));

  // The value's decimal form to 18 significant digits: d.ddddddddddddddddde[+-]x.
  char buf[64];
  (void)std::snprintf(buf, sizeof buf, "%.17e", Value); // 64 bytes hold any %.17e text
  const std::string text = buf;
  const bool negative = text.front() == '-';
  const std::size_t start = negative ? 1 : 0;
  const auto ePos = text.find('e');
  std::string digits = text.substr(start, 1) + text.substr(start + 2, ePos - start - 2);
  int exponent = static_cast<int>(
      std::strtol(text.c_str() + ePos + 1, nullptr, 10)); // value = 0.digits * 10^(exponent + 1)

  if (Value != 0 && exponent >= 18) {
    // More than 18 integer digits: scientific notation with the shortest digits that still
    // read back as the same double, so 2.5e30 shows as "2.5E30" and not as its binary noise.
    char sci[64];
    const auto res =
        std::to_chars(sci, sci + sizeof sci, std::fabs(Value), std::chars_format::scientific);
    const std::string s(sci, res.ptr);
    const auto e = s.find('e');
    std::string mantissa = s.substr(0, e);
    const int exp10 = static_cast<int>(std::strtol(s.c_str() + e + 1, nullptr, 10));
    std::string out = negative ? "-" : "";
    out += mantissa.substr(0, 1);
    if (mantissa.size() > 2)
      out += dec + mantissa.substr(2);
    return out + "E" + std::to_string(exp10);
  }

  // Round half away from zero on the digit text, keeping the digits down to 10^-Decimals.
  const int keep = exponent + 1 + Decimals;
  if (keep < 0) {
    digits = "0";
    exponent = 0;
  } else if (keep < static_cast<int>(digits.size())) {
    const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (up) {
      int i = keep - 1;
      while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9')
        digits[static_cast<std::size_t>(i--)] = '0';
      if (i >= 0) {
        ++digits[static_cast<std::size_t>(i)];
      } else {
        digits.insert(digits.begin(), '1');
        ++exponent;
      }
    }
    if (digits.empty()) {
      digits = "0";
      exponent = 0;
    }
  }

  // Lay the digits out around the decimal point: intDigits of them before it.
  const int intDigits = exponent + 1;
  std::string intPart;
  std::string fracPart;
  auto digitAt = [&](int pos) -> char { // pos 0 is the first digit of `digits`
    return pos >= 0 && pos < static_cast<int>(digits.size()) ? digits[static_cast<std::size_t>(pos)]
                                                             : '0';
  };
  if (intDigits <= 0)
    intPart = "0";
  else
    for (int i = 0; i < intDigits; ++i)
      intPart.push_back(digitAt(i));
  for (int i = 0; i < Decimals; ++i)
    fracPart.push_back(digitAt(intDigits + i));

  const bool allZero = intPart.find_first_not_of('0') == std::string::npos &&
                       fracPart.find_first_not_of('0') == std::string::npos;
  // A result that rounds to zero carries no minus sign.
  std::string out = negative && !allZero ? "-" : "";
  out += intPart;
  if (Decimals > 0)
    out += dec + fracPart;
  return out;
}
