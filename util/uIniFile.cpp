// The settings file's rules that hold on every platform: integer texts, the writes refused and
// the quoting of a value; and the reads and writes made of another one alike everywhere.

#include "uIniFile.h"
#include "uIniFileRules.h"

namespace {

// Gives 0 to 15 for a hexadecimal digit in either case and -1 for anything else, which TryStrToInt
// takes as the end of a valid number.
int HexDigit(char C) {
  if (C >= '0' && C <= '9')
    return C - '0';
  if (C >= 'a' && C <= 'f')
    return C - 'a' + 10;
  if (C >= 'A' && C <= 'F')
    return C - 'A' + 10;
  return -1;
}

using uinifile_rules::IsBlank;

bool IsQuote(char C) {
  return C == '"' || C == '\'';
}

bool HasAny(const std::string& S, const char* Chars) {
  return S.find_first_of(Chars) != std::string::npos;
}

bool HasBlankAtEnds(const std::string& S) {
  return !S.empty() && (IsBlank(S.front()) || IsBlank(S.back()));
}

} // namespace

// A reader strips outer blanks and then one pair of matching quotes, so a value that would lose
// either gets an extra pair here: 'a' is stored as "'a'" and comes back as 'a'.
std::string uinifile_rules::StoredValue(const std::string& Value) {
  const bool Quoted = Value.size() >= 2 && IsQuote(Value.front()) && Value.back() == Value.front();
  if (HasBlankAtEnds(Value) || Quoted)
    return '"' + Value + '"';
  return Value;
}

// Returns the reason a write must be refused, or an empty string when it may go ahead.
std::string uinifile_rules::WriteRefusal(const std::string& Section, const std::string& Ident,
                                         const std::string& Value) {
  if (HasAny(Value, "\r\n"))
    return "the value holds a line break";
  // Names are trimmed when read, so one with blanks at its ends would never match again. A ']'
  // would end a section name early, a '=' would end a key early, and a key starting with ';', '#'
  // or '[' would be read as a comment or a section.
  if (Section.empty() || HasBlankAtEnds(Section) || HasAny(Section, "]\r\n") || Ident.empty() ||
      HasBlankAtEnds(Ident) || HasAny(Ident, "=\r\n") || HasAny(Ident.substr(0, 1), ";#["))
    return "not a usable section or key name";
  return {};
}

void uinifile_rules::ThrowWriteError(const std::string& FileName, const std::string& Why) {
  throw EIniFileError("Unable to write to " + FileName + " (" + Why + ")");
}

// Value is set only on success. Blanks are not skipped, so " 5" is refused.
bool TryStrToInt(const std::string& S, std::int32_t& Value) {
  std::size_t I = 0;
  bool Negative = false;
  if (I < S.size() && (S[I] == '+' || S[I] == '-')) {
    Negative = S[I] == '-';
    ++I;
  }
  bool Hex = false;
  if (I < S.size() && (S[I] == '$' || S[I] == 'x' || S[I] == 'X')) {
    Hex = true;
    I += 1;
  } else if (I + 1 < S.size() && S[I] == '0' && (S[I + 1] == 'x' || S[I + 1] == 'X')) {
    Hex = true;
    I += 2;
  }
  // Nothing is left after the sign or prefix, as in "", "-" or "0x". A plain "0" does not match
  // the prefix and goes on as decimal.
  if (I == S.size())
    return false;

  std::uint64_t Magnitude = 0;
  if (Hex) {
    for (; I < S.size(); ++I) {
      const int D = HexDigit(S[I]);
      if (D < 0)
        return false;
      Magnitude = Magnitude * 16 + static_cast<unsigned>(D);
      // Testing after every digit keeps the 64-bit sum from wrapping, however long the text is.
      if (Magnitude > 0xFFFFFFFFu)
        return false;
    }
    // A hexadecimal number is a 32-bit pattern: its top bit makes it negative, and a sign
    // before it negates that pattern in 32 bits, so "-$80000000" is -2147483648 as well.
    std::uint32_t Bits = static_cast<std::uint32_t>(Magnitude);
    if (Negative)
      Bits = 0u - Bits;
    // So "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
    Value = static_cast<std::int32_t>(Bits);
    return true;
  }
  for (; I < S.size(); ++I) {
    if (S[I] < '0' || S[I] > '9')
      return false;
    Magnitude = Magnitude * 10 + static_cast<unsigned>(S[I] - '0');
    // The limit is one above the largest positive value because "-2147483648" is valid; the test
    // after the loop refuses that magnitude without a minus.
    if (Magnitude > 2147483648u)
      return false;
  }
  if (!Negative && Magnitude > 2147483647u)
    return false;
  // Negated in 64 bits, since 2147483648 does not fit a signed 32-bit integer before its sign is
  // applied.
  Value = static_cast<std::int32_t>(Negative ? -static_cast<std::int64_t>(Magnitude)
                                             : static_cast<std::int64_t>(Magnitude));
  return true;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                 const std::string& Default) const {
  // Default stands in only for an absent key; a value found empty is returned empty.
  return ReadOptionalString(Section, Ident).value_or(Default);
}

std::int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Ident,
                                   std::int32_t Default) const {
  return ReadOptionalInteger(Section, Ident).value_or(Default);
}

std::optional<std::int32_t> TIniFile::ReadOptionalInteger(const std::string& Section,
                                                          const std::string& Ident) const {
  std::int32_t Value = 0;
  const std::optional<std::string> Text = ReadOptionalString(Section, Ident);
  // Text that is not an integer counts as absent, so ReadInteger falls back to its default for
  // "abc" too.
  if (Text && TryStrToInt(*Text, Value))
    return Value;
  return std::nullopt;
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Ident,
                            std::int32_t Value) {
  WriteString(Section, Ident, std::to_string(Value));
}
