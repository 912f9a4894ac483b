// The capture conversion.

#include "Conversion.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <system_error>
#include <utility>

#include "uFiles.h"

namespace {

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

// The number of blocks an in-kernel copy asks for in one call. Larger calls cost fewer system
// calls, but the idle function (the window's events, a stop request) runs only between calls.
// The size starts at one block and doubles while calls take under 5 ms, up to 32 blocks (800 kB:
// on a RAM disk 1 GiB copies as fast as in 1.6 MB calls, and 400 kB calls were 3% slower). A
// call over 20 ms (slow storage, a network or FUSE mount, or the kernel holding writers back
// while much written data waits for the disk) brings the size down at once to what would have
// taken 5 ms, at least one block, and makes that the most the size may grow to again; the limit
// doubles only after 64 quick calls in a row. So while the kernel keeps holding writers back (a
// long copy once the page cache is full of unwritten data), the calls stay small and none stalls
// the idle function for long; where the storage is fast the limit never comes down.
class TCallSize {
public:
  std::int64_t Blocks() const { return Blocks_; }
  void Took(std::chrono::steady_clock::duration Time) {
    if (Time > Slow) {
      const std::int64_t Ms = std::chrono::duration_cast<std::chrono::milliseconds>(Time).count();
      Blocks_ = std::max<std::int64_t>(1, Blocks_ * Quick.count() / Ms);
      Limit_ = Blocks_;
      QuickCalls_ = 0;
    } else if (Time < Quick) {
      if (++QuickCalls_ >= RaiseAfter && Limit_ < MaxBlocks) {
        Limit_ = std::min(Limit_ * 2, MaxBlocks);
        QuickCalls_ = 0;
      }
      Blocks_ = std::min(Blocks_ * 2, Limit_);
    }
  }

private:
  static constexpr std::int64_t MaxBlocks = 32;
  static constexpr std::int64_t RaiseAfter = 64;
  static constexpr auto Quick = std::chrono::milliseconds(5);
  static constexpr auto Slow = std::chrono::milliseconds(20);
  std::int64_t Blocks_ = 1;
  std::int64_t Limit_ = MaxBlocks;
  std::int64_t QuickCalls_ = 0;
};

// One conversion, step by step. Each step either does its part or reports the failure (through
// Fail, the one place that forms an error text) and returns false; the members hold what the
// steps hand on to each other. The destruction order closes the files before the temporary is
// removed and the folder handle is given up.
class TCaptureCopy {
public:
  TCaptureCopy(const std::string& Source, const std::string& Dest, const TStatusProc& Stat,
               const TProgressProc& Progress, const TIdleProc& ProcessMessages,
               const TFormatSettings& Settings)
      : Source_(Source), Dest_(Dest), Stat_(Stat), Progress_(Progress),
        ProcessMessages_(ProcessMessages), Settings_(Settings) {}

  bool Run() {
    return CheckStreamNames() && CheckSource() && OpenDestFolder() && InspectDest() &&
           OpenSource() && CreateTemporary() && CopyBlocks() && PlaceCapture() && Report();
  }

private:
  const std::string& Source_;
  const std::string& Dest_;
  const TStatusProc& Stat_;
  const TProgressProc& Progress_;
  const TIdleProc& ProcessMessages_;
  const TFormatSettings& Settings_;
  const std::chrono::steady_clock::time_point Start_ = std::chrono::steady_clock::now();

  // Where the capture goes: the folder Dest names, opened once and worked in by handle, so that
  // every later step lands in the folder the kernel resolved then, however the names change.
  std::string FolderPart_;
  TFileHandle Folder_;
  std::string Name_; // Dest's last part
  bool Exists_ = false;
  TFileInfo DestInfo_; // the existing capture, valid when Exists_

  TFileInfo SourceInfo_;
  std::int64_t Written_ = 0;
  // One buffer for the whole conversion; its contents are always written over before use.
  std::unique_ptr<unsigned char[]> Buffer_;

