// The settings file: any bytes as its text, then reading the window's five values and the
// integer rules, and a write followed by a read that must give the written value back, leave
// the other values as they were, and change nothing when repeated. A write that is refused must
// leave the file byte for byte.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzScratch.h"
#include "uSettings.h"

namespace {

void WriteText(const std::string& Path, const std::string& Text) {
  std::FILE* F = std::fopen(Path.c_str(), "wb");
  if (!F)
    std::abort();
  std::fwrite(Text.data(), 1, Text.size(), F);
  std::fclose(F);
}

std::string ReadText(const std::string& Path) {
  std::FILE* F = std::fopen(Path.c_str(), "rb");
  if (!F)
    std::abort();
  std::string Text;
  char Buffer[4096];
  std::size_t N = 0;
  while ((N = std::fread(Buffer, 1, sizeof Buffer, F)) > 0)
    Text.append(Buffer, N);
  std::fclose(F);
  return Text;
}

bool Storable(const std::string& S) {
  // What a value read back can be: no line break, at most 2047 characters (bytes here, which
  // is never more than characters). Blanks and quotes of its own are kept by quoting it.
  return S.find_first_of("\r\n") == std::string::npos && S.size() <= 2047;
}

// The stored values over Current, as a window that keeps what the file does not hold.
TFormSettings ReadOver(const std::string& Path, const TFormSettings& Current) {
  const TStoredFormSettings S = ReadFormSettings(Path);
  return {S.Top.value_or(Current.Top), S.Left.value_or(Current.Left),
          S.Width.value_or(Current.Width), S.Height.value_or(Current.Height),
          S.LastFN.value_or(Current.LastFN)};
}

bool SameBounds(const TFormSettings& A, const TFormSettings& B) {
  return A.Top == B.Top && A.Left == B.Left && A.Width == B.Width && A.Height == B.Height;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  FuzzedDataProvider In(Data, Size);
  const std::string Number = In.ConsumeRandomLengthString(40);
  const std::string Value = In.ConsumeRandomLengthString(3000);
  const std::string Text = In.ConsumeRemainingBytesAsString();

  std::int32_t N = 0;
  if (TryStrToInt(Number, N)) {
    // A value it accepts must survive being written as decimal and read again.
    std::int32_t Again = 0;
    if (!TryStrToInt(std::to_string(N), Again) || Again != N)
      std::abort();
  }

  const std::string Path = ScratchFolder() + "Tovrast.ini";
  WriteText(Path, Text);
  TFormSettings Current;
  Current.Top = 1;
  Current.LastFN = "x";
  const TFormSettings Read = ReadOver(Path, Current);

  std::string Saved;
  try {
    TIniFile Ini(Path);
    Ini.WriteString("OPTIONS", "LastFN", Value);
    Ini.UpdateFile();
    const TIniFile Again(Path);
    const std::string Back = Again.ReadString("OPTIONS", "LastFN", "<none>");
    if (Storable(Value) && Back != Value)
      std::abort();
    if (!SameBounds(ReadOver(Path, Current), Read))
      std::abort();
    Saved = ReadText(Path);
  } catch (const EIniFileError&) {
    // Values that cannot be stored, and files that cannot be saved faithfully, are refused;
    // that is the expected way out, and the file must be as it was.
    if (ReadText(Path) != Text)
      std::abort();
  }
  if (!Saved.empty()) {
    TIniFile Ini(Path);
    Ini.WriteString("OPTIONS", "LastFN", Value);
    Ini.UpdateFile();
    if (ReadText(Path) != Saved)
      std::abort();
  }
  std::remove(Path.c_str());
  return 0;
}
