// The header text of an HCN file.

#include "HeaderPreview.h"

#include <cstdint>
#include <utility>

#include "Conversion.h"
#include "uFiles.h"
#include "uUtility.h"

// The text ends at the first zero byte, or at Count when there is none, so Bytes needs no
// terminator.
std::string DecodeHeaderText(const unsigned char* Bytes, std::size_t Count) {
  std::size_t Length = 0;
  while (Length < Count && Bytes[Length] != 0)
    ++Length;
  return AnsiBytesToUtf8(Bytes, Length);
}

namespace {

// Refused and Failed both leave the first flag false; the second, set only by Failed, tells a
// failed open or read from a file turned down beforehand.
THeaderPreview Refused(std::string Text) {
  return {false, false, std::move(Text)};
}

THeaderPreview Failed(const char* Action, const std::string& Path, const std::string& Reason) {
  return {false, true, std::string(Action) + " '" + Path + "': " + Reason};
}

} // namespace

THeaderPreview ReadHeaderPreview(const std::string& Path) {
  if (Path.empty() || !SafeFileExists(Path))
    return Refused("File '" + Path + "' does not exist!");
  if (FileSize64(Path) < HeaderSize)
    return Refused("File is too small to evaluate!");

  TFileHandle In;
  std::error_code Err;
  if (!In.OpenRead(Path, Err))
    return Failed("Cannot open", Path, SysErrorText(Err));
  TFileInfo Info;
  // Asked of the open handle, so the answer concerns the file about to be read even if Path has
  // since been replaced.
  if (!In.Stat(Info, Err))
    return Failed("Cannot read", Path, SysErrorText(Err));
  if (!Info.IsRegular)
    return Failed("Cannot read", Path, "it is not a regular file");

  // A file that shrank since its size was taken reads as character 26 where its bytes are
  // missing.
  unsigned char Bytes[HeaderSize];
  const std::int64_t N = In.ReadFull(Bytes, HeaderSize, Err);
  if (N < 0)
    return Failed("Cannot read", Path, SysErrorText(Err));
  // With N = 500, bytes 500 to 511 become 0x1A; being nonzero, they stay in the text unless a zero
  // byte comes earlier.
  for (std::int64_t I = N; I < HeaderSize; ++I)
    Bytes[I] = 0x1A;
  return {true, false, DecodeHeaderText(Bytes, HeaderSize)};
}
