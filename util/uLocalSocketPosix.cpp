/*
 * Lets one process per user listen on a Unix domain socket, and lets later ones connect to it and
 * exchange byte streams under a deadline. A listener first takes a file lock, then clears a
 * leftover socket, binds and listens; a client checks the path, connects, then asks the kernel who
 * is at the other end. Both sides work on non-blocking descriptors, so sends and receives run
 * until they would block and only then wait in poll. Failures come back as error codes, either
 * errno values or the refusals of this code's own category.
 */
#include "uLocalSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// The switch has no default, so a compiler can warn about an enumerator without a text; a number
// outside the enum falls through to "refused".
class TRefusalCategory : public std::error_category {
public:
  const char* name() const noexcept override { return "local socket"; }
  std::string message(int Value) const override {
    switch (static_cast<TLocalSocketRefusal>(Value)) {
    case TLocalSocketRefusal::OtherOwner:
      return "it belongs to another user";
    case TLocalSocketRefusal::OpenToOthers:
      return "other users may use it";
    case TLocalSocketRefusal::NotAFolder:
      return "it is not a folder";
    case TLocalSocketRefusal::NotASocket:
      return "it is not a socket";
    case TLocalSocketRefusal::OtherPeer:
      return "the process at the other end is another user's";
    case TLocalSocketRefusal::NoRuntimeFolder:
      return "there is no folder for the user's sockets";
    }
    return "refused";
  }
};

// Reads errno, so it has to run before any cleanup call that could overwrite it.
std::error_code LastError() {
  return {errno, std::system_category()};
}

// The socket address of Path; false when the path is too long for one.
bool Address(const std::string& Path, sockaddr_un& To) {
  // Zeroing first supplies the NUL after the copied path. The size test keeps room for it: with
  // the 108 bytes Linux gives sun_path, 107 characters fit and 108 do not.
  To = {};
  To.sun_family = AF_UNIX;
  if (Path.empty() || Path.size() >= sizeof(To.sun_path))
    return false;
  std::memcpy(To.sun_path, Path.data(), Path.size());
  return true;
}

// The user id of the process at the other end of Socket.
std::error_code PeerIsUser(int Socket) {
  // The kernel recorded these credentials when the peer connected or began to listen, so the peer
  // cannot state them itself.
  ucred Peer{};
  socklen_t Size = sizeof(Peer);
  if (::getsockopt(Socket, SOL_SOCKET, SO_PEERCRED, &Peer, &Size) != 0)
    return LastError();
  if (Peer.uid != ::geteuid())
    return TLocalSocketRefusal::OtherPeer;
  return {};
}

using TDeadline = std::chrono::steady_clock::time_point;

TDeadline DeadlineIn(int Ms) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
}

// Waits for Events on Handle until Deadline: ETIMEDOUT when it passes first.
std::error_code WaitFor(int Handle, short Events, TDeadline Deadline) {
  // The time left is worked out anew on each pass, so a signal that interrupts poll does not
  // extend the deadline. An error or hang-up on the handle also counts as ready; the caller's next
  // send or recv then reports it.
  for (;;) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0)
      return std::make_error_code(std::errc::timed_out);
    pollfd Wait{Handle, Events, 0};
    const int Ready = ::poll(&Wait, 1, static_cast<int>(Left.count()));
    if (Ready > 0)
      return {};
    if (Ready < 0 && errno != EINTR)
      return LastError();
  }
}

// Resetting the handle to -1 makes a second call harmless; otherwise it could close an unrelated
// descriptor that was given the same number.
void CloseHandle(int& Handle) {
  if (Handle >= 0)
    ::close(Handle);
  Handle = -1;
}

} // namespace

std::error_code make_error_code(TLocalSocketRefusal Refusal) {
  // Error codes compare categories by address, so all refusals must share this one object.
  static const TRefusalCategory Category;
  return {static_cast<int>(Refusal), Category};
}

