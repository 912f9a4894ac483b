// The header text of an HCN file.

#include "HeaderPreview.h"

#include <cstdint>

#include "Conversion.h"
#include "uFiles.h"
#include "uUtility.h"

namespace {

// Windows-1252 for 0x80..0x9F; 0 marks the five bytes that code page leaves undefined.
constexpr char16_t Cp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(std::string& S, char32_t C) {
  if (C < 0x80) {
    S += static_cast<char>(C);
  } else if (C < 0x800) {
    S += static_cast<char>(0xC0 | (C >> 6));
    S += static_cast<char>(0x80 | (C & 0x3F));
  } else {
    S += static_cast<char>(0xE0 | (C >> 12));
    S += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
    S += static_cast<char>(0x80 | (C & 0x3F));
  }
}

} // namespace

std::string DecodeHeaderText(const unsigned char* Bytes, std::size_t Count) {
  std::string Text;
  Text.reserve(Count);
  for (std::size_t I = 0; I < Count; ++I) {
    const unsigned char B = Bytes[I];
    if (B == 0)
      break;
    if (B >= 0x80 && B <= 0x9F) {
      const char16_t C = Cp1252High[B - 0x80];
      if (C != 0)
        AppendUtf8(Text, C);
    } else {
      AppendUtf8(Text, B); // ASCII and Latin-1 share their code points with Unicode
    }
  }
  return Text;
}

THeaderPreview ReadHeaderPreview(const std::string& Path) {
  if (Path.empty() || !SafeFileExists(Path))
    return {false, "File '" + Path + "' does not exist!"};
  if (FileSize64(Path) < HeaderSize)
    return {false, "File is too small to evaluate!"};

  TFileHandle In;
  std::error_code Err;
  if (!In.OpenRead(Path, Err))
    throw EHeaderReadError("Cannot open '" + Path + "': " + SysErrorText(Err));
  TFileInfo Info;
  if (!In.Stat(Info, Err))
    throw EHeaderReadError("Cannot read '" + Path + "': " + SysErrorText(Err));
  if (!Info.IsRegular)
    throw EHeaderReadError("Cannot read '" + Path + "': it is not a regular file");

  // A file that shrank since its size was taken reads as character 26 where its bytes are
  // missing.
  unsigned char Bytes[HeaderSize];
  const std::int64_t N = In.ReadFull(Bytes, HeaderSize, Err);
  if (N < 0)
    throw EHeaderReadError("Cannot read '" + Path + "': " + SysErrorText(Err));
  for (std::int64_t I = N; I < HeaderSize; ++I)
    Bytes[I] = 0x1A;
  return {true, DecodeHeaderText(Bytes, HeaderSize)};
}
