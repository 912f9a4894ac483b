// The settings file read and written by the program itself, as the Windows profile functions
// read and write one.

#include "uIniFile.h"
#include "uIniFileRules.h"

#include "uUnicode.h"
#include "uUtility.h"
#include "uWholeFile.h"

#include <cstring>
#include <vector>

namespace {

// The profile functions hand back a value in a buffer of 2048 characters, the last one the NUL.
constexpr std::size_t MaxValueChars = 2047;
using uinifile_rules::MaxFileBytes;
using uinifile_rules::Utf16BeBom;
using uinifile_rules::Utf16LeBom;
using uinifile_rules::Utf8Bom;

// How the file's text is held on disk. The program works on UTF-8 (or plain bytes) throughout;
// a UTF-16 file, as Windows writes one, is read into that and written back as it came.
enum class TEncoding { Bytes, Utf8WithBom, Utf16Le, Utf16Be };

using uinifile_rules::IsBlank;

std::string Trim(const std::string& S) {
  std::size_t B = 0, E = S.size();
  while (B < E && IsBlank(S[B]))
    ++B;
  while (E > B && IsBlank(S[E - 1]))
    --E;
  return S.substr(B, E - B);
}

char LowerAscii(char C) {
  return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C;
}

bool SameName(const std::string& A, const std::string& B) {
  if (A.size() != B.size())
    return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (LowerAscii(A[I]) != LowerAscii(B[I]))
      return false;
  return true;
}

// At most Max UTF-8 characters of S, never cutting inside one. A character is a lead byte with
// the continuation bytes it announces; any other byte (a stray continuation byte, an invalid
// lead) counts as one character on its own, so the cut works on any bytes.
std::string CutToChars(const std::string& S, std::size_t Max) {
  std::size_t I = 0;
  for (std::size_t Chars = 0; I < S.size() && Chars < Max; ++Chars) {
    const auto Lead = static_cast<unsigned char>(S[I]);
    const std::size_t Length = Lead >= 0xF0 && Lead <= 0xF4   ? 4
                               : Lead >= 0xE0 && Lead <= 0xEF ? 3
                               : Lead >= 0xC2 && Lead <= 0xDF ? 2
                                                              : 1;
    ++I;
    for (std::size_t K = 1;
         K < Length && I < S.size() && (static_cast<unsigned char>(S[I]) & 0xC0) == 0x80; ++K)
      ++I;
  }
  return S.substr(0, I);
}

// The UTF-16 code units in Bytes (from Pos on) as UTF-8. False when they are not valid UTF-16
// (a surrogate without its partner, an odd byte at the end): each such unit or byte is then read
// as U+FFFD, which is good enough to read the values but could not be written back unchanged.
bool Utf16ToUtf8(const std::string& Bytes, std::size_t Pos, bool BigEndian, std::string& Out) {
  std::u16string Units;
  Units.reserve((Bytes.size() - Pos) / 2);
  for (; Pos + 1 < Bytes.size(); Pos += 2) {
    const auto A = static_cast<unsigned char>(Bytes[Pos]);
    const auto B = static_cast<unsigned char>(Bytes[Pos + 1]);
    Units.push_back(static_cast<char16_t>(BigEndian ? (A << 8) | B : (B << 8) | A));
  }
  Out.clear();
  bool Valid = uunicode::Utf16ToUtf8(Units, Out, /*ReplaceLone=*/true);
  if (Pos < Bytes.size()) {
    uunicode::AppendUtf8(Out, 0xFFFD);
    Valid = false;
  }
  return Valid;
}

// S, which must be valid UTF-8, appended to Out as UTF-16 code units. False, with Out
// unchanged, for anything else (overlong forms, surrogates, cut sequences, stray bytes): such
// bytes have no UTF-16 form, so a UTF-16 file cannot hold them.
bool Utf8ToUtf16(const std::string& S, bool BigEndian, std::string& Out) {
  std::u16string Units;
  if (!uunicode::Utf8ToUtf16(S, Units, /*Surrogates=*/false))
    return false;
  Out.reserve(Out.size() + Units.size() * 2);
  for (const char16_t U : Units) {
    const auto Hi = static_cast<char>(U >> 8);
    const auto Lo = static_cast<char>(U & 0xFF);
    Out += BigEndian ? Hi : Lo;
    Out += BigEndian ? Lo : Hi;
  }
  return true;
}

// One line of the file, kept byte for byte so that a save changes only the line it must.
struct TLine {
  std::string Text; // without its line end
  std::string Eol;  // "\n", "\r\n", "\r", "\r\r\n", or empty for a last line without one
};

// "[Name]" (spaces allowed around it and the name); whatever follows the ']' is ignored.
bool SectionOf(const std::string& Line, std::string& Name) {
  std::size_t B = 0;
  while (B < Line.size() && IsBlank(Line[B]))
    ++B;
  if (B == Line.size() || Line[B] != '[')
    return false;
  const std::size_t Close = Line.find(']', B + 1);
  if (Close == std::string::npos)
    return false;
  Name = Trim(Line.substr(B + 1, Close - B - 1));
  return true;
}

// "Key=Value" with spaces allowed around both; ';' and '#' start a comment line.
bool KeyOf(const std::string& Line, std::string& Key, std::size_t& Equals) {
  std::size_t B = 0;
  while (B < Line.size() && IsBlank(Line[B]))
    ++B;
  if (B == Line.size() || Line[B] == ';' || Line[B] == '#' || Line[B] == '[')
    return false;
  Equals = Line.find('=', B);
  if (Equals == std::string::npos)
    return false;
  Key = Trim(Line.substr(B, Equals - B));
  return !Key.empty();
}

bool IsQuote(char C) {
  return C == '"' || C == '\'';
}

// The value as the profile functions give it: without the blanks around it, and without one
// pair of matching quotes around the rest, which is how a value can keep blanks of its own.
std::string ValueOf(const std::string& Line, std::size_t Equals) {
  std::string V = Trim(Line.substr(Equals + 1));
  if (V.size() >= 2 && IsQuote(V.front()) && V.back() == V.front())
    V = V.substr(1, V.size() - 2);
  return V;
}

// Splits Text (from Pos on) into lines. A line ends at LF, CR LF, a CR alone (old Macintosh
// files) or CR CR LF (a Windows file whose line ends were converted once more); each line
// keeps its own end, so a save writes back the ones it did not change as they were.
std::vector<TLine> SplitLines(const std::string& Text, std::size_t Pos) {
  std::vector<TLine> Lines;
  while (Pos < Text.size()) {
    const std::size_t End = Text.find_first_of("\r\n", Pos);
    TLine L;
    if (End == std::string::npos) {
      L.Text = Text.substr(Pos);
      Pos = Text.size();
    } else {
      L.Text = Text.substr(Pos, End - Pos);
      for (const char* Eol : {"\r\r\n", "\r\n", "\n", "\r"})
        if (Text.compare(End, std::strlen(Eol), Eol) == 0) {
          L.Eol = Eol;
          break;
        }
      Pos = End + L.Eol.size();
    }
    Lines.push_back(std::move(L));
  }
  return Lines;
}

struct TFound {
  std::size_t Section = std::string::npos; // the first section of that name
  std::size_t Key = std::string::npos;     // the first line of that key inside it
  std::size_t InsertAt = 0;                // where a new key of that section goes
};

// Like the profile functions: only the first section of a name counts, and in it the first
// line of a key; a repeated section or key further down is never read or written.
TFound Find(const std::vector<TLine>& Lines, const std::string& Section, const std::string& Ident) {
  TFound F;
  std::string Name;
  std::size_t Equals = 0;
  for (std::size_t I = 0; I < Lines.size(); ++I) {
    if (SectionOf(Lines[I].Text, Name)) {
      if (F.Section != std::string::npos)
        break;
      if (SameName(Name, Section)) {
        F.Section = I;
        F.InsertAt = I + 1;
      }
    } else if (F.Section != std::string::npos && KeyOf(Lines[I].Text, Name, Equals)) {
      if (SameName(Name, Ident)) {
        F.Key = I;
        break;
      }
      F.InsertAt = I + 1;
    }
  }
  return F;
}

} // namespace

