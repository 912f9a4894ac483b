// The file layer on Windows. Skeleton: to be completed.

#include "uFiles.h"

namespace {

std::error_code NotYet() {
  return std::make_error_code(std::errc::function_not_supported);
}

} // namespace

std::string SysErrorText(const std::error_code& Err) {
  return Err.message();
}

std::error_code SysError(std::errc E) {
  return std::make_error_code(E);
}

bool SameFile(const TFileInfo& A, const TFileInfo& B) {
  return A.Device == B.Device && A.Inode == B.Inode;
}

bool FileStatPath(const std::string& /*Path*/, bool /*FollowLinks*/, TFileInfo& /*Info*/,
                  std::error_code& Err) {
  Err = NotYet();
  return false;
}

TFileHandle::~TFileHandle() = default;

TFileHandle& TFileHandle::operator=(TFileHandle&& Other) noexcept {
  if (this != &Other) {
    Handle_ = Other.Handle_;
    Other.Handle_ = NoHandle;
  }
  return *this;
}

bool TFileHandle::OpenRead(const std::string& /*Path*/, std::error_code& Err) {
  Err = NotYet();
  return false;
}
bool TFileHandle::OpenWrite(const std::string& /*Path*/, std::error_code& Err) {
  Err = NotYet();
  return false;
}
bool TFileHandle::OpenFolder(const std::string& /*Path*/, std::error_code& Err) {
  Err = NotYet();
  return false;
}
bool TFileHandle::StatAt(const std::string& /*Name*/, TFileInfo& /*Info*/,
                         std::error_code& Err) const {
  Err = NotYet();
  return false;
}
bool TFileHandle::MayWriteAt(const std::string& /*Name*/, std::error_code& Err) const {
  Err = NotYet();
  return false;
}
bool TFileHandle::CreateUnnamed(const TFileHandle& /*Folder*/, std::error_code& Err) {
  Err = std::make_error_code(std::errc::operation_not_supported);
  return false;
}
bool TFileHandle::CreateTemp(const TFileHandle& /*Folder*/, std::string& /*TempName*/,
                             std::error_code& Err) {
  Err = NotYet();
  return false;
}
bool TFileHandle::LinkInto(const TFileHandle& /*Folder*/, const std::string& /*Name*/,
                           std::error_code& Err) const {
  Err = NotYet();
  return false;
}
bool TFileHandle::LinkIntoTemp(const TFileHandle& /*Folder*/, std::string& /*TempName*/,
                               std::error_code& Err) const {
  Err = NotYet();
  return false;
}
bool TFileHandle::Duplicate(TFileHandle& /*Copy*/, std::error_code& Err) const {
  Err = NotYet();
  return false;
}
bool TFileHandle::CopyOwnerAndMode(const TFileInfo& /*Like*/, bool /*WithOwner*/,
                                   std::error_code& Err) const {
  Err = NotYet();
  return false;
}
bool TFileHandle::SetLastWriteTime(std::int64_t /*Seconds*/, std::error_code& Err) const {
  Err = NotYet();
  return false;
}
bool TFileHandle::Stat(TFileInfo& /*Info*/, std::error_code& Err) const {
  Err = NotYet();
  return false;
}
std::int64_t TFileHandle::Read(void* /*Buffer*/, std::size_t /*Count*/,
                               std::error_code& Err) const {
  Err = NotYet();
  return -1;
}
std::int64_t TFileHandle::ReadFull(void* /*Buffer*/, std::size_t /*Count*/,
                                   std::error_code& Err) const {
  Err = NotYet();
  return -1;
}
bool TFileHandle::WriteAll(const void* /*Buffer*/, std::size_t /*Count*/,
                           std::error_code& Err) const {
  Err = NotYet();
  return false;
}
bool TFileHandle::Sync(std::error_code& Err) const {
  Err = NotYet();
  return false;
}
bool TFileHandle::Close(std::error_code& Err) {
  Err.clear();
  Handle_ = NoHandle;
  return true;
}

bool FileRenameAt(const TFileHandle& /*Folder*/, const std::string& /*From*/,
                  const std::string& /*To*/, std::error_code& Err) {
  Err = NotYet();
  return false;
}
bool FileUnlinkAt(const TFileHandle& /*Folder*/, const std::string& /*Name*/,
                  std::error_code& Err) {
  Err = NotYet();
  return false;
}
bool RunsAsRoot() {
  return false;
}
std::error_code FolderCreateError(const std::string& /*Folder*/) {
  return {};
}
