#include "uSettingsFile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Reason(const std::string& Path, int Err) {
  return Path + ": " + std::strerror(Err);
}

class TFd {
public:
  explicit TFd(int Fd) : Fd_(Fd) {}
  ~TFd() {
    if (Fd_ >= 0)
      close(Fd_);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return Fd_; }
  int Release() {
    const int Fd = Fd_;
    Fd_ = -1;
    return Fd;
  }

private:
  int Fd_;
};

std::string FolderOf(const std::string& Path) {
  const std::string::size_type Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

// Follows a chain of links at Path to the name the new file must get. A link whose target does
// not exist yet resolves to that target, so the first save creates it. Too long a chain (a loop)
// fails with ELOOP.
bool ResolveLinks(std::string Path, std::string& Target, int& Err) {
  for (int Depth = 0; Depth < 40; ++Depth) {
    struct stat St {};
    if (lstat(Path.c_str(), &St) != 0 || !S_ISLNK(St.st_mode)) {
      Target = Path;
      return true;
    }
    std::string Link(PATH_MAX, '\0');
    const ssize_t N = readlink(Path.c_str(), Link.data(), Link.size());
    if (N < 0) {
      Err = errno;
      return false;
    }
    Link.resize(static_cast<std::size_t>(N));
    Path = !Link.empty() && Link[0] == '/' ? Link : FolderOf(Path) + Link;
  }
  Err = ELOOP;
  return false;
}

bool WriteAll(int Fd, const std::string& Text, int& Err) {
  std::size_t Done = 0;
  while (Done < Text.size()) {
    const ssize_t N = write(Fd, Text.data() + Done, Text.size() - Done);
    if (N < 0) {
      if (errno == EINTR)
        continue;
      Err = errno;
      return false;
    }
    Done += static_cast<std::size_t>(N);
  }
  return true;
}

// Opens a new file under an unused name in Folder, with the permissions a new file gets.
int CreateTempBeside(const std::string& Target, std::string& TempPath, int& Err) {
  std::random_device Seed;
  std::mt19937 Gen(Seed());
  const std::string Name = Target.substr(FolderOf(Target).size());
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    TempPath = FolderOf(Target) + "." + Name + "." + std::to_string(Gen() % 1000000) + ".tmp";
    const int Fd = open(TempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Fd >= 0)
      return Fd;
    if (errno != EEXIST) {
      Err = errno;
      return -1;
    }
  }
  Err = EEXIST;
  return -1;
}

} // namespace

TWholeFileRead ReadWholeFile(const std::string& Path, std::size_t MaxBytes, std::string& Text,
                             std::string& Error) {
  Text.clear();
  // Non-blocking, so that a FIFO placed at the path cannot stall the program.
  TFd Fd(open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (Fd.Get() < 0) {
    const int Err = errno;
    Error = Reason(Path, Err);
    return Err == ENOENT || Err == ENOTDIR ? TWholeFileRead::Missing : TWholeFileRead::Failed;
  }
  struct stat St {};
  if (fstat(Fd.Get(), &St) != 0) {
    Error = Reason(Path, errno);
    return TWholeFileRead::Failed;
  }
  if (!S_ISREG(St.st_mode)) {
    Error = Reason(Path, S_ISDIR(St.st_mode) ? EISDIR : EINVAL);
    return TWholeFileRead::Failed;
  }
  char Buffer[65536];
  for (;;) {
    const ssize_t N = read(Fd.Get(), Buffer, sizeof Buffer);
    if (N < 0) {
      if (errno == EINTR)
        continue;
      Error = Reason(Path, errno);
      Text.clear();
      return TWholeFileRead::Failed;
    }
    if (N == 0)
      return TWholeFileRead::Read;
    if (Text.size() + static_cast<std::size_t>(N) > MaxBytes) {
      Error = Reason(Path, EFBIG);
      Text.clear();
      return TWholeFileRead::Failed;
    }
    Text.append(Buffer, static_cast<std::size_t>(N));
  }
}

bool ReplaceWholeFile(const std::string& Path, const std::string& Text, std::string& Error) {
  std::string Target;
  int Err = 0;
  if (!ResolveLinks(Path, Target, Err)) {
    Error = Reason(Path, Err);
    return false;
  }
  struct stat Old {};
  const bool Exists = stat(Target.c_str(), &Old) == 0;
  if (!Exists && errno != ENOENT) {
    Error = Reason(Target, errno);
    return false;
  }
  if (Exists) {
    if (!S_ISREG(Old.st_mode)) {
      Error = Reason(Target, S_ISDIR(Old.st_mode) ? EISDIR : EINVAL);
      return false;
    }
    // A rename would replace a read-only file as long as its folder is writable; the file's
    // own permission decides, as it would for writing it in place.
    if (faccessat(AT_FDCWD, Target.c_str(), W_OK, AT_EACCESS) != 0) {
      Error = Reason(Target, errno);
      return false;
    }
  }

  std::string TempPath;
  TFd Fd(CreateTempBeside(Target, TempPath, Err));
  if (Fd.Get() < 0) {
    Error = Reason(Target, Err);
    return false;
  }
  bool Ok = true;
  if (Exists) {
    // Owner and group can only be kept by a privileged process; the mode always can.
    if (Old.st_uid != geteuid() || Old.st_gid != getegid()) {
      if (fchown(Fd.Get(), Old.st_uid, Old.st_gid) != 0) {
        // Not allowed: the new file stays ours, as any file we create would.
      }
    }
    if (fchmod(Fd.Get(), Old.st_mode & 07777) != 0) {
      Ok = false;
      Err = errno;
    }
  }
  if (Ok && !WriteAll(Fd.Get(), Text, Err))
    Ok = false;
  if (Ok && fsync(Fd.Get()) != 0) {
    Ok = false;
    Err = errno;
  }
  if (close(Fd.Release()) != 0 && Ok) {
    Ok = false;
    Err = errno;
  }
  if (Ok && rename(TempPath.c_str(), Target.c_str()) != 0) {
    Ok = false;
    Err = errno;
  }
  if (!Ok) {
    unlink(TempPath.c_str());
    Error = Reason(Target, Err);
    return false;
  }
  // Makes the rename itself durable; the new file is complete either way.
  TFd Folder(open(FolderOf(Target).empty() ? "." : FolderOf(Target).c_str(),
                  O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (Folder.Get() >= 0)
    fsync(Folder.Get());
  return true;
}
