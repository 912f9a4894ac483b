// The capture conversion.

#include "Conversion.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>

#include "uFileStream.h"

namespace {

const std::string ErrorPrefix = "XCopyFile: ERROR! ";

// Where the capture really goes: the file the temporary is renamed over, and its folder.
struct TTarget {
  std::string Path;   // Dest's full path, or its link's target
  std::string Folder; // ends with '/'
  bool Exists = false;
  TFileInfo Info; // valid when Exists
};

std::string FolderOf(const std::string& FullPath) {
  return ExtractFilePath(FullPath);
}

// Looks at Dest before anything is written. Returns an empty text when the capture may go to
// Target, otherwise the reason for the error text.
std::string InspectDest(const std::string& Dest, const std::string& DestFull, TTarget& Target) {
  Target.Path = DestFull;
  Target.Folder = FolderOf(DestFull);
  Target.Exists = false;
  TFileInfo Link;
  int Err = 0;
  if (!FileStatPath(DestFull, false, Link, Err)) {
    // Missing is the usual case; a missing folder is made later. Anything else (a name too
    // long for the file system, a part of the path that is a file, no search permission)
    // would only fail later, after the copy had begun.
    if (Err == ENOENT)
      return {};
    return "Cannot create '" + Dest + "': " + SysErrorText(Err);
  }
  if (Link.IsLink) {
    // A link to a capture file: the user means the file it points at, so the new capture
    // replaces that file and the link stays as it is.
    std::string Resolved;
    if (!FileRealPath(DestFull, Resolved, Err)) {
      if (Err == ENOENT)
        return "Cannot create '" + Dest + "': it is a link to a file that does not exist";
      return "Cannot create '" + Dest + "': " + SysErrorText(Err);
    }
    Target.Path = Resolved;
    Target.Folder = FolderOf(Resolved);
    if (!FileStatPath(Resolved, true, Link, Err))
      return "Cannot create '" + Dest + "': " + SysErrorText(Err);
  }
  if (Link.IsDirectory)
    return "Cannot create '" + Dest + "': " + SysErrorText(EISDIR);
  if (!Link.IsRegular)
    return "Cannot create '" + Dest + "': it exists and is not a regular file";
  Target.Exists = true;
  Target.Info = Link;
  return {};
}

std::string SameFileText(const std::string& Source, const std::string& Dest) {
  return ErrorPrefix + "Cannot copy '" + Source + "' to '" + Dest + "': they are the same file";
}

// Removes the temporary on every way out that did not rename it into place.
class TTempGuard {
public:
  explicit TTempGuard(std::string& Path) : Path_(Path) {}
  ~TTempGuard() {
    if (!Path_.empty()) {
      int Err = 0;
      FileUnlink(Path_, Err);
    }
  }
  TTempGuard(const TTempGuard&) = delete;
  TTempGuard& operator=(const TTempGuard&) = delete;

private:
  std::string& Path_;
};

bool DoCopy(const std::string& Source, const std::string& Dest, const TStatusProc& Stat,
            const TProgressProc& Progress, const TIdleProc& ProcessMessages,
            const TFormatSettings& Settings) {
  const TDateTime Start = Now();

  if (Source.empty() || !SafeFileExists(Source)) {
    Stat(ErrorPrefix + "Missing source file " + Source);
    return false;
  }

  // Dest's folder comes from its full path, so a bare name lands in the current folder.
  const std::string DestFull = Dest.empty() ? std::string() : ExpandFileName(Dest);
  if (DestFull.empty()) {
    Stat(ErrorPrefix + "Cannot create '" + Dest + "': no file name");
    return false;
  }

  TTarget Target;
  std::string Refusal = InspectDest(Dest, DestFull, Target);
  if (!Refusal.empty()) {
    Stat(ErrorPrefix + Refusal);
    return false;
  }
  TFileInfo SourceInfo;
  int Err = 0;
  if (Target.Exists && FileStatPath(Source, true, SourceInfo, Err) &&
      SameFile(SourceInfo, Target.Info)) {
    Stat(SameFileText(Source, Dest));
    return false;
  }

  // DestFolder is a full path, so making it never reaches the empty folder text that throws.
  const std::string DestFolder = AddTrailingBackslash(Target.Folder);
  if (!SafeDirectoryExists(DestFolder) && !EnsureFolderOf(DestFolder)) {
    // The walk down from the root names the reason; it also makes what it can, so the folder
    // is looked at once more before giving up.
    const int FolderErr = FolderCreateError(DestFolder);
    if (!SafeDirectoryExists(DestFolder)) {
      Stat(ErrorPrefix + "Cannot make folder '" + DestFolder +
           "': " + (FolderErr ? SysErrorText(FolderErr) : std::string("it cannot be made")));
      return false;
    }
  }

  // One buffer for the whole conversion; its contents are always written over before use.
  const auto Buffer = std::make_unique_for_overwrite<unsigned char[]>(CopyBlockSize);

  Stat(" Copy '" + Source + "' to '" + Dest + "'");

  TFileHandle In;
  if (!In.OpenRead(Source, Err)) {
    Stat(ErrorPrefix + "Cannot open '" + Source + "': " + SysErrorText(Err));
    return false;
  }
  // The name was checked before; what was opened may have been swapped in since.
  if (!In.Stat(SourceInfo, Err)) {
    Stat(ErrorPrefix + "Cannot read '" + Source + "': " + SysErrorText(Err));
    return false;
  }
  if (!SourceInfo.IsRegular) {
    Stat(ErrorPrefix + "Cannot read '" + Source + "': it is not a regular file");
    return false;
  }
  if (Target.Exists && SameFile(SourceInfo, Target.Info)) {
    Stat(SameFileText(Source, Dest));
    return false;
  }
  const std::int64_t Total = SourceInfo.Size;

  // The header is dropped; a short input simply has less of it.
  if (In.ReadFull(Buffer.get(), HeaderSize, Err) < 0) {
    Stat(ErrorPrefix + "Cannot read '" + Source + "': " + SysErrorText(Err));
    return false;
  }

  // The capture is written under a temporary name beside its final place and renamed over it
  // only when complete, so a failure never leaves half a capture or spoils an existing one.
  std::string TempPath;
  TTempGuard RemoveTemp(TempPath);
  TFileHandle Out;
  if (!Out.CreateTemp(Target.Folder, TempPath, Err)) {
    Stat(ErrorPrefix + "Cannot create '" + Dest + "': " + SysErrorText(Err));
    return false;
  }

  std::int64_t Written = 0;
  std::int64_t N;
  do {
    N = In.Read(Buffer.get(), CopyBlockSize, Err);
    if (N < 0) {
      Stat(ErrorPrefix + "Cannot read '" + Source + "': " + SysErrorText(Err));
      return false;
    }
    if (N > 0 && !Out.WriteAll(Buffer.get(), static_cast<std::size_t>(N), Err)) {
      Stat(ErrorPrefix + "Cannot write '" + Dest + "': " + SysErrorText(Err));
      return false;
    }
    Written += N;
    if (ProcessMessages)
      ProcessMessages();
    Progress(Written, Total);
  } while (N == CopyBlockSize);

  if (!Out.Close(Err)) {
    Stat(ErrorPrefix + "Cannot write '" + Dest + "': " + SysErrorText(Err));
    return false;
  }
  In.Close(Err); // nothing was written to it, so a close error cannot lose data

  if (!FileRename(TempPath, Target.Path, Err)) {
    Stat(ErrorPrefix + "Cannot create '" + Dest + "': " + SysErrorText(Err));
    return false;
  }
  TempPath.clear();

  Stat(" Converted " + Source + " (" + FormatGroupedInt(FileSize64(Source), Settings) + ") " +
       " to " + Dest + " (" + FormatGroupedInt(FileSize64(Dest), Settings) + "); " +
       FormatFixed(SecondsSince(Start), 2, Settings) + " seconds.");
  CopyFileDate(Source, Dest);
  return true;
}

} // namespace