std::error_code CheckPrivateFolder(const std::string& Folder) {
  struct stat Info {};
  if (::lstat(Folder.c_str(), &Info) != 0)
    return LastError();
  if (!S_ISDIR(Info.st_mode))
    return TLocalSocketRefusal::NotAFolder;
  if (Info.st_uid != ::geteuid())
    return TLocalSocketRefusal::OtherOwner;
  // The mask is 0077: mode 0700 passes, while 0750 leaves 0050 and is refused.
  if ((Info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return TLocalSocketRefusal::OpenToOthers;
  return {};
}

std::error_code CheckUserSocket(const std::string& Path) {
  struct stat Info {};
  if (::lstat(Path.c_str(), &Info) != 0)
    return LastError();
  if (!S_ISSOCK(Info.st_mode))
    return TLocalSocketRefusal::NotASocket;
  if (Info.st_uid != ::geteuid())
    return TLocalSocketRefusal::OtherOwner;
  return {};
}

std::error_code UserRuntimeFolder(std::string& Folder) {
  const char* Runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string Path;
  if (Runtime && Runtime[0] == '/') {
    Path = Runtime;
  } else {
    const char* Temp = std::getenv("TMPDIR");
    // With user id 1000 and no usable TMPDIR this gives "/tmp/tovrast-1000".
    Path = std::string(Temp && Temp[0] == '/' ? Temp : "/tmp") + "/tovrast-" +
           std::to_string(::geteuid());
    // Made private at once; one that exists is checked below like any other.
    if (::mkdir(Path.c_str(), 0700) != 0 && errno != EEXIST) {
      Folder = Path;
      return LastError();
    }
  }
  Folder = Path;
  return CheckPrivateFolder(Path);
}

TLocalSocket::~TLocalSocket() {
  CloseHandle(Handle_);
}

TLocalSocket::TLocalSocket(TLocalSocket&& Other) noexcept : Handle_(Other.Handle_) {
  Other.Handle_ = -1;
}

TLocalSocket& TLocalSocket::operator=(TLocalSocket&& Other) noexcept {
  // Without this test, assigning an object to itself would close its own connection.
  if (this != &Other) {
    CloseHandle(Handle_);
    Handle_ = Other.Handle_;
    Other.Handle_ = -1;
  }
  return *this;
}

std::error_code TLocalSocket::WriteAll(std::string_view Bytes, int TimeoutMs) {
  const TDeadline Deadline = DeadlineIn(TimeoutMs);
  while (!Bytes.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error instead of a SIGPIPE that
    // would end the process. A send may take only part of Bytes, so the rest goes round again.
    const ssize_t Written = ::send(Handle_, Bytes.data(), Bytes.size(), MSG_NOSIGNAL);
    if (Written > 0) {
      Bytes.remove_prefix(static_cast<std::size_t>(Written));
      continue;
    }
    if (Written < 0 && errno != EAGAIN && errno != EINTR)
      return LastError();
    if (const std::error_code Error = WaitFor(Handle_, POLLOUT, Deadline))
      return Error;
  }
  return {};
}

// The peer's recv then returns 0, which is what ends its ReadAll; this end can still read the
// answer.
std::error_code TLocalSocket::EndWriting() {
  if (::shutdown(Handle_, SHUT_WR) != 0)
    return LastError();
  return {};
}

std::error_code TLocalSocket::ReadAll(std::size_t Limit, int TimeoutMs, std::string& Bytes) {
  const TDeadline Deadline = DeadlineIn(TimeoutMs);
  Bytes.clear();
  char Block[16384];
  while (Bytes.size() <= Limit) {
    const ssize_t Got = ::recv(Handle_, Block, sizeof(Block), 0);
    if (Got == 0)
      return {};
    if (Got > 0) {
      // With Limit 10000, a first block of 16384 bytes is cut to 10001, which ends the loop and
      // shows the caller that the limit was passed.
      Bytes.append(Block, std::min(static_cast<std::size_t>(Got), Limit + 1 - Bytes.size()));
      continue;
    }
    if (errno != EAGAIN && errno != EINTR)
      return LastError();
    if (const std::error_code Error = WaitFor(Handle_, POLLIN, Deadline))
      return Error;
  }
  return {};
}

std::error_code ConnectUserSocket(const std::string& Path, TLocalSocket& Socket) {
  sockaddr_un To{};
  if (!Address(Path, To))
    return std::make_error_code(std::errc::filename_too_long);
  if (const std::error_code Error = CheckUserSocket(Path))
    return Error;
  TLocalSocket Made(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!Made.Open())
    return LastError();
  if (::connect(Made.Handle(), reinterpret_cast<const sockaddr*>(&To), sizeof(To)) != 0)
    return LastError();
  // The path check came before the connect, and the socket there may have changed in between; this
  // looks at the process actually reached. Socket is assigned only after it passes, so a failure
  // leaves the caller's object untouched.
  if (const std::error_code Error = PeerIsUser(Made.Handle()))
    return Error;
  Socket = std::move(Made);
  return {};
}

TLocalSocketServer::~TLocalSocketServer() {
  // Still this process's socket: the lock kept everyone else from replacing it.
  if (Socket_ >= 0)
    ::unlink(Path_.c_str());
  CloseHandle(Socket_);
  // The lock goes last: released before the unlink, it would let another process bind at the path
  // and then lose its new socket. The lock file itself stays on disk.
  CloseHandle(Lock_);
}

std::error_code TLocalSocketServer::Listen(const std::string& Path) {
  if (Socket_ >= 0)
    return {};
  sockaddr_un At{};
  if (!Address(Path, At))
    return std::make_error_code(std::errc::filename_too_long);
  if (Lock_ < 0) {
    const std::string LockPath = Path + ".lock";
    // Close-on-exec matters for the lock too, since a program started from here would otherwise
    // inherit the descriptor and keep the lock held.
    Lock_ = ::open(LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (Lock_ < 0)
      return LastError();
    struct stat Info {};
    if (::fstat(Lock_, &Info) != 0 || Info.st_uid != ::geteuid() || !S_ISREG(Info.st_mode)) {
      CloseHandle(Lock_);
      return TLocalSocketRefusal::OtherOwner;
    }
  }
  if (::flock(Lock_, LOCK_EX | LOCK_NB) != 0) {
    const std::error_code Error =
        errno == EWOULDBLOCK ? std::make_error_code(std::errc::address_in_use) : LastError();
    CloseHandle(Lock_);
    return Error;
  }
  // Whoever held the lock before has ended: a socket left at Path is theirs, and nobody listens
  // on it. Anything else there is not this program's to remove.
  struct stat Old {};
  if (::lstat(Path.c_str(), &Old) == 0) {
    if (!S_ISSOCK(Old.st_mode)) {
      CloseHandle(Lock_);
      return TLocalSocketRefusal::NotASocket;
    }
    if (::unlink(Path.c_str()) != 0) {
      const std::error_code Error = LastError();
      CloseHandle(Lock_);
      return Error;
    }
  }
  int Socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  std::error_code Error;
  const bool Bound =
      Socket >= 0 && ::bind(Socket, reinterpret_cast<const sockaddr*>(&At), sizeof(At)) == 0;
  // The mode is set before listen, so no connection can be made while the socket still has its
  // default permissions. Bound records whether the entry at Path was created here and so may be
  // removed on failure.
  if (!Bound || ::chmod(Path.c_str(), 0600) != 0 || ::listen(Socket, 64) != 0) {
    Error = LastError();
    if (Bound)
      ::unlink(Path.c_str());
  }
  if (Error) {
    CloseHandle(Socket);
    CloseHandle(Lock_);
    return Error;
  }
  // Set only on full success, since the destructor unlinks Path_ whenever Socket_ is open.
  Path_ = Path;
  Socket_ = Socket;
  return {};
}

std::error_code TLocalSocketServer::Accept(TLocalSocket& Connection) {
  Connection = TLocalSocket();
  // Accepted sockets do not inherit the listener's non-blocking mode on Linux, so the flags are
  // given again; the read and write deadlines depend on it.
  TLocalSocket Accepted(::accept4(Socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
  if (!Accepted.Open())
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED
               ? std::error_code()
               : LastError();
  if (const std::error_code Error = PeerIsUser(Accepted.Handle()))
    return Error;
  Connection = std::move(Accepted);
  return {};
}