  std::string TempName_;
  TTempGuard RemoveTemp_{Folder_, TempName_};
  bool Unnamed_ = false;
  TFileHandle In_;
  TFileHandle Out_;

  // The one way out of a failed step: the status text "XCopyFile: ERROR! <What>".
  bool Fail(const std::string& What) {
    Stat_(ErrorPrefix + What);
    return false;
  }
  // "<Action> '<Path>': <the system's reason>".
  bool Fail(const char* Action, const std::string& Path, const std::error_code& Err) {
    return Fail(std::string(Action) + " '" + Path + "': " + SysErrorText(Err));
  }
  bool FailSameFile() {
    return Fail("Cannot copy '" + Source_ + "' to '" + Dest_ + "': they are the same file");
  }

  // On Windows a ':' past the drive makes a name a stream inside another file (the capture of
  // "base.hcn:x" would be "base.hcn:x.cap", a stream of the input itself): refused before
  // anything is looked at or opened.
  bool CheckStreamNames() {
    if (!NamesHoldStreams)
      return true;
    for (const auto& [Action, Path] :
         {std::pair{"Cannot open", &Source_}, std::pair{"Cannot create", &Dest_}}) {
      const std::size_t At = StreamPartAt(*Path);
      if (At != std::string::npos)
        return Fail(std::string(Action) + " '" + *Path + "': the ':' makes it a stream inside '" +
                    Path->substr(0, At) + "', not a file of its own");
    }
    return true;
  }

  bool CheckSource() {
    if (Source_.empty() || !SafeFileExists(Source_))
      return Fail("Missing source file " + Source_);
    return true;
  }

  // Dest's folder is its text up to the last separator (or a drive's colon), opened by the
  // kernel; a bare name lands in the current folder. A missing folder is made.
  bool OpenDestFolder() {
    if (Dest_.empty())
      return Fail("Cannot create '" + Dest_ + "': no file name");
    FolderPart_ = ExtractFilePath(Dest_);
    Name_ = ExtractFileName(Dest_);
    if (Name_.empty() || Name_ == "." || Name_ == "..") // a name that can only be a folder
      return Fail("Cannot create", Dest_, SysError(std::errc::is_a_directory));
    std::error_code Err;
    if (Folder_.OpenFolder(FolderPart_, Err))
      return true;
    if (Err != std::errc::no_such_file_or_directory)
      return Fail("Cannot create", Dest_, Err);
    // The walk down names the reason when the folder cannot be made; it also makes what it
    // can, so the folder is tried once more before giving up.
    if (EnsureFolderOf(Dest_) && Folder_.OpenFolder(FolderPart_, Err))
      return true;
    const std::error_code FolderErr = FolderCreateError(FolderPart_);
    if (Folder_.OpenFolder(FolderPart_, Err))
      return true;
    return Fail("Cannot make folder '" + FolderText(FolderPart_) +
                "': " + (FolderErr ? SysErrorText(FolderErr) : std::string("it cannot be made")));
  }

  // Looks at Dest's own entry before anything is written, and refuses what may not be replaced.
  bool InspectDest() {
    std::error_code Err;
    if (!Folder_.StatAt(Name_, DestInfo_, Err)) {
      // Missing is the usual case. Anything else (a name too long for the file system) would
      // only fail later, after the copy had begun.
      if (Err == std::errc::no_such_file_or_directory)
        return true;
      return Fail("Cannot create", Dest_, Err);
    }
    // A link is never written through: in a folder others may write to, it may have been put
    // there to have the capture replace a file of the user's.
    if (DestInfo_.IsLink)
      return Fail("Cannot create '" + Dest_ + "': it is a symbolic link");
    if (DestInfo_.IsDirectory)
      return Fail("Cannot create", Dest_, SysError(std::errc::is_a_directory));
    if (!DestInfo_.IsRegular)
      return Fail("Cannot create '" + Dest_ + "': it exists and is not a regular file");
    Exists_ = true;
    if (FileStatPath(Source_, true, SourceInfo_, Err) && SameFile(SourceInfo_, DestInfo_))
      return FailSameFile();
    // A capture the user may not write is left alone, as an open for writing would refuse it;
    // replacing the name alone would get round the file's own protection.
    if (!Folder_.MayWriteAt(Name_, Err))
      return Fail("Cannot create", Dest_, Err);
    return true;
  }