std::string ProgressText(std::int64_t Written, std::int64_t Total,
                         const TFormatSettings& Settings) {
  // The share is worked out in double and held in single precision, as the figure shown has
  // always been; an empty input counts as 0%.
  const float Percent =
      Total == 0
          ? 0.0f
          : static_cast<float>(static_cast<double>(Written) * 100.0 / static_cast<double>(Total));
  // Put together in one buffer: the text is formed after every block.
  std::string Text;
  Text.reserve(64);
  Text += FormatGroupedInt(Written, Settings);
  Text += " / ";
  Text += FormatGroupedInt(Total, Settings);
  Text += " bytes, ";
  Text += FormatFixed(Percent, 1, Settings);
  Text += '%';
  return Text;
}

std::string CaptureFileName(const std::string& Source) {
  return ChangeFileExt(Source, ".cap");
}

bool XCopyFileWithProgress(const std::string& Source, const std::string& Dest,
                           const TStatusProc& Stat, const TProgressProc& Progress,
                           const TIdleProc& ProcessMessages, const TFormatSettings& Settings) {
  // The texts go nowhere when no status function is given, but the copy still runs.
  const TStatusProc Report = Stat ? Stat : [](const std::string&) {};
  const TProgressProc ReportProgress = Progress ? Progress : [](std::int64_t, std::int64_t) {};
  try {
    return DoCopy(Source, Dest, Report, ReportProgress, ProcessMessages, Settings);
  } catch (const std::exception& E) {
    // Out of memory, or an error thrown by the caller's own functions: the files were closed
    // and the temporary removed on the way out; the caller gets a plain result.
    try {
      Report(ErrorPrefix + E.what());
    } catch (...) {
    }
    return false;
  } catch (...) {
    return false;
  }
}

bool XCopyFile(const std::string& Source, const std::string& Dest, const TStatusProc& Stat,
               const TIdleProc& ProcessMessages, const TFormatSettings& Settings) {
  const TProgressProc Progress = [&Stat, &Settings](std::int64_t Written, std::int64_t Total) {
    if (Stat)
      Stat(ProgressText(Written, Total, Settings));
  };
  return XCopyFileWithProgress(Source, Dest, Stat, Progress, ProcessMessages, Settings);
}
