#pragma once
// Local sockets of the user (Linux): the folder they live in, the checks that the socket, its
// folder and the process at the other end are the user's, the server that listens on one path
// per running process (a stale socket left by a process that was killed replaced), and the
// connection's bounded reads and writes. The window program hands files from a later start to
// its running window through them.

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

// Why a path or a peer is refused, beside the system's own errors.
enum class TLocalSocketRefusal {
  OtherOwner = 1,  // the file or folder belongs to another user
  OpenToOthers,    // the folder lets others in (group or other permission bits)
  NotAFolder,      // a folder was expected (a symbolic link is not followed)
  NotASocket,      // a socket was expected
  OtherPeer,       // the process at the other end runs as another user
  NoRuntimeFolder, // no folder could be made for the user's sockets
};
// NOLINTNEXTLINE(readability-identifier-naming): the name std::error_code looks for.
std::error_code make_error_code(TLocalSocketRefusal Refusal);
template <> struct std::is_error_code_enum<TLocalSocketRefusal> : std::true_type {};

// The folder for the user's sockets: $XDG_RUNTIME_DIR where it is set to a full path, else the
// folder "tovrast-UID" in $TMPDIR (or /tmp), made with mode 0700 when missing. Checked with
// CheckPrivateFolder. Folder is set to the folder tried, also when it is refused.
std::error_code UserRuntimeFolder(std::string& Folder);
// Refuses a folder that is not the user's own: not a folder (a link is not followed), another
// user's, or open to group or others.
std::error_code CheckPrivateFolder(const std::string& Folder);
// Refuses a path that is not a socket (a link is not followed) or is another user's.
std::error_code CheckUserSocket(const std::string& Path);

// One end of a connection, closed with the object.
class TLocalSocket {
public:
  TLocalSocket() = default;
  explicit TLocalSocket(int Handle) : Handle_(Handle) {}
  ~TLocalSocket();
  TLocalSocket(TLocalSocket&& Other) noexcept;
  TLocalSocket& operator=(TLocalSocket&& Other) noexcept;
  TLocalSocket(const TLocalSocket&) = delete;
  TLocalSocket& operator=(const TLocalSocket&) = delete;

  bool Open() const { return Handle_ >= 0; }
  int Handle() const { return Handle_; }
  // Writes all of Bytes within TimeoutMs.
  std::error_code WriteAll(std::string_view Bytes, int TimeoutMs);
  // Tells the other end that nothing more comes from this one.
  std::error_code EndWriting();
  // Reads until the other end stops writing, within TimeoutMs; at most Limit + 1 bytes, so that
  // the caller sees a longer stream as too long.
  std::error_code ReadAll(std::size_t Limit, int TimeoutMs, std::string& Bytes);

private:
  int Handle_ = -1;
};

// Connects to the socket at Path after checking that it is the user's (CheckUserSocket), and
// refuses the connection when the process that listens is another user's.
std::error_code ConnectUserSocket(const std::string& Path, TLocalSocket& Socket);

// The one listener at a path for the user. A lock file beside the socket (Path + ".lock") says
// which process listens: it is held while that process runs and let go by the system however it
// ends, so a socket left by a killed process is removed and replaced, and two starts at once
// never take each other's socket away.
class TLocalSocketServer {
public:
  TLocalSocketServer() = default;
  ~TLocalSocketServer();
  TLocalSocketServer(const TLocalSocketServer&) = delete;
  TLocalSocketServer& operator=(const TLocalSocketServer&) = delete;

  // Listens at Path (in a folder CheckPrivateFolder passes), without blocking; EADDRINUSE when
  // another process listens there.
  std::error_code Listen(const std::string& Path);
  bool Listening() const { return Socket_ >= 0; }
  // The listening socket, to wait on for connections.
  int Handle() const { return Socket_; }
  // A connection that is waiting, once its peer is found to be the user (others are closed):
  // nothing open when none waits.
  std::error_code Accept(TLocalSocket& Connection);

private:
  std::string Path_;
  int Lock_ = -1;
  int Socket_ = -1;
};
