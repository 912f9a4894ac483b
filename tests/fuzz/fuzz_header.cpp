// The header text: any bytes decoded, and any file read through the header preview. The text
// must be valid UTF-8 and stop at the first NUL byte.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzScratch.h"
#include "HeaderPreview.h"

namespace {

bool ValidUtf8(const std::string& S) {
  std::size_t I = 0;
  while (I < S.size()) {
    const auto B = static_cast<unsigned char>(S[I]);
    const std::size_t Len = B < 0x80 ? 1 : (B & 0xE0) == 0xC0 ? 2 : (B & 0xF0) == 0xE0 ? 3 : 0;
    if (Len == 0 || I + Len > S.size())
      return false;
    for (std::size_t K = 1; K < Len; ++K)
      if ((static_cast<unsigned char>(S[I + K]) & 0xC0) != 0x80)
        return false;
    I += Len;
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string Text = DecodeHeaderText(Data, Size);
  if (!ValidUtf8(Text) || Text.find('\0') != std::string::npos)
    std::abort();
  // Nothing after a NUL byte may show.
  const void* Nul = std::memchr(Data, 0, Size);
  if (Nul &&
      Text.size() > 3 * static_cast<std::size_t>(static_cast<const std::uint8_t*>(Nul) - Data))
    std::abort();

  const std::string Path = ScratchFolder() + "input.hcn";
  std::FILE* F = std::fopen(Path.c_str(), "wb");
  if (!F)
    std::abort();
  std::fwrite(Data, 1, Size, F);
  std::fclose(F);
  const THeaderPreview Preview = ReadHeaderPreview(Path);
  if (Preview.Failed)
    std::abort(); // a readable file must never fail
  if (Preview.Ok != (Size >= 512))
    std::abort();
  if (Preview.Ok && Preview.Text != DecodeHeaderText(Data, 512))
    std::abort();
  std::remove(Path.c_str());
  return 0;
}
