#pragma once
// The file layer: the one owner of an open file (TFileHandle), what the file system says about a
// file, temporary files, rename and the identity checks, the one "write all bytes" and the one
// error text. Every call reports the system's error as a std::error_code, so that the caller can
// name the file and the reason in its own text; the platform's own handle and error numbers stay
// in the platform file.

#include <cstddef>
#include <cstdint>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

// The system's text for an error, as strerror gives it for the system's own errors.
std::string SysErrorText(const std::error_code& Err);

// A system error (std::system_category) from the portable condition E, for the texts of the
// errors the program finds itself (a folder where a file must be, a file too large).
std::error_code SysError(std::errc E);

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
  // Windows' file attributes (FILE_ATTRIBUTE_HIDDEN, ...); 0 on other systems.
  std::uint32_t Attributes = 0;
};

// True when both name the same file (same device and inode).
bool SameFile(const TFileInfo& A, const TFileInfo& B);

// stat (FollowLinks) or lstat of Path; false with Err set when the call fails.
bool FileStatPath(const std::string& Path, bool FollowLinks, TFileInfo& Info, std::error_code& Err);

// An entry of a folder as listed, links not followed.
struct TFolderEntry {
  std::string Name;
  bool IsDirectory = false; // a folder of its own, not a link to one
  bool IsLink = false;      // a symbolic link; on Windows any folder that is a reparse point
                            // (a junction, a mount point), since those lead elsewhere too
};

// The entries of Folder, without "." and "..", in the order the file system gives them; false
// with Err set when the folder cannot be read.
bool ListFolder(const std::string& Folder, std::vector<TFolderEntry>& Entries,
                std::error_code& Err);

// The platform's own value for an open file, opaque to everything outside the platform file (a
// descriptor on POSIX systems, a HANDLE would fit as well).
using TOsHandle = std::intptr_t;

// An open file that is closed when it goes out of scope. Close() reports the close error; the
// destructor closes silently, for the ways out that already failed.
class TFileHandle {
public:
  static constexpr TOsHandle NoHandle = -1;

  TFileHandle() = default;
  // Takes over Handle (a standard stream's, for instance), closing it at the end.
  explicit TFileHandle(TOsHandle Handle) : Handle_(Handle) {}
  ~TFileHandle();
  TFileHandle(const TFileHandle&) = delete;
  TFileHandle& operator=(const TFileHandle&) = delete;
  TFileHandle(TFileHandle&& Other) noexcept
      : Handle_(Other.Handle_), FolderPath_(std::move(Other.FolderPath_)),
        RemoveOnClose_(Other.RemoveOnClose_) {
    Other.Handle_ = NoHandle;
    Other.RemoveOnClose_ = false;
  }
  TFileHandle& operator=(TFileHandle&& Other) noexcept;

  bool IsOpen() const { return Handle_ != NoHandle; }
  TOsHandle Handle() const { return Handle_; }

  // Opens Path for reading only. A FIFO or device opened here does not block and does not
  // become the controlling terminal; the caller checks with Stat that it got a regular file.
  bool OpenRead(const std::string& Path, std::error_code& Err);
  // Opens Path for writing only, without creating it and without blocking on a FIFO or device
  // that took the file's place.
  bool OpenWrite(const std::string& Path, std::error_code& Err);
  // Opens the folder Path as the kernel resolves it (links and ".." included) as a handle that
  // the *At calls below work relative to; an empty Path is the current folder. The handle keeps
  // meaning the same folder when it is renamed, and works below any depth of current folder.
  bool OpenFolder(const std::string& Path, std::error_code& Err);
  // lstat of Name in this folder: a link is reported as the link.
  bool StatAt(const std::string& Name, TFileInfo& Info, std::error_code& Err) const;
  // Whether an open of Name in this folder for writing would be allowed to this process (its
  // effective ids and capabilities), without opening it; false with Err set when not.
  bool MayWriteAt(const std::string& Name, std::error_code& Err) const;

  // Creates a new file in the folder Folder without a name (O_TMPFILE), for writing only, with
  // the permissions a new file gets from the umask. Nothing of it remains if the program ends
  // before LinkInto. Err is std::errc::operation_not_supported when the file system or kernel
  // cannot do this.
  bool CreateUnnamed(const TFileHandle& Folder, std::error_code& Err);
  // Creates a new file under a short random name (".tovrast-XXXXXX.part") in Folder, for
  // writing only, with the permissions a new file gets from the umask. TempName receives its
  // name in Folder. This is the program's one way to make a temporary file. On Windows, where
  // the file system allows it, the file is marked for deletion on close, so that the system
  // removes it when the program ends in any way (killed included) before KeepOnClose.
  bool CreateTemp(const TFileHandle& Folder, std::string& TempName, std::error_code& Err);
  // Clears the mark CreateTemp set (Windows), just before the file is closed and moved into
  // place; does nothing for a file without the mark, and on other systems.
  bool KeepOnClose(std::error_code& Err);
  // Gives this open file (made by CreateUnnamed) the name Name in Folder;
  // std::errc::file_exists when the name is taken.
  bool LinkInto(const TFileHandle& Folder, const std::string& Name, std::error_code& Err) const;
  // Gives this open file the name of a new temporary (see CreateTemp) in Folder.
  bool LinkIntoTemp(const TFileHandle& Folder, std::string& TempName, std::error_code& Err) const;
  // A second handle on the same open file.
  bool Duplicate(TFileHandle& Copy, std::error_code& Err) const;

