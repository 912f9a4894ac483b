// The platform-free half of uUtility: path text, folder creation order and number text. Every
// operating-system call lives in uUtilityPosix.cpp.

#include "uUtility.h"
#include "uUnicode.h"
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
  std::u32string Out;
  Out.reserve(S.size());
  for (std::size_t I = 0; I < S.size();) {
    char32_t Cp = 0;
    const std::size_t Len = uunicode::DecodeUtf8At(S, I, Cp);
    if (Len == 0) {
      Out.push_back(0xDC00 + static_cast<unsigned char>(S[I]));
      ++I;
    } else {
      Out.push_back(Cp);
      I += Len;
    }
  }
  return Out;
}

// UTF-8 of C; a byte carried as U+DC80..U+DCFF goes back out as that byte.
void AppendUtf8(std::string& Out, char32_t C) {
  if (C >= 0xDC80 && C <= 0xDCFF)
    Out.push_back(static_cast<char>(C - 0xDC00));
  else
    uunicode::AppendUtf8(Out, C);
}

std::string EncodeUtf8(const std::u32string& S) {
  std::string Out;
  Out.reserve(S.size());
  for (char32_t C : S)
    AppendUtf8(Out, C);
  return Out;
}

// The decimal separator as one character; a settings value without one falls back to '.'.
char32_t DecimalChar(const TFormatSettings& Settings) {
  const std::u32string D = DecodeUtf8(Settings.DecimalSeparator);
  return D.empty() ? U'.' : D.front();
}

// The folder steps of EnsureFolderOf on folder text D: parents first, each made alone.
bool ForceFolder(std::string D) {
  if (D.empty())
    throw EInOutError("Unable to create directory");
  // The root keeps its '/': it stands where a drive root stands on other systems, and dropping
  // it would leave empty text that can never be made, so no top-level folder could be created.
  if (D.size() > 1 && (D.back() == PathDelim || D.back() == '/'))
    D.pop_back();
  if (SafeDirectoryExists(D))
    return true;
  const std::string Parent = ExtractFilePath(D);
  if (D.size() < 3 || Parent == D)
    return uutility_platform::CreateDir(D);
  return ForceFolder(Parent) && uutility_platform::CreateDir(D);
}

} // namespace

