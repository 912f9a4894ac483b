#pragma once
// The raw file operations of the conversion and the header reading: open, read, write, close,
// temporary files, rename and the identity checks. Every call reports the system's error
// number, so that the caller can name the file and the reason in its own text.

#include <cstddef>
#include <cstdint>
#include <string>

// The system's text for an error number, as strerror gives it.
std::string SysErrorText(int Err);

// What the file system says about one path or open file.
struct TFileInfo {
  bool IsRegular = false;
  bool IsDirectory = false;
  bool IsLink = false; // only from FileStatPath without following links
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  std::int64_t Size = 0;
  std::uint32_t Mode = 0; // the permission bits, with set-id and sticky
  std::uint32_t Owner = 0;
  std::uint32_t Group = 0;
  std::int64_t LastWriteSeconds = 0; // whole seconds since 1970, UTC
};

// True when both name the same file (same device and inode).
bool SameFile(const TFileInfo& A, const TFileInfo& B);

// stat (FollowLinks) or lstat of Path; false with Err set when the call fails.
bool FileStatPath(const std::string& Path, bool FollowLinks, TFileInfo& Info, int& Err);

// An open file descriptor that is closed when it goes out of scope. Close() reports the close
// error; the destructor closes silently, for the ways out that already failed.
class TFileHandle {
public:
  TFileHandle() = default;
  explicit TFileHandle(int Fd) : Fd_(Fd) {}
  ~TFileHandle();
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  TFileHandle(TFileHandle&& Other) noexcept : Fd_(Other.Fd_) { Other.Fd_ = -1; }
  TFileHandle& operator=(TFileHandle&& Other) noexcept;

  bool IsOpen() const { return Fd_ >= 0; }
  int Fd() const { return Fd_; }

  // Opens Path for reading only. A FIFO or device opened here does not block and does not
  // become the controlling terminal; the caller checks with Stat that it got a regular file.
  bool OpenRead(const std::string& Path, int& Err);
  // Opens the folder Path as the kernel resolves it (links and ".." included) as a handle that
  // the *At calls below work relative to; an empty Path is the current folder. The handle keeps
  // meaning the same folder when it is renamed, and works below any depth of current folder.
  bool OpenFolder(const std::string& Path, int& Err);
  // lstat of Name in this folder: a link is reported as the link.
  bool StatAt(const std::string& Name, TFileInfo& Info, int& Err) const;
  // Whether an open of Name in this folder for writing would be allowed to this process (its
  // effective ids and capabilities), without opening it; false with Err set when not.
  bool MayWriteAt(const std::string& Name, int& Err) const;

  // Creates a new file in the folder Folder without a name (O_TMPFILE), for writing only, with
  // the permissions a new file gets from the umask. Nothing of it remains if the program ends
  // before LinkInto. Err is EOPNOTSUPP when the file system or kernel cannot do this.
  bool CreateUnnamed(const TFileHandle& Folder, int& Err);
  // Creates a new file under a short random name (".tovrast-XXXXXX.part") in Folder, for
  // writing only, with the permissions a new file gets from the umask. TempName receives its
  // name in Folder.
  bool CreateTemp(const TFileHandle& Folder, std::string& TempName, int& Err);
  // Gives this open file (made by CreateUnnamed) the name Name in Folder; EEXIST when the name
  // is taken.
  bool LinkInto(const TFileHandle& Folder, const std::string& Name, int& Err) const;
  // Gives this open file the name of a new temporary (see CreateTemp) in Folder.
  bool LinkIntoTemp(const TFileHandle& Folder, std::string& TempName, int& Err) const;
  // A second handle on the same open file.
  bool Duplicate(TFileHandle& Copy, int& Err) const;

  // The owner and group of Like (only when they differ: changing them takes root), then its
  // permission bits.
  bool CopyOwnerAndMode(const TFileInfo& Like, bool WithOwner, int& Err) const;
  // Sets the last-write time to Seconds since 1970 (UTC), the last-access time stays.
  bool SetLastWriteTime(std::int64_t Seconds, int& Err) const;

  bool Stat(TFileInfo& Info, int& Err) const;
  // One read call of up to Count bytes (repeated only when a signal interrupted it); the
  // number of bytes read, 0 at the end, -1 with Err set on failure.
  std::int64_t Read(void* Buffer, std::size_t Count, int& Err) const;
  // Reads until Count bytes are in or a read returns 0 (the end of the file): an ordinary file
  // fills it in one call, and a file that hands out less per read (FUSE, network file systems,
  // /proc) in several. The number read, -1 on failure.
  std::int64_t ReadFull(void* Buffer, std::size_t Count, int& Err) const;
  // Writes all Count bytes: one write call, another only for what a short write left over
  // (which then reports why, for instance a full disk) or after an interrupting signal.
  bool WriteAll(const void* Buffer, std::size_t Count, int& Err) const;
  // Closes the file; false with Err set when the system reports an error (data may be lost).
  bool Close(int& Err);

private:
  int Fd_ = -1;
};

// rename and unlink of names in an open folder (TFileHandle::OpenFolder).
bool FileRenameAt(const TFileHandle& Folder, const std::string& From, const std::string& To,
                  int& Err);
bool FileUnlinkAt(const TFileHandle& Folder, const std::string& Name, int& Err);
// True when the process runs as root, the one user that may give a file to another owner.
bool RunsAsRoot();

// Why the folder Folder (a full path, or one relative to the current folder) cannot be made: the
// error of the first folder along it that is missing and cannot be created, ENOTDIR when a part of
// it is a file, 0 when no reason can be found.
int FolderCreateError(const std::string& Folder);