  // The owner and group of Like (only when they differ: changing them takes root), then its
  // permission bits. On Windows: Like's hidden, system and not-content-indexed attributes, the
  // archive attribute set as on any file written.
  bool CopyOwnerAndMode(const TFileInfo& Like, bool WithOwner, std::error_code& Err) const;
  // Windows: the access list of the file Name in Folder, as its own (protected from the
  // folder's or not, as it is there), where the system lets the user read it and set it on this
  // file; false, with this file's access list unchanged (the folder's), where it does not.
  // Elsewhere the permission bits are the access list (CopyOwnerAndMode): true, nothing done.
  bool CopyAccessListAt(const TFileHandle& Folder, const std::string& Name) const;
  // Sets the last-write time to Seconds since 1970 (UTC), the last-access time stays.
  bool SetLastWriteTime(std::int64_t Seconds, std::error_code& Err) const;

  bool Stat(TFileInfo& Info, std::error_code& Err) const;
  // One read call of up to Count bytes (repeated only when a signal interrupted it); the
  // number of bytes read, 0 at the end, -1 with Err set on failure.
  std::int64_t Read(void* Buffer, std::size_t Count, std::error_code& Err) const;
  // Reads until Count bytes are in or a read returns 0 (the end of the file): an ordinary file
  // fills it in one call, and a file that hands out less per read (FUSE, network file systems,
  // /proc) in several. The number read, -1 on failure.
  std::int64_t ReadFull(void* Buffer, std::size_t Count, std::error_code& Err) const;
  // One in-kernel copy (copy_file_range) of up to Count bytes from From's position to this
  // file's position, both moved on by what was copied (repeated only when a signal interrupted
  // it): the number of bytes copied, 0 at From's end or where the file system copies nothing,
  // -1 with Err set when the system refuses or fails. Nothing passes through the program's
  // memory. Where the system has no such call (Windows) it always fails with
  // std::errc::operation_not_supported; the caller then copies with Read and WriteAll.
  std::int64_t CopyFrom(const TFileHandle& From, std::size_t Count, std::error_code& Err) const;
  // Writes all Count bytes: one write call, another only for what a short write left over
  // (which then reports why, for instance a full disk) or after an interrupting signal.
  bool WriteAll(const void* Buffer, std::size_t Count, std::error_code& Err) const;
  // Makes what was written durable on the disk.
  bool Sync(std::error_code& Err) const;
  // Closes the file; false with Err set when the system reports an error (data may be lost).
  bool Close(std::error_code& Err);

private:
  friend bool FileRenameAt(const TFileHandle& Folder, const std::string& From,
                           const std::string& To, std::error_code& Err);
  friend bool FileUnlinkAt(const TFileHandle& Folder, const std::string& Name,
                           std::error_code& Err);

  // Closes Handle, reporting nothing: for the destructor and a move over an open file.
  static void CloseQuietly(TOsHandle Handle);

  TOsHandle Handle_ = NoHandle;
  // A folder opened by OpenFolder on a system whose calls take names only as paths (Windows):
  // its full path, which the *At calls put before a name. Empty otherwise.
  std::string FolderPath_;
  // A temporary that the system removes when it is closed (CreateTemp on Windows).
  bool RemoveOnClose_ = false;
};

// rename and unlink of names in an open folder (TFileHandle::OpenFolder).
bool FileRenameAt(const TFileHandle& Folder, const std::string& From, const std::string& To,
                  std::error_code& Err);
bool FileUnlinkAt(const TFileHandle& Folder, const std::string& Name, std::error_code& Err);
// The bytes that an unprivileged user may still write on the file system that holds Folder;
// false with Err set when the system cannot say. A helper program that writes its files
// itself (convbin) reports no failed write, so a file it left short is explained by this.
bool FolderFreeBytes(const std::string& Folder, std::int64_t& Free, std::error_code& Err);
// True when the process runs as root, the one user that may give a file to another owner.
bool RunsAsRoot();

// Why the folder Folder (a full path, or one relative to the current folder) cannot be made: the
// error of the first folder along it that is missing and cannot be created, "not a directory"
// when a part of it is a file, an empty code when no reason can be found.
std::error_code FolderCreateError(const std::string& Folder);
