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
};

// True when both name the same file (same device and inode).
bool SameFile(const TFileInfo& A, const TFileInfo& B);

// stat (FollowLinks) or lstat of Path; false with Err set when the call fails.
bool FileStatPath(const std::string& Path, bool FollowLinks, TFileInfo& Info, int& Err);

// The path with every link, "." and ".." resolved (realpath); false with Err set on failure.
bool FileRealPath(const std::string& Path, std::string& Resolved, int& Err);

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
  // Creates a new file under a short random name (".tovrast-XXXXXX.part") in Folder, which
  // ends with '/', for writing only, with the permissions a new file gets from the umask.
  // TempPath receives its full name.
  bool CreateTemp(const std::string& Folder, std::string& TempPath, int& Err);

  bool Stat(TFileInfo& Info, int& Err) const;
  // One read call of up to Count bytes (repeated only when a signal interrupted it); the
  // number of bytes read, 0 at the end, -1 with Err set on failure.
  std::int64_t Read(void* Buffer, std::size_t Count, int& Err) const;
  // Reads until Count bytes are in or the file ends; the number read, -1 on failure.
  std::int64_t ReadFull(void* Buffer, std::size_t Count, int& Err) const;
  // Writes all Count bytes: one write call, another only for what a short write left over
  // (which then reports why, for instance a full disk) or after an interrupting signal.
  bool WriteAll(const void* Buffer, std::size_t Count, int& Err) const;
  // Closes the file; false with Err set when the system reports an error (data may be lost).
  bool Close(int& Err);

private:
  int Fd_ = -1;
};

bool FileRename(const std::string& From, const std::string& To, int& Err);
bool FileUnlink(const std::string& Path, int& Err);

// Why the folder Folder (a full path) cannot be made: the error of the first folder along it
// that is missing and cannot be created, ENOTDIR when a part of it is a file, 0 when no reason
// can be found.
int FolderCreateError(const std::string& Folder);
