// The parts of the file layer that are the same on every system: they work through the
// platform file's calls only.

#include "uFiles.h"

bool SameFile(const TFileInfo& A, const TFileInfo& B) {
  return A.Device == B.Device && A.Inode == B.Inode;
}

TFileHandle::~TFileHandle() {
  if (IsOpen())
    CloseQuietly(Handle_);
}

TFileHandle& TFileHandle::operator=(TFileHandle&& Other) noexcept {
  if (this != &Other) {
    if (IsOpen())
      CloseQuietly(Handle_);
    Handle_ = Other.Handle_;
    Other.Handle_ = NoHandle;
    FolderPath_ = std::move(Other.FolderPath_);
    RemoveOnClose_ = Other.RemoveOnClose_;
    Other.RemoveOnClose_ = false;
  }
  return *this;
}

std::int64_t TFileHandle::ReadFull(void* Buffer, std::size_t Count, std::error_code& Err) const {
  auto* P = static_cast<unsigned char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    const std::int64_t N = Read(P + Done, Count - Done, Err);
    if (N < 0)
      return -1;
    if (N == 0)
      break;
    Done += static_cast<std::size_t>(N);
  }
  return static_cast<std::int64_t>(Done);
}