  // Opens the input, checks what was opened, and reads past its header.
  bool OpenSource() {
    Buffer_ = std::make_unique_for_overwrite<unsigned char[]>(CopyBlockSize);
    Stat_(" Copy '" + Source_ + "' to '" + Dest_ + "'");
    std::error_code Err;
    if (!In_.OpenRead(Source_, Err))
      return Fail("Cannot open", Source_, Err);
    // The name was checked before; what was opened may have been swapped in since. Everything
    // about the input from here on comes from what was opened.
    if (!In_.Stat(SourceInfo_, Err))
      return Fail("Cannot read", Source_, Err);
    if (!SourceInfo_.IsRegular)
      return Fail("Cannot read '" + Source_ + "': it is not a regular file");
    if (Exists_ && SameFile(SourceInfo_, DestInfo_))
      return FailSameFile();
    // The header is dropped; a short input simply has less of it.
    if (In_.ReadFull(Buffer_.get(), HeaderSize, Err) < 0)
      return Fail("Cannot read", Source_, Err);
    return true;
  }

  // The capture is written to a file without a name where the file system allows, and given
  // its name only when complete, so that nothing of it remains whenever the program ends
  // before; elsewhere under a temporary name beside its final place, renamed over it when
  // complete. Either way a failure never leaves half a capture or spoils an existing one.
  bool CreateTemporary() {
    std::error_code Err;
    Unnamed_ = Out_.CreateUnnamed(Folder_, Err);
    if (!Unnamed_ &&
        (Err != std::errc::operation_not_supported || !Out_.CreateTemp(Folder_, TempName_, Err)))
      return Fail("Cannot create", Dest_, Err);
    // A replaced capture keeps who may read it, and, where the program may give it, its owner;
    // on Windows its attributes and, where the user may read and set it, its access list (else
    // it takes the folder's, as any new file there does).
    if (Exists_ && !Out_.CopyOwnerAndMode(DestInfo_, RunsAsRoot(), Err))
      return Fail("Cannot create", Dest_, Err);
    if (Exists_)
      Out_.CopyAccessListAt(Folder_, Name_);
    return true;
  }

  // The payload in 25,000-byte blocks. Where the system copies inside the kernel, each call
  // copies a whole number of blocks without the bytes passing through the program, and the
  // blocks it copied are then counted one by one, each with its idle and progress call, as if
  // read and written singly. Where the kernel refuses or fails a call, or copies nothing (the
  // input's end, or a file system that cannot copy this way), the copy goes on with read and
  // write from where it stands: those then find the end, or report a fault as their own.
  bool CopyBlocks() {
    std::int64_t Carried = 0; // copied in the kernel past the last whole block
    for (TCallSize Size;;) {
      const std::int64_t Want = Size.Blocks() * CopyBlockSize - Carried;
      const auto Began = std::chrono::steady_clock::now();
      std::error_code Err;
      const std::int64_t Got = Out_.CopyFrom(In_, static_cast<std::size_t>(Want), Err);
      if (Got <= 0)
        break;
      Size.Took(std::chrono::steady_clock::now() - Began);
      for (Carried += Got; Carried >= CopyBlockSize; Carried -= CopyBlockSize) {
        if (!BlockDone(CopyBlockSize))
          return false;
      }
    }
    return ReadAndWrite(Carried);
  }

