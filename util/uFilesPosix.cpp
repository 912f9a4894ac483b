// The raw file operations over the POSIX calls.

#include "uFiles.h"
#include "uUtility.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

std::string SysErrorText(const std::error_code& Err) {
  if (Err.category() != std::system_category() && Err.category() != std::generic_category())
    return Err.message();
  char Buffer[256];
  // The GNU strerror_r may return a static text instead of filling the buffer.
  const char* Text = strerror_r(Err.value(), Buffer, sizeof Buffer);
  return Text ? std::string(Text) : "Unknown error " + std::to_string(Err.value());
}

std::error_code SysError(std::errc E) {
  // On POSIX systems the portable conditions carry the system's own numbers.
  return {static_cast<int>(E), std::system_category()};
}

namespace {

// The error of the system call that just failed.
std::error_code LastError() {
  return {errno, std::system_category()};
}

int Native(const TFileHandle& File) {
  return static_cast<int>(File.Handle());
}

void FillInfo(const struct stat& St, TFileInfo& Info) {
  Info.IsRegular = S_ISREG(St.st_mode);
  Info.IsDirectory = S_ISDIR(St.st_mode);
  Info.IsLink = S_ISLNK(St.st_mode);
  Info.Device = static_cast<std::uint64_t>(St.st_dev);
  Info.Inode = static_cast<std::uint64_t>(St.st_ino);
  Info.Size = static_cast<std::int64_t>(St.st_size);
  Info.Mode = static_cast<std::uint32_t>(St.st_mode & 07777);
  Info.Owner = static_cast<std::uint32_t>(St.st_uid);
  Info.Group = static_cast<std::uint32_t>(St.st_gid);
  Info.LastWriteSeconds = static_cast<std::int64_t>(St.st_mtim.tv_sec);
}

// Six characters for a temporary name. They only need to differ between tries and between
// programs writing into the same folder, so the clock stands in when the kernel's random
// source has nothing to give.
std::string RandomSuffix() {
  static constexpr char Alphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<std::uint64_t> Counter{0};
  unsigned char Bytes[6] = {};
  if (getrandom(Bytes, sizeof Bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof Bytes)) {
    timespec Ts{};
    clock_gettime(CLOCK_REALTIME, &Ts);
    std::uint64_t X = static_cast<std::uint64_t>(Ts.tv_nsec) ^
                      (static_cast<std::uint64_t>(getpid()) << 32) ^
                      (Counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
    for (auto& B : Bytes) {
      X ^= X >> 29;
      X *= 0xBF58476D1CE4E5B9ULL;
      B = static_cast<unsigned char>(X >> 56);
    }
  }
  std::string S;
  for (unsigned char B : Bytes)
    S += Alphabet[B % (sizeof Alphabet - 1)];
  return S;
}

} // namespace

bool FileStatPath(const std::string& Path, bool FollowLinks, TFileInfo& Info,
                  std::error_code& Err) {
  struct stat St {};
  const int Rc = FollowLinks ? stat(Path.c_str(), &St) : lstat(Path.c_str(), &St);
  if (Rc != 0) {
    Err = LastError();
    return false;
  }
  FillInfo(St, Info);
  return true;
}

void TFileHandle::CloseQuietly(TOsHandle Handle) {
  ::close(static_cast<int>(Handle));
}

bool TFileHandle::OpenRead(const std::string& Path, std::error_code& Err) {
  // O_NONBLOCK keeps a FIFO that took the file's place from hanging the open; it is switched
  // off again at once, since it means nothing for the regular file the caller expects.
  int Fd;
  do
    Fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    Err = LastError();
    return false;
  }
  *this = TFileHandle(Fd);
  const int Flags = fcntl(Fd, F_GETFL);
  if (Flags >= 0)
    fcntl(Fd, F_SETFL, Flags & ~O_NONBLOCK);
  return true;
}

bool TFileHandle::OpenWrite(const std::string& Path, std::error_code& Err) {
  int Fd;
  do
    Fd = ::open(Path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    Err = LastError();
    return false;
  }
  *this = TFileHandle(Fd);
  return true;
}

bool TFileHandle::OpenFolder(const std::string& Path, std::error_code& Err) {
  // O_PATH: only a place to work from, so a folder that may be searched but not read will do.
  int Fd;
  do
    Fd = ::open(Path.empty() ? "." : Path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    Err = LastError();
    return false;
  }
  *this = TFileHandle(Fd);
  return true;
}