struct TIniFile::TImpl {
  TWholeFileRead State = TWholeFileRead::Missing;
  std::string Error;
  TEncoding Encoding = TEncoding::Bytes;
  // Why the file cannot be written back as it is (text that is not valid UTF-16); empty when
  // it can. Such a file is still read, and never saved.
  std::string Unsavable;
  std::vector<TLine> Lines;
  // Lines holds writes that the file does not have yet.
  bool Changed = false;

  // New lines take the file's own line end: that of its first line.
  std::string NewLine() const {
    return !Lines.empty() && !Lines.front().Eol.empty() ? Lines.front().Eol : "\n";
  }

  // The file's bytes; false when its text cannot be written in its encoding.
  bool Encoded(std::string& Out) const {
    std::string S;
    for (const TLine& L : Lines)
      S += L.Text + L.Eol;
    switch (Encoding) {
    case TEncoding::Bytes:
      Out = std::move(S);
      return true;
    case TEncoding::Utf8WithBom:
      Out = Utf8Bom + S;
      return true;
    case TEncoding::Utf16Le:
      Out = Utf16LeBom;
      return Utf8ToUtf16(S, false, Out);
    case TEncoding::Utf16Be:
      Out = Utf16BeBom;
      return Utf8ToUtf16(S, true, Out);
    }
    return false;
  }
};