double SecondsSince(std::chrono::steady_clock::time_point Start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

std::string ExtractFilePath(const std::string& S) {
  const auto Pos = S.find_last_of(FolderDelims);
  return Pos == std::string::npos ? std::string() : S.substr(0, Pos + 1);
}

std::string ExtractFileName(const std::string& S) {
  const auto Pos = S.find_last_of(FolderDelims);
  return Pos == std::string::npos ? S : S.substr(Pos + 1);
}

std::string ChangeFileExt(const std::string& S, const std::string& Ext) {
  const auto Pos = S.find_last_of(std::string(FolderDelims) + '.');
  if (Pos != std::string::npos && S[Pos] == '.')
    return S.substr(0, Pos) + Ext;
  return S + Ext;
}

std::size_t StreamPartAt(std::string_view Path) {
  const auto IsSeparator = [](char C) { return C == '\\' || C == '/'; };
  std::size_t Start = 0;
  // "\\?\" and "\\.\" (also written with '/'): what follows is a path of its own.
  if (Path.size() >= 4 && IsSeparator(Path[0]) && IsSeparator(Path[1]) &&
      (Path[2] == '?' || Path[2] == '.') && IsSeparator(Path[3]))
    Start = 4;
  const auto IsLetter = [](char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z'); };
  if (Path.size() >= Start + 2 && IsLetter(Path[Start]) && Path[Start + 1] == ':')
    Start += 2;
  return Path.find(':', Start);
}

bool DriveIsReady(const std::string& Path) {
  std::string Label;
  return GetVolumeLabelOf(Path, Label);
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
  auto Upper = [](char32_t C) { return C >= U'a' && C <= U'z' ? C - (U'a' - U'A') : C; };
  const char32_t Wanted = Upper(Ch);
  return std::any_of(Chars.begin(), Chars.end(),
                     [Upper, Wanted](char32_t C) { return Upper(C) == Wanted; });
}

std::string GroupIntegerDigits(const std::string& S, const std::string& ThousandSeparator) {
  const std::u32string Chars = DecodeUtf8(S);
  const std::size_t N = Chars.size();
  std::string Out;
  for (std::size_t I = 0; I < N; ++I) {
    // Groups of three counted from the right; never before the first character.
    if (I > 0 && (N - I) % 3 == 0)
      Out += ThousandSeparator;
    AppendUtf8(Out, Chars[I]);
  }
  return Out;
}

std::string GroupFractionDigits(const std::string& S, const std::string& ThousandSeparator) {
  const std::u32string Chars = DecodeUtf8(S);
  std::string Out;
  for (std::size_t I = 0; I < Chars.size(); ++I) {
    // Groups of three counted from the left; never after the last character.
    if (I > 0 && I % 3 == 0)
      Out += ThousandSeparator;
    AppendUtf8(Out, Chars[I]);
  }
  return Out;
}

std::string AddThousandSeparators(const std::string& S, const TFormatSettings& Settings) {
  std::u32string T = DecodeUtf8(S);
  // Spaces and control characters are trimmed from both ends.
  const auto First = std::find_if(T.begin(), T.end(), [](char32_t C) { return C > U' '; });
  const auto Last = std::find_if(T.rbegin(), T.rend(), [](char32_t C) { return C > U' '; });
  if (First == T.end())
    return std::string();
  T = std::u32string(First, Last.base());

  const char32_t Dec = DecimalChar(Settings);
  std::u32string Allowed = U"0123456789+-";
  Allowed.push_back(Dec);
  for (char32_t C : T)
    if (!HasCharNoCase(C, Allowed))
      return EncodeUtf8(T);

  const bool Negative = T.front() == U'-';
  if (Negative)
    T.erase(0, 1);

  std::string Result;
  const auto P = T.find(Dec);
  if (P != std::u32string::npos) {
    Result = GroupIntegerDigits(EncodeUtf8(T.substr(0, P)), Settings.ThousandSeparator);
    AppendUtf8(Result, Dec);
    Result += GroupFractionDigits(EncodeUtf8(T.substr(P + 1)), Settings.ThousandSeparator);
  } else {
    Result = GroupIntegerDigits(EncodeUtf8(T), Settings.ThousandSeparator);
  }
  return Negative ? "-" + Result : Result;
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
  std::string Dec = EncodeUtf8(std::u32string(1, DecimalChar(Settings)));

  // The value's decimal form to 18 significant digits: d.ddddddddddddddddde[+-]x.
  char Buf[64];
  (void)std::snprintf(Buf, sizeof Buf, "%.17e", Value); // 64 bytes hold any %.17e text
  const std::string Text = Buf;
  const bool Negative = Text.front() == '-';
  const std::size_t Start = Negative ? 1 : 0;
  const auto EPos = Text.find('e');
  std::string Digits = Text.substr(Start, 1) + Text.substr(Start + 2, EPos - Start - 2);
  int Exponent = static_cast<int>(
      std::strtol(Text.c_str() + EPos + 1, nullptr, 10)); // value = 0.digits * 10^(exponent + 1)

  if (Value != 0 && Exponent >= 18) {
    // More than 18 integer digits: scientific notation with the shortest digits that still
    // read back as the same double, so 2.5e30 shows as "2.5E30" and not as its binary noise.
    char Sci[64];
    const auto Res =
        std::to_chars(Sci, Sci + sizeof Sci, std::fabs(Value), std::chars_format::scientific);
    const std::string S(Sci, Res.ptr);
    const auto E = S.find('e');
    std::string Mantissa = S.substr(0, E);
    const int Exp10 = static_cast<int>(std::strtol(S.c_str() + E + 1, nullptr, 10));
    std::string Out = Negative ? "-" : "";
    Out += Mantissa.substr(0, 1);
    if (Mantissa.size() > 2)
      Out += Dec + Mantissa.substr(2);
    return Out + "E" + std::to_string(Exp10);
  }

  // Round half away from zero on the digit text, keeping the digits down to 10^-Decimals.
  const int Keep = Exponent + 1 + Decimals;
  if (Keep < 0) {
    Digits = "0";
    Exponent = 0;
  } else if (Keep < static_cast<int>(Digits.size())) {
    const bool Up = Digits[static_cast<std::size_t>(Keep)] >= '5';
    Digits.resize(static_cast<std::size_t>(Keep));
    if (Up) {
      int I = Keep - 1;
      while (I >= 0 && Digits[static_cast<std::size_t>(I)] == '9')
        Digits[static_cast<std::size_t>(I--)] = '0';
      if (I >= 0) {
        ++Digits[static_cast<std::size_t>(I)];
      } else {
        Digits.insert(Digits.begin(), '1');
        ++Exponent;
      }
    }
    if (Digits.empty()) {
      Digits = "0";
      Exponent = 0;
    }
  }

  // Lay the digits out around the decimal point: intDigits of them before it.
  const int IntDigits = Exponent + 1;
  std::string IntPart;
  std::string FracPart;
  auto DigitAt = [Digits](int Pos) -> char { // pos 0 is the first digit of `digits`
    return Pos >= 0 && Pos < static_cast<int>(Digits.size()) ? Digits[static_cast<std::size_t>(Pos)]
                                                             : '0';
  };
  if (IntDigits <= 0)
    IntPart = "0";
  else
    for (int I = 0; I < IntDigits; ++I)
      IntPart.push_back(DigitAt(I));
  for (int I = 0; I < Decimals; ++I)
    FracPart.push_back(DigitAt(IntDigits + I));

  const bool AllZero = IntPart.find_first_not_of('0') == std::string::npos &&
                       FracPart.find_first_not_of('0') == std::string::npos;
  // A result that rounds to zero carries no minus sign.
  std::string Out = Negative && !AllZero ? "-" : "";
  Out += IntPart;
  if (Decimals > 0)
    Out += Dec + FracPart;
  return Out;
}

std::int64_t FileDateToDateTime(std::int32_t FileDate) {
  const auto Packed = static_cast<std::uint32_t>(FileDate);
  const int Year = static_cast<int>(Packed >> 25) + 1980;
  const int Month = static_cast<int>((Packed >> 21) & 0x0F);
  const int Day = static_cast<int>((Packed >> 16) & 0x1F);
  const int Hour = static_cast<int>((Packed >> 11) & 0x1F);
  const int Minute = static_cast<int>((Packed >> 5) & 0x3F);
  const int Sec2 = static_cast<int>(Packed & 0x1F);
  static const int DaysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (Month < 1 || Month > 12 || Day < 1 || Day > DaysIn[Month - 1] || Hour > 23 || Minute > 59 ||
      Sec2 > 29)
    return -1;
  const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  if (Month == 2 && Day == 29 && !Leap)
    return -1;
  return uutility_platform::LocalToUnixSeconds(Year, Month, Day, Hour, Minute, Sec2 * 2);
}
