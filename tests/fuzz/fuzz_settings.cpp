// The settings file: any bytes as its text, then reading the window's five values and the
// integer rules, and a write followed by a read that must give the written value back.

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

bool Storable(const std::string& S) {
  // What a value read back can be: no line break, no blanks around it, at most 2047 characters
  // (bytes here, which is never more than characters).
  return S.find_first_of("\r\n") == std::string::npos && S.size() <= 2047 &&
         (S.empty() ||
          (S.front() != ' ' && S.front() != '\t' && S.back() != ' ' && S.back() != '\t'));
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
  const TFormSettings Read = ReadFormSettings(Path, Current);
  (void)Read;

  try {
    TIniFile Ini(Path);
    Ini.WriteString("OPTIONS", "LastFN", Value);
    const TIniFile Again(Path);
    const std::string Back = Again.ReadString("OPTIONS", "LastFN", "<none>");
    if (Storable(Value) && Back != Value)
      std::abort();
  } catch (const EIniFileError&) {
    // Values that cannot be stored are refused; that is the expected way out.
  }
  std::remove(Path.c_str());
  return 0;
}