TIniFile::TIniFile(std::string FileName)
    : FileName_(std::move(FileName)), Impl_(std::make_unique<TImpl>()) {
  std::string Raw;
  Impl_->State = ReadWholeFile(FileName_, MaxFileBytes, Raw, Impl_->Error);
  if (Impl_->State != TWholeFileRead::Read)
    return;
  // The byte-order mark decides, as it does for the profile functions: a file that starts
  // with a UTF-16 mark is UTF-16 text, saved the same way.
  const bool Le = Raw.compare(0, 2, Utf16LeBom) == 0;
  if (Le || Raw.compare(0, 2, Utf16BeBom) == 0) {
    Impl_->Encoding = Le ? TEncoding::Utf16Le : TEncoding::Utf16Be;
    std::string Text;
    if (!Utf16ToUtf8(Raw, 2, !Le, Text))
      Impl_->Unsavable = "not valid UTF-16 text, so it cannot be saved unchanged";
    Impl_->Lines = SplitLines(Text, 0);
    return;
  }
  const bool Utf8 = Raw.compare(0, 3, Utf8Bom) == 0;
  Impl_->Encoding = Utf8 ? TEncoding::Utf8WithBom : TEncoding::Bytes;
  Impl_->Lines = SplitLines(Raw, Utf8 ? 3 : 0);
}

TIniFile::~TIniFile() = default;

std::optional<std::string> TIniFile::ReadOptionalString(const std::string& Section,
                                                        const std::string& Ident) const {
  const TFound F = Find(Impl_->Lines, Section, Ident);
  if (F.Key == std::string::npos)
    return std::nullopt;
  std::string Key;
  std::size_t Equals = 0;
  KeyOf(Impl_->Lines[F.Key].Text, Key, Equals);
  return CutToChars(ValueOf(Impl_->Lines[F.Key].Text, Equals), MaxValueChars);
}

void TIniFile::WriteString(const std::string& Section, const std::string& Ident,
                           const std::string& Value) {
  const auto Fail = [this](const std::string& Why) {
    uinifile_rules::ThrowWriteError(FileName_, Why);
  };
  // The file could not be read, so a save would replace what it holds with our few lines.
  if (Impl_->State == TWholeFileRead::Failed)
    Fail(Impl_->Error);
  // Nor may a save turn text it could not read faithfully into something else.
  if (!Impl_->Unsavable.empty())
    Fail(Impl_->Unsavable);
  if (const std::string Why = uinifile_rules::WriteRefusal(Section, Ident, Value); !Why.empty())
    Fail(Why);

  std::vector<TLine> Lines = Impl_->Lines;
  const std::string Eol = Impl_->NewLine();
  const TFound F = Find(Lines, Section, Ident);
  if (F.Key != std::string::npos) {
    // Keep the key as spelled in the file and the spacing around '='; replace only the value.
    std::string& Text = Lines[F.Key].Text;
    std::size_t ValueStart = Text.find('=') + 1;
    while (ValueStart < Text.size() && IsBlank(Text[ValueStart]))
      ++ValueStart;
    Text = Text.substr(0, ValueStart) + uinifile_rules::StoredValue(Value);
  } else {
    std::vector<TLine> Added;
    if (F.Section == std::string::npos)
      Added.push_back({"[" + Section + "]", Eol});
    Added.push_back({Ident + "=" + uinifile_rules::StoredValue(Value), Eol});
    const std::size_t At = F.Section == std::string::npos ? Lines.size() : F.InsertAt;
    if (At > 0 && Lines[At - 1].Eol.empty())
      Lines[At - 1].Eol = Eol;
    Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(At), Added.begin(), Added.end());
  }

  TImpl Next;
  Next.Encoding = Impl_->Encoding;
  Next.Lines = std::move(Lines);
  // Checked now rather than at the save, so that a value the file cannot hold is refused by
  // the write that brings it, and the writes before it are still saved.
  std::string Bytes;
  if (!Next.Encoded(Bytes))
    Fail("the value has no UTF-16 form: it is not valid UTF-8");
  Impl_->Lines = std::move(Next.Lines);
  Impl_->Changed = true;
}

void TIniFile::UpdateFile() {
  if (!Impl_->Changed)
    return;
  std::string Bytes;
  std::string Error;
  if (!Impl_->Encoded(Bytes))
    Error = "the value has no UTF-16 form: it is not valid UTF-8";
  else if (ReplaceWholeFile(FileName_, Bytes, Error)) {
    Impl_->Changed = false;
    Impl_->State = TWholeFileRead::Read;
    return;
  }
  uinifile_rules::ThrowWriteError(FileName_, Error);
}