  // Read and write, one block at a time; the first block completes the Carried bytes the kernel
  // copied already.
  bool ReadAndWrite(std::int64_t Carried) {
    unsigned char* const Buffer = Buffer_.get();
    std::error_code Err;
    std::int64_t N;
    do {
      const std::int64_t Got =
          In_.ReadFull(Buffer, static_cast<std::size_t>(CopyBlockSize - Carried), Err);
      if (Got < 0)
        return Fail("Cannot read", Source_, Err);
      if (Got > 0 && !Out_.WriteAll(Buffer, static_cast<std::size_t>(Got), Err))
        return Fail("Cannot write", Dest_, Err);
      N = Carried + Got;
      Carried = 0;
      if (!BlockDone(N))
        return false;
    } while (N == CopyBlockSize);
    return true;
  }

  // One block of N bytes is in the capture: the idle and the progress call. An idle that answers
  // stop ends the conversion here, before the block's progress is shown.
  bool BlockDone(std::int64_t N) {
    Written_ += N;
    if (ProcessMessages_ && !ProcessMessages_())
      return Fail("Interrupted; '" + Dest_ + "' left as it was");
    Progress_(Written_, SourceInfo_.Size);
    return true;
  }

  // Finishes the capture and gives it Dest's name.
  bool PlaceCapture() {
    std::error_code Err;
    // The input as it is now, since it may have grown while it was read; should that fail, the
    // figures from its opening stand.
    TFileInfo Now;
    if (In_.Stat(Now, Err))
      SourceInfo_ = Now;
    In_.Close(Err); // nothing was written to it, so a close error cannot lose data

    // The input's last-write time, where the capture's time form can hold it. Set before the
    // close, which is what finishes the write-back on network file systems.
    const std::int64_t Time = CaptureFileTime(SourceInfo_.LastWriteSeconds);
    if (Time != -1)
      Out_.SetLastWriteTime(Time, Err); // a capture without the time is still whole

    // The file without a name is linked in through a second handle, since the first is closed
    // before, to learn of a failed write-back.
    TFileHandle Linkable;
    if (Unnamed_ && !Out_.Duplicate(Linkable, Err))
      return Fail("Cannot create", Dest_, Err);
    // A temporary the system would remove at its close (Windows) is kept from here on: the
    // capture is complete, and only its close and the move into place remain.
    if (!Out_.KeepOnClose(Err))
      return Fail("Cannot create", Dest_, Err);
    if (!Out_.Close(Err))
      return Fail("Cannot write", Dest_, Err);
    if (Unnamed_) {
      // A new name is taken directly; an existing capture (or one that appeared meanwhile) is
      // replaced in one step by a rename from a temporary name.
      bool Placed = false;
      if (!Exists_) {
        Placed = Linkable.LinkInto(Folder_, Name_, Err);
        if (!Placed && Err != std::errc::file_exists)
          return Fail("Cannot create", Dest_, Err);
      }
      if (!Placed && !Linkable.LinkIntoTemp(Folder_, TempName_, Err))
        return Fail("Cannot create", Dest_, Err);
    }
    if (!TempName_.empty()) {
      if (!FileRenameAt(Folder_, TempName_, Name_, Err))
        return Fail("Cannot create", Dest_, Err);
      TempName_.clear();
    }
    return true;
  }

  bool Report() {
    Stat_(" Converted " + Source_ + " (" + FormatGroupedInt(SourceInfo_.Size, Settings_) + ") " +
          " to " + Dest_ + " (" + FormatGroupedInt(Written_, Settings_) + "); " +
          FormatFixed(SecondsSince(Start_), 2, Settings_) + " seconds.");
    return true;
  }
};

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

bool ConvertCapture(const std::string& Source, const std::string& Dest, const TStatusProc& Stat,
                    const TProgressProc& Progress, const TIdleProc& ProcessMessages,
                    const TFormatSettings& Settings) {
  // The texts go nowhere when no status function is given, but the copy still runs.
  const TStatusProc Report = Stat ? Stat : [](const std::string&) {};
  const TProgressProc ReportProgress = Progress ? Progress : [](std::int64_t, std::int64_t) {};
  try {
    return TCaptureCopy(Source, Dest, Report, ReportProgress, ProcessMessages, Settings).Run();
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
  return ConvertCapture(Source, Dest, Stat, Progress, ProcessMessages, Settings);
}
