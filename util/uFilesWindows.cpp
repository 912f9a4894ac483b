// The file layer over the Windows calls, in their UTF-16 forms. Errors are the system's own
// numbers (GetLastError) in std::system_category, which the standard library compares with the
// portable conditions.

#include "uFileTime.h"
#include "uFiles.h"
#include "uUtility.h"
#include "uWidePath.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

#include <windows.h>

#include <aclapi.h>

namespace {

// The error of the system call that just failed.
std::error_code LastError() {
  return {static_cast<int>(::GetLastError()), std::system_category()};
}

// A name that cannot be UTF-16 (bytes that are not UTF-8) names no file.
std::error_code NotUtf8() {
  return {ERROR_NO_UNICODE_TRANSLATION, std::system_category()};
}

HANDLE Native(TOsHandle Handle) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is the system's own value.
  return reinterpret_cast<HANDLE>(Handle);
}

HANDLE Native(const TFileHandle& File) {
  return Native(File.Handle());
}

TOsHandle FromNative(HANDLE H) {
  return reinterpret_cast<TOsHandle>(H);
}

// A file opened with the given access, sharing, creation and flags; false with Err set.
bool OpenNative(const std::string& Path, DWORD Access, DWORD Share, DWORD Creation, DWORD Flags,
                HANDLE& H, std::error_code& Err) {
  std::wstring W;
  if (!uwide::SystemPath(Path, W)) {
    Err = NotUtf8();
    return false;
  }
  H = ::CreateFileW(W.c_str(), Access, Share, nullptr, Creation, Flags, nullptr);
  if (H == INVALID_HANDLE_VALUE) {
    Err = LastError();
    return false;
  }
  return true;
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// What the system says about an open handle. A handle that is no file on a disk (a pipe, a
// console, NUL) is reported as neither file nor folder.
bool InfoOfHandle(HANDLE H, bool FollowedLinks, TFileInfo& Info, std::error_code& Err) {
  Info = TFileInfo{};
  const DWORD Type = ::GetFileType(H);
  if (Type != FILE_TYPE_DISK) {
    if (Type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
      Err = LastError();
      return false;
    }
    return true;
  }
  BY_HANDLE_FILE_INFORMATION Bh{};
  if (!::GetFileInformationByHandle(H, &Bh)) {
    Err = LastError();
    return false;
  }
  // Only links proper (symbolic links and junctions) count as links: other reparse points
  // (cloud placeholders, deduplicated files) are ordinary files to their user.
  bool IsLink = false;
  if (!FollowedLinks && (Bh.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO Tag{};
    IsLink = !::GetFileInformationByHandleEx(H, FileAttributeTagInfo, &Tag, sizeof Tag) ||
             Tag.ReparseTag == IO_REPARSE_TAG_SYMLINK ||
             Tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
  }
  Info.IsLink = IsLink;
  Info.IsDirectory = !IsLink && (Bh.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  Info.IsRegular = !IsLink && !Info.IsDirectory;
  // The volume's serial number and the file's index name one file, as device and inode do.
  Info.Device = Bh.dwVolumeSerialNumber;
  Info.Inode = (static_cast<std::uint64_t>(Bh.nFileIndexHigh) << 32) | Bh.nFileIndexLow;
  Info.Size = static_cast<std::int64_t>((static_cast<std::uint64_t>(Bh.nFileSizeHigh) << 32) |
                                        Bh.nFileSizeLow);
  // The read-only attribute is the one permission a file carries of itself.
  Info.Mode = (Bh.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
  if (Info.IsDirectory)
    Info.Mode |= 0111;
  Info.LastWriteSeconds = ufiletime::UnixSecondsOf(Bh.ftLastWriteTime);
  Info.Attributes = Bh.dwFileAttributes;
  return true;
}

// What the system says about the file at Path, opened for nothing but its attributes, sharing
// everything, so that no other program's open is disturbed.
bool InfoOfPath(const std::string& Path, bool FollowLinks, TFileInfo& Info, std::error_code& Err) {
  HANDLE H = INVALID_HANDLE_VALUE;
  const DWORD Flags = FILE_FLAG_BACKUP_SEMANTICS | (FollowLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  if (!OpenNative(Path, FILE_READ_ATTRIBUTES, ShareAll, OPEN_EXISTING, Flags, H, Err))
    return false;
  const bool Ok = InfoOfHandle(H, FollowLinks, Info, Err);
  ::CloseHandle(H);
  return Ok;
}

// Six characters for a temporary name. They only need to differ between tries and between
// programs writing into the same folder; the system's random source is the first choice.
std::string RandomSuffix() {
  static constexpr char Alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<std::uint64_t> Counter{0};
  LARGE_INTEGER Now{};
  ::QueryPerformanceCounter(&Now);
  std::uint64_t X = static_cast<std::uint64_t>(Now.QuadPart) ^
                    (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                    (Counter.fetch_add(1) * 0x9E3779B97F4A7C15ULL);
  std::string S;
  // Lower case only: names differ on Windows only where their letters differ in more than case.
  for (int I = 0; I < 6; ++I) {
    X ^= X >> 29;
    X *= 0xBF58476D1CE4E5B9ULL;
    X ^= X >> 32;
    S += Alphabet[(X >> 40) % (sizeof Alphabet - 1)];
  }
  return S;
}

// A name in an open folder as a path.
std::string PathIn(const std::string& Folder, const std::string& Name) {
  return Folder + Name;
}

} // namespace

namespace {

// ERROR_DIRECTORY_NOT_SUPPORTED, which the mingw-w64 headers do not name.
constexpr DWORD DirectoryNotSupported = 336;

// The system's own number for a portable condition the program finds itself (a folder where a
// file is to be written, a file too large), so that its reason reads as the system's other
// reasons do, in the user's language; 0 for one without.
DWORD SystemCodeOf(std::errc E) {
  switch (E) {
  case std::errc::is_a_directory:
    return DirectoryNotSupported;
  case std::errc::no_such_file_or_directory:
    return ERROR_FILE_NOT_FOUND;
  case std::errc::permission_denied:
    return ERROR_ACCESS_DENIED;
  case std::errc::file_exists:
    return ERROR_FILE_EXISTS;
  case std::errc::no_space_on_device:
    return ERROR_DISK_FULL;
  case std::errc::file_too_large:
    return ERROR_FILE_TOO_LARGE;
  case std::errc::invalid_argument:
    return ERROR_INVALID_PARAMETER;
  case std::errc::io_error:
    return ERROR_IO_DEVICE;
  case std::errc::operation_not_supported:
    return ERROR_NOT_SUPPORTED;
  default:
    return 0;
  }
}

// The system's text for Code (FormatMessageW, in the user's language); empty when it has none.
std::string SystemText(DWORD Code) {
  wchar_t* Text = nullptr;
  const DWORD N = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, Code, 0, reinterpret_cast<LPWSTR>(&Text), 0, nullptr);
  if (N == 0 || !Text)
    return {};
  std::string S = uwide::WideToUtf8(std::wstring_view(Text, N));
  ::LocalFree(Text);
  // The system's texts are sentences ending in ".\r\n"; the reason stands at the end of a
  // status text of the program's own, as strerror's does, so it ends without either.
  while (!S.empty() && (S.back() == '\n' || S.back() == '\r' || S.back() == ' '))
    S.pop_back();
  if (!S.empty() && S.back() == '.')
    S.pop_back();
  return S;
}

} // namespace

std::string SysErrorText(const std::error_code& Err) {
  if (Err.category() == std::system_category()) {
    const std::string S = SystemText(static_cast<DWORD>(Err.value()));
    return S.empty() ? "Unknown error " + std::to_string(Err.value()) : S;
  }
  if (Err.category() == std::generic_category()) {
    const auto E = static_cast<std::errc>(Err.value());
    if (const DWORD Code = SystemCodeOf(E))
      if (std::string S = SystemText(Code); !S.empty())
        return S;
    // A system without a text for a folder where a file was to be: what opening a folder as a
    // file gives there.
    if (E == std::errc::is_a_directory)
      if (std::string S = SystemText(ERROR_ACCESS_DENIED); !S.empty())
        return S;
  }
  return Err.message();
}

std::error_code SysError(std::errc E) {
  // The system's own number for the condition, where it has one that compares equal to it;
  // the portable condition itself otherwise.
  static constexpr DWORD Candidates[] = {ERROR_FILE_NOT_FOUND,    ERROR_ACCESS_DENIED,
                                         ERROR_FILE_EXISTS,       ERROR_ALREADY_EXISTS,
                                         ERROR_DISK_FULL,         ERROR_HANDLE_DISK_FULL,
                                         ERROR_DIRECTORY,         ERROR_FILENAME_EXCED_RANGE,
                                         ERROR_NOT_SUPPORTED,     ERROR_INVALID_PARAMETER,
                                         ERROR_NOT_ENOUGH_MEMORY, ERROR_BUSY,
                                         ERROR_DIR_NOT_EMPTY,     ERROR_WRITE_PROTECT,
                                         ERROR_SHARING_VIOLATION};
  for (const DWORD W : Candidates) {
    const std::error_code Code(static_cast<int>(W), std::system_category());
    if (Code == E)
      return Code;
  }
  return std::make_error_code(E);
}

bool FileStatPath(const std::string& Path, bool FollowLinks, TFileInfo& Info,
                  std::error_code& Err) {
  return InfoOfPath(Path, FollowLinks, Info, Err);
}

void TFileHandle::CloseQuietly(TOsHandle Handle) {
  ::CloseHandle(Native(Handle));
}

bool TFileHandle::OpenRead(const std::string& Path, std::error_code& Err) {
  // Others may go on reading and writing the file meanwhile, and rename or delete it, as on
  // other systems; a read-only file opens.
  HANDLE H = INVALID_HANDLE_VALUE;
  if (!OpenNative(Path, GENERIC_READ, ShareAll, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, H, Err))
    return false;
  *this = TFileHandle(FromNative(H));
  return true;
}

bool TFileHandle::OpenWrite(const std::string& Path, std::error_code& Err) {
  HANDLE H = INVALID_HANDLE_VALUE;
  if (!OpenNative(Path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, H, Err))
    return false;
  *this = TFileHandle(FromNative(H));
  return true;
}

bool TFileHandle::OpenFolder(const std::string& Path, std::error_code& Err) {
  std::wstring W;
  if (!uwide::Utf8ToWide(Path.empty() ? std::string(".") : Path, W)) {
    Err = NotUtf8();
    return false;
  }
  const std::wstring Full = uwide::FullWidePath(W);
  if (Full.empty()) {
    Err = LastError();
    return false;
  }
  std::string FullUtf8 = uwide::WideToUtf8(Full);
  if (FullUtf8.back() != '\\')
    FullUtf8 += '\\';
  // Held without FILE_SHARE_DELETE: while it is open nobody can rename or remove the folder, so
  // its path goes on naming the folder that was opened, which is what the *At calls rely on.
  HANDLE H = INVALID_HANDLE_VALUE;
  if (!OpenNative(FullUtf8, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, H,
                  Err))
    return false;
  TFileHandle Opened(FromNative(H));
  TFileInfo Info;
  if (!InfoOfHandle(H, true, Info, Err))
    return false;
  if (!Info.IsDirectory) {
    Err = {ERROR_DIRECTORY, std::system_category()};
    return false;
  }
  Opened.FolderPath_ = std::move(FullUtf8);
  *this = std::move(Opened);
  return true;
}

bool TFileHandle::StatAt(const std::string& Name, TFileInfo& Info, std::error_code& Err) const {
  return InfoOfPath(PathIn(FolderPath_, Name), false, Info, Err);
}

bool TFileHandle::MayWriteAt(const std::string& Name, std::error_code& Err) const {
  const std::string Path = PathIn(FolderPath_, Name);
  std::wstring W;
  if (!uwide::SystemPath(Path, W)) {
    Err = NotUtf8();
    return false;
  }
  // The read-only attribute refuses every writer, whatever the file's access list says.
  const DWORD Attributes = ::GetFileAttributesW(W.c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) {
    Err = LastError();
    return false;
  }
  if ((Attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    Err = {ERROR_ACCESS_DENIED, std::system_category()};
    return false;
  }
  // The access list decides the rest: asked by opening for writing, which changes nothing.
  HANDLE H = INVALID_HANDLE_VALUE;
  if (!OpenNative(Path, FILE_WRITE_DATA, ShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, H,
                  Err))
    return false;
  ::CloseHandle(H);
  return true;
}

bool TFileHandle::CreateUnnamed(const TFileHandle& /*Folder*/, std::error_code& Err) {
  // Windows makes no file without a name; the temporary name stands in (CreateTemp).
  Err = std::make_error_code(std::errc::operation_not_supported);
  return false;
}

bool TFileHandle::CreateTemp(const TFileHandle& Folder, std::string& TempName,
                             std::error_code& Err) {
  // Opened with the right to delete it (which the move into place needs as well) and to give it
  // an access list (CopyAccessListAt): the owner of a new file has both. Should the folder's
  // access list refuse them all the same, the file is made with the right to write only, as
  // before, and is then not removed by the system.
  static constexpr DWORD Rights[] = {GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                                     GENERIC_WRITE | DELETE, GENERIC_WRITE};
  std::size_t Right = 0;
  // CREATE_NEW: never reuse a name someone else has; the few retries only matter on a clash.
  for (int Try = 0; Try < 100; ++Try) {
    const std::string Name = ".tovrast-" + RandomSuffix() + ".part";
    HANDLE H = INVALID_HANDLE_VALUE;
    if (OpenNative(PathIn(Folder.FolderPath_, Name), Rights[Right], FILE_SHARE_READ, CREATE_NEW,
                   FILE_ATTRIBUTE_NORMAL, H, Err)) {
      *this = TFileHandle(FromNative(H));
      TempName = Name;
      // Marked for deletion at once: should the program end before the capture is complete,
      // even by TerminateProcess ("End task", taskkill /F), the system removes the file when it
      // closes the program's handles. KeepOnClose clears the mark just before the move into
      // place. A file system that cannot mark it keeps the file, which the caller then removes
      // on every way out it still takes.
      if ((Rights[Right] & DELETE) != 0) {
        FILE_DISPOSITION_INFO Disposition{};
        Disposition.DeleteFile = TRUE;
        RemoveOnClose_ = ::SetFileInformationByHandle(H, FileDispositionInfo, &Disposition,
                                                      sizeof Disposition) != FALSE;
      }
      return true;
    }
    if (Err == std::errc::permission_denied && Right + 1 < std::size(Rights)) {
      ++Right;
      continue;
    }
    if (Err != std::errc::file_exists)
      return false;
  }
  return false;
}

bool TFileHandle::KeepOnClose(std::error_code& Err) {
  if (!RemoveOnClose_)
    return true;
  FILE_DISPOSITION_INFO Disposition{};
  Disposition.DeleteFile = FALSE;
  if (!::SetFileInformationByHandle(Native(*this), FileDispositionInfo, &Disposition,
                                    sizeof Disposition)) {
    Err = LastError();
    return false;
  }
  RemoveOnClose_ = false;
  return true;
}

bool TFileHandle::LinkInto(const TFileHandle& /*Folder*/, const std::string& /*Name*/,
                           std::error_code& Err) const {
  // Only a file without a name is linked in, and Windows makes none.
  Err = std::make_error_code(std::errc::operation_not_supported);
  return false;
}

bool TFileHandle::LinkIntoTemp(const TFileHandle& /*Folder*/, std::string& /*TempName*/,
                               std::error_code& Err) const {
  Err = std::make_error_code(std::errc::operation_not_supported);
  return false;
}

bool TFileHandle::Duplicate(TFileHandle& Copy, std::error_code& Err) const {
  HANDLE H = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), Native(*this), ::GetCurrentProcess(), &H, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
    Err = LastError();
    return false;
  }
  Copy = TFileHandle(FromNative(H));
  Copy.FolderPath_ = FolderPath_;
  return true;
}

bool TFileHandle::CopyOwnerAndMode(const TFileInfo& Like, bool /*WithOwner*/,
                                   std::error_code& Err) const {
  // A file's permissions on Windows are its access list (CopyAccessListAt); the one mode bit it
  // has of itself, read-only, is never on a capture that may be replaced. What it keeps here
  // are the attributes that say how it is shown and indexed. The archive attribute says that
  // the file changed since the last backup, as it now has: it is set, as on any file written.
  constexpr DWORD Kept =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  const DWORD Attributes = (Like.Attributes & Kept) | FILE_ATTRIBUTE_ARCHIVE;
  // Times of 0 leave them as they are.
  FILE_BASIC_INFO Change{};
  Change.FileAttributes = Attributes;
  if (!::SetFileInformationByHandle(Native(*this), FileBasicInfo, &Change, sizeof Change)) {
    Err = LastError();
    return false;
  }
  return true;
}

bool TFileHandle::CopyAccessListAt(const TFileHandle& Folder, const std::string& Name) const {
  // Read from the old file through a handle that asks for nothing but its security, and that
  // lets every other program go on with the file.
  HANDLE Old = INVALID_HANDLE_VALUE;
  std::error_code Err;
  if (!OpenNative(PathIn(Folder.FolderPath_, Name), READ_CONTROL, ShareAll, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, Old, Err))
    return false;
  PACL Dacl = nullptr;
  PSECURITY_DESCRIPTOR Descriptor = nullptr;
  const DWORD Read = ::GetSecurityInfo(Old, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, &Dacl, nullptr, &Descriptor);
  ::CloseHandle(Old);
  if (Read != ERROR_SUCCESS)
    return false;
  bool Copied = false;
  SECURITY_DESCRIPTOR_CONTROL Control = 0;
  DWORD Revision = 0;
  // A file without an access list (a volume without security, FAT) has none to give, and a
  // null one would let everybody do everything: the new file keeps the folder's.
  if (Dacl && ::GetSecurityDescriptorControl(Descriptor, &Control, &Revision)) {
    // Protected, the list is the file's alone; otherwise the folder's inheritable entries are
    // part of it, as they are of the new file beside it. A list of nothing but those (the usual
    // case) is the new file's already and is left as it is.
    const bool Protected = (Control & SE_DACL_PROTECTED) != 0;
    bool OwnEntries = Protected;
    for (DWORD I = 0; !OwnEntries && I < Dacl->AceCount; ++I) {
      void* Ace = nullptr;
      OwnEntries = !::GetAce(Dacl, I, &Ace) ||
                   (static_cast<const ACE_HEADER*>(Ace)->AceFlags & INHERITED_ACE) == 0;
    }
    if (!OwnEntries) {
      ::LocalFree(Descriptor);
      return true;
    }
    const SECURITY_INFORMATION What =
        DACL_SECURITY_INFORMATION |
        (Protected ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
    Copied = ::SetSecurityInfo(Native(*this), SE_FILE_OBJECT, What, nullptr, nullptr, Dacl,
                               nullptr) == ERROR_SUCCESS;
  }
  ::LocalFree(Descriptor);
  return Copied;
}

bool TFileHandle::SetLastWriteTime(std::int64_t Seconds, std::error_code& Err) const {
  const FILETIME Ft = ufiletime::FileTimeOf(Seconds);
  if (!::SetFileTime(Native(*this), nullptr, nullptr, &Ft)) {
    Err = LastError();
    return false;
  }
  return true;
}

bool TFileHandle::Stat(TFileInfo& Info, std::error_code& Err) const {
  return InfoOfHandle(Native(*this), true, Info, Err);
}

std::int64_t TFileHandle::Read(void* Buffer, std::size_t Count, std::error_code& Err) const {
  // One call reads at most what a DWORD counts; callers ask for far less.
  const DWORD Want = Count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(Count);
  DWORD Got = 0;
  if (!::ReadFile(Native(*this), Buffer, Want, &Got, nullptr)) {
    const DWORD E = ::GetLastError();
    // The end of a pipe whose writer has gone, or of a file read past its end.
    if (E == ERROR_BROKEN_PIPE || E == ERROR_HANDLE_EOF)
      return 0;
    Err = {static_cast<int>(E), std::system_category()};
    return -1;
  }
  return Got;
}

// Windows copies only through ReadFile and WriteFile here: CopyFileEx copies whole files, and
// the converter needs the blocks' progress.
std::int64_t TFileHandle::CopyFrom(const TFileHandle& /*From*/, std::size_t /*Count*/,
                                   std::error_code& Err) const {
  Err = SysError(std::errc::operation_not_supported);
  return -1;
}

bool TFileHandle::WriteAll(const void* Buffer, std::size_t Count, std::error_code& Err) const {
  const auto* P = static_cast<const unsigned char*>(Buffer);
  while (Count > 0) {
    const DWORD Want = Count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(Count);
    DWORD Put = 0;
    if (!::WriteFile(Native(*this), P, Want, &Put, nullptr)) {
      Err = LastError();
      return false;
    }
    if (Put == 0) {
      // A file that takes nothing has run out of room.
      Err = SysError(std::errc::no_space_on_device);
      return false;
    }
    P += Put;
    Count -= Put;
  }
  return true;
}

bool TFileHandle::Sync(std::error_code& Err) const {
  if (!::FlushFileBuffers(Native(*this))) {
    Err = LastError();
    return false;
  }
  return true;
}

bool TFileHandle::Close(std::error_code& Err) {
  if (!IsOpen())
    return true;
  const HANDLE H = Native(*this);
  Handle_ = NoHandle;
  FolderPath_.clear();
  RemoveOnClose_ = false;
  if (!::CloseHandle(H)) {
    Err = LastError();
    return false;
  }
  return true;
}

bool FileRenameAt(const TFileHandle& Folder, const std::string& From, const std::string& To,
                  std::error_code& Err) {
  // Through the full paths: an open folder handle keeps its path (OpenFolder). A rename within
  // one folder replaces an existing To in one step, so no reader ever sees a part of the new
  // file under its name, and WRITE_THROUGH returns only once the rename is on the disk.
  std::wstring WFrom;
  std::wstring WTo;
  if (!uwide::SystemPath(PathIn(Folder.FolderPath_, From), WFrom) ||
      !uwide::SystemPath(PathIn(Folder.FolderPath_, To), WTo)) {
    Err = NotUtf8();
    return false;
  }
  if (!::MoveFileExW(WFrom.c_str(), WTo.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    Err = LastError();
    return false;
  }
  return true;
}

bool FileUnlinkAt(const TFileHandle& Folder, const std::string& Name, std::error_code& Err) {
  std::wstring W;
  if (!uwide::SystemPath(PathIn(Folder.FolderPath_, Name), W)) {
    Err = NotUtf8();
    return false;
  }
  if (!::DeleteFileW(W.c_str())) {
    Err = LastError();
    return false;
  }
  return true;
}

bool FolderFreeBytes(const std::string& Folder, std::int64_t& Free, std::error_code& Err) {
  std::wstring Wide;
  if (!uwide::Utf8ToWide(Folder.empty() ? std::string(".") : Folder, Wide)) {
    Err = SysError(std::errc::invalid_argument);
    return false;
  }
  ULARGE_INTEGER Available{};
  if (!::GetDiskFreeSpaceExW(Wide.c_str(), &Available, nullptr, nullptr)) {
    Err = LastError();
    return false;
  }
  Free = static_cast<std::int64_t>(Available.QuadPart);
  return true;
}

bool RunsAsRoot() {
  // No user on Windows gives files to other owners by a plain change of owner.
  return false;
}

std::error_code FolderCreateError(const std::string& Folder) {
  // Walk down from the root (a drive, "\\server\share" or the current folder): the first part
  // that is missing is the one that could not be made; trying to make it again gives the
  // reason.
  std::wstring W;
  if (!uwide::Utf8ToWide(Folder, W))
    return NotUtf8();
  std::wstring Full = uwide::FullWidePath(W);
  if (Full.empty())
    return LastError();
  std::size_t Pos = 0;
  if (Full.rfind(L"\\\\", 0) == 0) {
    // Past the server and the share, which are no folders to make.
    Pos = Full.find(L'\\', 2);
    Pos = Pos == std::wstring::npos ? Full.size() : Full.find(L'\\', Pos + 1);
    if (Pos == std::wstring::npos)
      Pos = Full.size();
  } else if (Full.size() >= 2 && Full[1] == L':') {
    Pos = 2;
  }
  while (Pos < Full.size()) {
    std::size_t Next = Full.find(L'\\', Pos + 1);
    if (Next == std::wstring::npos)
      Next = Full.size();
    const std::wstring Part = Full.substr(0, Next);
    Pos = Next;
    if (Part.empty() || Part.back() == L'\\' || Part.back() == L':')
      continue;
    std::wstring Sys;
    if (!uwide::SystemPath(uwide::WideToUtf8(Part), Sys))
      return NotUtf8();
    const DWORD Attributes = ::GetFileAttributesW(Sys.c_str());
    if (Attributes != INVALID_FILE_ATTRIBUTES) {
      if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return {ERROR_DIRECTORY, std::system_category()};
      continue;
    }
    const DWORD Missing = ::GetLastError();
    if (Missing != ERROR_FILE_NOT_FOUND && Missing != ERROR_PATH_NOT_FOUND)
      return {static_cast<int>(Missing), std::system_category()};
    if (!::CreateDirectoryW(Sys.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
      return LastError();
    // It could be made after all (someone else's change in between); go on with the rest.
  }
  return {};
}

bool ListFolder(const std::string& Folder, std::vector<TFolderEntry>& Entries,
                std::error_code& Err) {
  Entries.clear();
  std::wstring Pattern;
  // "C:" is drive C's current folder and "dir/" ends in a separator already: neither gets a '\'.
  const std::string Base = Folder.empty() ? std::string(".") : Folder;
  const bool Ends = FolderDelims.find(Base.back()) != std::string_view::npos;
  if (!uwide::SystemPath(Ends ? Base + "*" : Base + "\\*", Pattern)) {
    Err = SysError(std::errc::invalid_argument);
    return false;
  }
  WIN32_FIND_DATAW Data{};
  HANDLE Find = ::FindFirstFileExW(Pattern.c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (Find == INVALID_HANDLE_VALUE) {
    // A folder with nothing in it still lists "." on the systems that keep it; one that does
    // not (a drive's root) answers that nothing was found.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND)
      return true;
    Err = LastError();
    return false;
  }
  do {
    const std::wstring_view Name = Data.cFileName;
    if (Name == L"." || Name == L"..")
      continue;
    TFolderEntry E;
    E.Name = uwide::WideToUtf8(Name);
    const bool IsFolder = (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool Reparse = (Data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // A file that is a reparse point (a symbolic link to a file, a cloud placeholder) opens as
    // the file it stands for; only folders that lead elsewhere count as links.
    E.IsDirectory = IsFolder && !Reparse;
    E.IsLink = IsFolder && Reparse;
    Entries.push_back(std::move(E));
  } while (::FindNextFileW(Find, &Data));
  const DWORD Last = ::GetLastError();
  ::FindClose(Find);
  if (Last != ERROR_NO_MORE_FILES) {
    Err = {static_cast<int>(Last), std::system_category()};
    return false;
  }
  return true;
}
