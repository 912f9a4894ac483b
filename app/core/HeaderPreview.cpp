// The header text of an HCN file.

#include "HeaderPreview.h"

#include <cstdint>

#include "Conversion.h"
#include "uFiles.h"
#include "uUtility.h"

std::string DecodeHeaderText(const unsigned char* Bytes, std::size_t Count) {
  std::size_t Length = 0;
  while (Length < Count && Bytes[Length] != 0)
    ++Length;
  return AnsiBytesToUtf8(Bytes, Length);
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
