#include "uWholeFile.h"

#include <filesystem>
#include <system_error>

#include "uFiles.h"
#include "uUtility.h"

namespace {

std::string Reason(const std::string& Path, const std::error_code& Err) {
  return Path + ": " + SysErrorText(Err);
}

// Follows a chain of links at Path to the name the new file must get. A link whose target does
// not exist yet resolves to that target, so the first save creates it. Too long a chain (a loop)
// fails with "too many levels of symbolic links".
bool ResolveLinks(std::string Path, std::string& Target, std::error_code& Err) {
  for (int Depth = 0; Depth < 40; ++Depth) {
    std::error_code StatErr;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(Path, StatErr))) {
      Target = Path;
      return true;
    }
    const std::string Link = std::filesystem::read_symlink(Path, Err).string();
    if (Err)
      return false;
    Path = !Link.empty() && Link[0] == PathDelim ? Link : ExtractFilePath(Path) + Link;
  }
  Err = SysError(std::errc::too_many_symbolic_link_levels);
  return false;
}

} // namespace

TWholeFileRead ReadWholeFile(const std::string& Path, std::size_t MaxBytes, std::string& Text,
                             std::string& Error) {
  Text.clear();
  // Opened without blocking, so that a FIFO placed at the path cannot stall the program.
  TFileHandle File;
  std::error_code Err;
  if (!File.OpenRead(Path, Err)) {
    Error = Reason(Path, Err);
    return Err == std::errc::no_such_file_or_directory || Err == std::errc::not_a_directory
               ? TWholeFileRead::Missing
               : TWholeFileRead::Failed;
  }
  TFileInfo Info;
  if (!File.Stat(Info, Err)) {
    Error = Reason(Path, Err);
    return TWholeFileRead::Failed;
  }
  if (!Info.IsRegular) {
    Error = Reason(
        Path, SysError(Info.IsDirectory ? std::errc::is_a_directory : std::errc::invalid_argument));
    return TWholeFileRead::Failed;
  }
  char Buffer[65536];
  for (;;) {
    const std::int64_t N = File.Read(Buffer, sizeof Buffer, Err);
    if (N < 0) {
      Error = Reason(Path, Err);
      Text.clear();
      return TWholeFileRead::Failed;
    }
    if (N == 0)
      return TWholeFileRead::Read;
    if (Text.size() + static_cast<std::size_t>(N) > MaxBytes) {
      Error = Reason(Path, SysError(std::errc::file_too_large));
      Text.clear();
      return TWholeFileRead::Failed;
    }
    Text.append(Buffer, static_cast<std::size_t>(N));
  }
}

bool ReplaceWholeFile(const std::string& Path, const std::string& Text, std::error_code& Err) {
  Err.clear();
  std::string Target;
  if (!ResolveLinks(Path, Target, Err))
    return false;
  TFileInfo Old;
  const bool Exists = FileStatPath(Target, true, Old, Err);
  if (!Exists && Err != std::errc::no_such_file_or_directory)
    return false;
  Err.clear();
  // The new file is made and renamed in the folder opened here, so both steps land in the same
  // folder.
  const std::string FolderPart = ExtractFilePath(Target);
  const std::string Name = ExtractFileName(Target);
  TFileHandle Folder;
  if (!Folder.OpenFolder(FolderPart, Err))
    return false;
  if (Exists) {
    if (!Old.IsRegular) {
      Err = SysError(Old.IsDirectory ? std::errc::is_a_directory : std::errc::invalid_argument);
      return false;
    }
    // A rename would replace a read-only file as long as its folder is writable; the file's
    // own permission decides, as it would for writing it in place.
    if (!Folder.MayWriteAt(Name, Err))
      return false;
  }

  std::string TempName;
  TFileHandle Out;
  if (!Out.CreateTemp(Folder, TempName, Err))
    return false;
  bool Ok = true;
  if (Exists && !Out.CopyOwnerAndMode(Old, true, Err)) {
    // Owner and group can only be kept by a privileged process: not allowed, the new file stays
    // ours, as any file we create would. The mode always can be kept.
    Err.clear();
    Ok = Out.CopyOwnerAndMode(Old, false, Err);
  }
  Ok = Ok && Out.WriteAll(Text.data(), Text.size(), Err) && Out.Sync(Err);
  std::error_code CloseErr;
  if (!Out.Close(CloseErr) && Ok) {
    Ok = false;
    Err = CloseErr;
  }
  Ok = Ok && FileRenameAt(Folder, TempName, Name, Err);
  if (!Ok) {
    std::error_code Ignored;
    FileUnlinkAt(Folder, TempName, Ignored);
    return false;
  }
  // Makes the rename itself durable; the new file is complete either way.
  std::error_code Ignored;
  TFileHandle FolderForSync;
  if (FolderForSync.OpenRead(FolderPart.empty() ? "." : FolderPart, Ignored))
    FolderForSync.Sync(Ignored);
  return true;
}

bool ReplaceWholeFile(const std::string& Path, const std::string& Text, std::string& Error) {
  std::error_code Err;
  if (ReplaceWholeFile(Path, Text, Err))
    return true;
  Error = Reason(Path, Err);
  return false;
}