bool TFileHandle::StatAt(const std::string& Name, TFileInfo& Info, std::error_code& Err) const {
  struct stat St {};
  if (::fstatat(Native(*this), Name.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0) {
    Err = LastError();
    return false;
  }
  FillInfo(St, Info);
  return true;
}

bool TFileHandle::MayWriteAt(const std::string& Name, std::error_code& Err) const {
  // AT_EACCESS: the ids and capabilities an open would be judged by (root without
  // CAP_DAC_OVERRIDE is held to the mode bits like anyone else).
  if (::faccessat(Native(*this), Name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    Err = LastError();
    return false;
  }
  return true;
}

bool TFileHandle::CreateUnnamed(const TFileHandle& Folder, std::error_code& Err) {
  int Fd;
  do
    Fd = ::openat(Native(Folder), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0666);
  while (Fd < 0 && errno == EINTR);
  if (Fd < 0) {
    // A kernel without O_TMPFILE sees a folder opened for writing (EISDIR); a file system
    // without it says EOPNOTSUPP, some say EINVAL.
    Err = errno == EISDIR || errno == EINVAL ? SysError(std::errc::operation_not_supported)
                                             : LastError();
    return false;
  }
  *this = TFileHandle(Fd);
  return true;
}

bool TFileHandle::CreateTemp(const TFileHandle& Folder, std::string& TempName,
                             std::error_code& Err) {
  // O_EXCL: never reuse a name someone else has; the few retries only matter on a clash.
  for (int Try = 0; Try < 100; ++Try) {
    const std::string Name = ".tovrast-" + RandomSuffix() + ".part";
    const int Fd = ::openat(Native(Folder), Name.c_str(),
                            O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOCTTY, 0666);
    if (Fd >= 0) {
      *this = TFileHandle(Fd);
      TempName = Name;
      return true;
    }
    if (errno != EEXIST && errno != EINTR) {
      Err = LastError();
      return false;
    }
  }
  Err = SysError(std::errc::file_exists);
  return false;
}

bool TFileHandle::LinkInto(const TFileHandle& Folder, const std::string& Name,
                           std::error_code& Err) const {
  // Through /proc, which anyone may do; AT_EMPTY_PATH needs CAP_DAC_READ_SEARCH, so it only
  // stands in where /proc is not mounted.
  const std::string Self = "/proc/self/fd/" + std::to_string(Native(*this));
  if (::linkat(AT_FDCWD, Self.c_str(), Native(Folder), Name.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return true;
  Err = LastError();
  if (Err != std::errc::no_such_file_or_directory)
    return false;
  if (::linkat(Native(*this), "", Native(Folder), Name.c_str(), AT_EMPTY_PATH) == 0)
    return true;
  // The missing /proc is the reason worth telling, not the capability.
  return false;
}

bool TFileHandle::LinkIntoTemp(const TFileHandle& Folder, std::string& TempName,
                               std::error_code& Err) const {
  for (int Try = 0; Try < 100; ++Try) {
    const std::string Name = ".tovrast-" + RandomSuffix() + ".part";
    if (LinkInto(Folder, Name, Err)) {
      TempName = Name;
      return true;
    }
    if (Err != std::errc::file_exists)
      return false;
  }
  return false;
}

bool TFileHandle::Duplicate(TFileHandle& Copy, std::error_code& Err) const {
  const int Fd = ::fcntl(Native(*this), F_DUPFD_CLOEXEC, 0);
  if (Fd < 0) {
    Err = LastError();
    return false;
  }
  Copy = TFileHandle(Fd);
  return true;
}

bool TFileHandle::CopyOwnerAndMode(const TFileInfo& Like, bool WithOwner,
                                   std::error_code& Err) const {
  struct stat St {};
  if (::fstat(Native(*this), &St) != 0) {
    Err = LastError();
    return false;
  }
  // The owner first: changing it clears the set-id bits, which the mode then puts back.
  if (WithOwner && (St.st_uid != Like.Owner || St.st_gid != Like.Group) &&
      ::fchown(Native(*this), Like.Owner, Like.Group) != 0) {
    Err = LastError();
    return false;
  }
  if ((St.st_mode & 07777) != Like.Mode && ::fchmod(Native(*this), Like.Mode) != 0) {
    Err = LastError();
    return false;
  }
  return true;
}

bool TFileHandle::CopyAccessListAt(const TFileHandle& /*Folder*/,
                                   const std::string& /*Name*/) const {
  // The permission bits are the whole access list, and CopyOwnerAndMode copies them.
  return true;
}

bool TFileHandle::KeepOnClose(std::error_code& /*Err*/) {
  // No file here is removed by its close: an unnamed one has no name to lose, and a named
  // temporary is removed by the caller on the ways out that fail.
  return true;
}

bool TFileHandle::SetLastWriteTime(std::int64_t Seconds, std::error_code& Err) const {
  timespec Times[2]{};
  Times[0].tv_nsec = UTIME_OMIT;
  Times[1].tv_sec = static_cast<time_t>(Seconds);
  if (::futimens(Native(*this), Times) != 0) {
    Err = LastError();
    return false;
  }
  return true;
}

bool TFileHandle::Stat(TFileInfo& Info, std::error_code& Err) const {
  struct stat St {};
  if (fstat(Native(*this), &St) != 0) {
    Err = LastError();
    return false;
  }
  FillInfo(St, Info);
  return true;
}

std::int64_t TFileHandle::Read(void* Buffer, std::size_t Count, std::error_code& Err) const {
  for (;;) {
    const ssize_t N = ::read(Native(*this), Buffer, Count);
    if (N >= 0)
      return N;
    if (errno != EINTR) {
      Err = LastError();
      return -1;
    }
  }
}

std::int64_t TFileHandle::CopyFrom(const TFileHandle& From, std::size_t Count,
                                   std::error_code& Err) const {
  for (;;) {
    const ssize_t N = ::copy_file_range(Native(From), nullptr, Native(*this), nullptr, Count, 0);
    if (N >= 0)
      return N;
    if (errno != EINTR) {
      Err = LastError();
      return -1;
    }
  }
}

bool TFileHandle::WriteAll(const void* Buffer, std::size_t Count, std::error_code& Err) const {
  const auto* P = static_cast<const unsigned char*>(Buffer);
  while (Count > 0) {
    const ssize_t N = ::write(Native(*this), P, Count);
    if (N < 0) {
      if (errno == EINTR)
        continue;
      Err = LastError();
      return false;
    }
    if (N == 0) {
      // A regular file that takes nothing has run out of room.
      Err = SysError(std::errc::no_space_on_device);
      return false;
    }
    P += N;
    Count -= static_cast<std::size_t>(N);
  }
  return true;
}

bool TFileHandle::Sync(std::error_code& Err) const {
  if (::fsync(Native(*this)) != 0) {
    Err = LastError();
    return false;
  }
  return true;
}

bool TFileHandle::Close(std::error_code& Err) {
  if (!IsOpen())
    return true;
  const int Fd = Native(*this);
  Handle_ = NoHandle;
  // Linux releases the descriptor even when close fails, so it is never closed twice; EINTR
  // means nothing was lost.
  if (::close(Fd) != 0 && errno != EINTR) {
    Err = LastError();
    return false;
  }
  return true;
}

bool FileRenameAt(const TFileHandle& Folder, const std::string& From, const std::string& To,
                  std::error_code& Err) {
  if (::renameat(Native(Folder), From.c_str(), Native(Folder), To.c_str()) != 0) {
    Err = LastError();
    return false;
  }
  return true;
}

bool FileUnlinkAt(const TFileHandle& Folder, const std::string& Name, std::error_code& Err) {
  if (::unlinkat(Native(Folder), Name.c_str(), 0) != 0) {
    Err = LastError();
    return false;
  }
  return true;
}

bool FolderFreeBytes(const std::string& Folder, std::int64_t& Free, std::error_code& Err) {
  struct statvfs Info {};
  if (statvfs(Folder.empty() ? "." : Folder.c_str(), &Info) != 0) {
    Err = LastError();
    return false;
  }
  Free = static_cast<std::int64_t>(Info.f_bavail) * static_cast<std::int64_t>(Info.f_frsize);
  return true;
}

bool RunsAsRoot() {
  return ::geteuid() == 0;
}

std::error_code FolderCreateError(const std::string& Folder) {
  // Walk down from the root: the first part that is missing is the one that could not be
  // made; trying to make it again gives the reason.
  std::string Path;
  std::size_t Pos = 0;
  while (Pos < Folder.size()) {
    std::size_t Next = Folder.find(PathDelim, Pos);
    if (Next == std::string::npos)
      Next = Folder.size();
    Path = Folder.substr(0, Next);
    Pos = Next + 1;
    if (Path.empty())
      continue;
    std::error_code Err;
    const std::filesystem::file_status St = std::filesystem::status(Path, Err);
    if (std::filesystem::exists(St)) {
      if (!std::filesystem::is_directory(St))
        return SysError(std::errc::not_a_directory);
      continue;
    }
    if (St.type() != std::filesystem::file_type::not_found)
      return Err;
    if (!std::filesystem::create_directory(Path, Err) && Err)
      return Err;
    // It could be made after all (someone else's change in between); go on with the rest.
  }
  return {};
}

bool ListFolder(const std::string& Folder, std::vector<TFolderEntry>& Entries,
                std::error_code& Err) {
  Entries.clear();
  const int Fd = ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Fd < 0) {
    Err = LastError();
    return false;
  }
  DIR* Dir = ::fdopendir(Fd);
  if (Dir == nullptr) {
    Err = LastError();
    ::close(Fd);
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* Entry = ::readdir(Dir);
    if (Entry == nullptr) {
      if (errno != 0) {
        Err = LastError();
        ::closedir(Dir);
        return false;
      }
      break;
    }
    const std::string_view Name = Entry->d_name;
    if (Name == "." || Name == "..")
      continue;
    TFolderEntry E;
    E.Name = Name;
    unsigned char Type = Entry->d_type;
    if (Type == DT_UNKNOWN) {
      // File systems that do not keep the type in the folder (some network ones) are asked.
      struct stat St {};
      if (::fstatat(Fd, Entry->d_name, &St, AT_SYMLINK_NOFOLLOW) == 0)
        Type = S_ISDIR(St.st_mode) ? DT_DIR : S_ISLNK(St.st_mode) ? DT_LNK : DT_REG;
    }
    E.IsDirectory = Type == DT_DIR;
    E.IsLink = Type == DT_LNK;
    Entries.push_back(std::move(E));
  }
  ::closedir(Dir);
  return true;
}
