// The capture conversion.

#include "Conversion.h"

#include <cerrno>
#include <cstdint>
#include <exception>
#include <memory>

#include "uFileStream.h"

namespace {

const std::string ErrorPrefix = "XCopyFile: ERROR! ";

// Where the capture goes: the folder Dest names, opened once and worked in by handle, so that
// every later step lands in the folder the kernel resolved then, however the names change.
struct TTarget {
  TFileHandle Folder;
  std::string Name; // Dest's last part
  bool Exists = false;
  TFileInfo Info; // the existing capture, valid when Exists
};

// Looks at Dest's own entry before anything is written. Returns an empty text when the capture
// may go there, otherwise the reason for the error text.
std::string InspectDest(const std::string& Dest, TTarget& Target) {
  Target.Exists = false;
  std::error_code Err;
  if (!Target.Folder.StatAt(Target.Name, Target.Info, Err)) {
    // Missing is the usual case. Anything else (a name too long for the file system) would
    // only fail later, after the copy had begun.
    if (Err == std::errc::no_such_file_or_directory)
      return {};
    return "Cannot create '" + Dest + "': " + SysErrorText(Err);
  }
  // A link is never written through: in a folder others may write to, it may have been put
  // there to have the capture replace a file of the user's.
  if (Target.Info.IsLink)
    return "Cannot create '" + Dest + "': it is a symbolic link";
  if (Target.Info.IsDirectory)
    return "Cannot create '" + Dest + "': " + SysErrorText(SysError(std::errc::is_a_directory));
  if (!Target.Info.IsRegular)
    return "Cannot create '" + Dest + "': it exists and is not a regular file";
  Target.Exists = true;
  return {};
}

std::string SameFileText(const std::string& Source, const std::string& Dest) {
  return ErrorPrefix + "Cannot copy '" + Source + "' to '" + Dest + "': they are the same file";
}

// The folder text of a status message: Dest's folder as a full path when it can be formed.
std::string FolderText(const std::string& FolderPart) {
  const std::string Full = ExpandFileName(FolderPart.empty() ? "./" : FolderPart);
  return AddTrailingBackslash(Full.empty() ? FolderPart : Full);
}

// Removes a named temporary on every way out that did not rename it into place.
class TTempGuard {
public:
  TTempGuard(const TFileHandle& Folder, std::string& Name) : Folder_(Folder), Name_(Name) {}
  ~TTempGuard() {
    if (!Name_.empty()) {
      std::error_code Err;
      FileUnlinkAt(Folder_, Name_, Err);
    }
  }
  TTempGuard(const TTempGuard&) = delete;
  TTempGuard& operator=(const TTempGuard&) = delete;

private:
  const TFileHandle& Folder_;
  std::string& Name_;
};

bool DoCopy(const std::string& Source, const std::string& Dest, const TStatusProc& Stat,
            const TProgressProc& Progress, const TIdleProc& ProcessMessages,
            const TFormatSettings& Settings) {
  const TDateTime Start = Now();

  if (Source.empty() || !SafeFileExists(Source)) {
    Stat(ErrorPrefix + "Missing source file " + Source);
    return false;
  }

  // Dest's folder is its text up to the last '/', opened by the kernel; a bare name lands in
  // the current folder.
  if (Dest.empty()) {
    Stat(ErrorPrefix + "Cannot create '" + Dest + "': no file name");
    return false;
  }
  const std::string FolderPart = ExtractFilePath(Dest);
  TTarget Target;
  Target.Name = ExtractFileName(Dest);
  if (Target.Name.empty() || Target.Name == "." || Target.Name == "..") {
    // A name that can only be a folder.
    Stat(ErrorPrefix + "Cannot create '" + Dest +
         "': " + SysErrorText(SysError(std::errc::is_a_directory)));
    return false;
  }
  std::error_code Err;
  if (!Target.Folder.OpenFolder(FolderPart, Err)) {
    if (Err != std::errc::no_such_file_or_directory) {
      Stat(ErrorPrefix + "Cannot create '" + Dest + "': " + SysErrorText(Err));
      return false;
    }
    // A missing folder is made. The walk down names the reason when it cannot be; it also
    // makes what it can, so the folder is tried once more before giving up.
    if (!EnsureFolderOf(Dest) || !Target.Folder.OpenFolder(FolderPart, Err)) {
      const std::error_code FolderErr = FolderCreateError(FolderPart);
      if (!Target.Folder.OpenFolder(FolderPart, Err)) {
        Stat(ErrorPrefix + "Cannot make folder '" + FolderText(FolderPart) +
             "': " + (FolderErr ? SysErrorText(FolderErr) : std::string("it cannot be made")));
        return false;
      }
    }
  }

  std::string Refusal = InspectDest(Dest, Target);
  if (!Refusal.empty()) {
    Stat(ErrorPrefix + Refusal);
    return false;
  }
  TFileInfo SourceInfo;
  if (Target.Exists && FileStatPath(Source, true, SourceInfo, Err) &&
      SameFile(SourceInfo, Target.Info)) {
    Stat(SameFileText(Source, Dest));
    return false;
  }
  // A capture the user may not write is left alone, as an open for writing would refuse it;
  // replacing the name alone would get round the file's own protection.
  if (Target.Exists && !Target.Folder.MayWriteAt(Target.Name, Err)) {
    Stat(ErrorPrefix + "Cannot create '" + Dest + "': " + SysErrorText(Err));
    return false;
  }

  // One buffer for the whole conversion; its contents are always written over before use.
  const auto Buffer = std::make_unique_for_overwrite<unsigned char[]>(CopyBlockSize);

  Stat(" Copy '" + Source + "' to '" + Dest + "'");

  TFileHandle In;
  if (!In.OpenRead(Source, Err)) {
    Stat(ErrorPrefix + "Cannot open '" + Source + "': " + SysErrorText(Err));
    return false;
  }
  // The name was checked before; what was opened may have been swapped in since. Everything
  // about the input from here on comes from what was opened.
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

  // The capture is written to a file without a name where the file system allows, and given
  // its name only when complete, so that nothing of it remains whenever the program ends
  // before; elsewhere under a temporary name beside its final place, renamed over it when
  // complete. Either way a failure never leaves half a capture or spoils an existing one.
  std::string TempName;
  TTempGuard RemoveTemp(Target.Folder, TempName);
  TFileHandle Out;
  bool Unnamed = Out.CreateUnnamed(Target.Folder, Err);
  if (!Unnamed && (Err != std::errc::operation_not_supported ||
                   !Out.CreateTemp(Target.Folder, TempName, Err))) {
    Stat(ErrorPrefix + "Cannot create '" + Dest + "': " + SysErrorText(Err));
    return false;
  }
  // A replaced capture keeps who may read it, and, where the program may give it, its owner.
  if (Target.Exists && !Out.CopyOwnerAndMode(Target.Info, RunsAsRoot(), Err)) {
    Stat(ErrorPrefix + "Cannot create '" + Dest + "': " + SysErrorText(Err));
    return false;
  }

  std::int64_t Written = 0;
  std::int64_t N;
  do {
    N = In.ReadFull(Buffer.get(), CopyBlockSize, Err);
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

  // The input as it is now, since it may have grown while it was read; should that fail, the
  // figures from its opening stand.
  TFileInfo Now;
  if (In.Stat(Now, Err))
    SourceInfo = Now;
  In.Close(Err); // nothing was written to it, so a close error cannot lose data

  // The input's last-write time, where the capture's time form can hold it. Set before the
  // close, which is what finishes the write-back on network file systems.
  const std::int64_t Time = CaptureFileTime(SourceInfo.LastWriteSeconds);
  if (Time != -1)
    Out.SetLastWriteTime(Time, Err); // a capture without the time is still whole

  // The file without a name is linked in through a second handle, since the first is closed
  // before, to learn of a failed write-back.
  TFileHandle Linkable;
  if (Unnamed && !Out.Duplicate(Linkable, Err)) {
    Stat(ErrorPrefix + "Cannot create '" + Dest + "': " + SysErrorText(Err));
    return false;
  }
  if (!Out.Close(Err)) {
    Stat(ErrorPrefix + "Cannot write '" + Dest + "': " + SysErrorText(Err));
    return false;
  }
  if (Unnamed) {
    // A new name is taken directly; an existing capture (or one that appeared meanwhile) is
    // replaced in one step by a rename from a temporary name.
    bool Placed = false;
    if (!Target.Exists) {
      Placed = Linkable.LinkInto(Target.Folder, Target.Name, Err);
      if (!Placed && Err != std::errc::file_exists) {
        Stat(ErrorPrefix + "Cannot create '" + Dest + "': " + SysErrorText(Err));
        return false;
      }
    }
    if (!Placed && !Linkable.LinkIntoTemp(Target.Folder, TempName, Err)) {
      Stat(ErrorPrefix + "Cannot create '" + Dest + "': " + SysErrorText(Err));
      return false;
    }
  }
  if (!TempName.empty()) {
    if (!FileRenameAt(Target.Folder, TempName, Target.Name, Err)) {
      Stat(ErrorPrefix + "Cannot create '" + Dest + "': " + SysErrorText(Err));
      return false;
    }
    TempName.clear();
  }

  Stat(" Converted " + Source + " (" + FormatGroupedInt(SourceInfo.Size, Settings) + ") " + " to " +
       Dest + " (" + FormatGroupedInt(Written, Settings) + "); " +
       FormatFixed(SecondsSince(Start), 2, Settings) + " seconds.");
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
