// The user's local sockets: the checks of a socket and its folder (another user's, open to
// others, not a folder or socket), the runtime folder, one listener per path with a stale socket
// replaced, and a peer of another user refused.

#include "uLocalSocket.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

using testsupport::EnvVar;
using testsupport::PrintTo;
using testsupport::RowName;
using testsupport::TempDir;

// A user id that is not the test's.
constexpr uid_t OtherUser = 65534;

// A socket bound at Path and closed again: the file stays, nobody listens.
void LeaveSocket(const std::string& Path) {
  const int Socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(Socket, 0);
  sockaddr_un At{};
  At.sun_family = AF_UNIX;
  std::strncpy(At.sun_path, Path.c_str(), sizeof(At.sun_path) - 1);
  ASSERT_EQ(::bind(Socket, reinterpret_cast<const sockaddr*>(&At), sizeof(At)), 0);
  ::close(Socket);
}

struct TCheckRow {
  std::string Name;
  // Makes what is checked in Folder (a private folder of the test's) and returns its path.
  std::function<std::string(const std::string& Folder)> Make;
  std::function<std::error_code(const std::string&)> Check;
  std::error_code Expected;
  bool NeedsChown = false;
};

class LocalSocketCheckTest : public testing::TestWithParam<TCheckRow> {};

TEST_P(LocalSocketCheckTest, RefusesWhatIsNotTheUsers) {
  const TCheckRow& Row = GetParam();
  if (Row.NeedsChown && ::geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user needs root";
  TempDir Temp;
  ASSERT_EQ(::chmod(Temp.path().c_str(), 0700), 0);
  const std::string Path = Row.Make(Temp.path().string());
  EXPECT_EQ(Row.Check(Path), Row.Expected);
}

std::string Folder(const std::string& In, mode_t Mode) {
  const std::string Path = In + "/f";
  ::mkdir(Path.c_str(), 0700);
  ::chmod(Path.c_str(), Mode);
  return Path;
}

std::string OthersFolder(const std::string& In) {
  const std::string Path = Folder(In, 0700);
  if (::chown(Path.c_str(), OtherUser, OtherUser) != 0)
    return {};
  return Path;
}

std::string Socket(const std::string& In) {
  const std::string Path = In + "/s";
  LeaveSocket(Path);
  return Path;
}

const auto FolderCheck = [](const std::string& Path) { return CheckPrivateFolder(Path); };
const auto SocketCheck = [](const std::string& Path) { return CheckUserSocket(Path); };

INSTANTIATE_TEST_SUITE_P(
    Paths, LocalSocketCheckTest,
    testing::Values(
        TCheckRow{"PrivateFolder",
                  [](const std::string& In) { return Folder(In, 0700); },
                  FolderCheck,
                  {}},
        TCheckRow{"FolderGroupMayRead", [](const std::string& In) { return Folder(In, 0750); },
                  FolderCheck, TLocalSocketRefusal::OpenToOthers},
        TCheckRow{"FolderOthersMayEnter", [](const std::string& In) { return Folder(In, 0701); },
                  FolderCheck, TLocalSocketRefusal::OpenToOthers},
        TCheckRow{"SharedFolder", [](const std::string& In) { return Folder(In, 01777); },
                  FolderCheck, TLocalSocketRefusal::OpenToOthers},
        TCheckRow{"OtherUsersFolder", OthersFolder, FolderCheck, TLocalSocketRefusal::OtherOwner,
                  true},
        TCheckRow{"LinkToPrivateFolder",
                  [](const std::string& In) {
                    Folder(In, 0700);
                    std::filesystem::create_symlink("f", In + "/l");
                    return In + "/l";
                  },
                  FolderCheck, TLocalSocketRefusal::NotAFolder},
        TCheckRow{"FileForFolder",
                  [](const std::string& In) {
                    testsupport::writeFile(In + "/file", std::string("x"));
                    return In + "/file";
                  },
                  FolderCheck, TLocalSocketRefusal::NotAFolder},
        TCheckRow{"MissingFolder", [](const std::string& In) { return In + "/none"; }, FolderCheck,
                  std::error_code(ENOENT, std::system_category())},
        TCheckRow{"UsersSocket", Socket, SocketCheck, {}},
        TCheckRow{"OtherUsersSocket",
                  [](const std::string& In) {
                    const std::string Path = Socket(In);
                    return ::lchown(Path.c_str(), OtherUser, OtherUser) == 0 ? Path : "";
                  },
                  SocketCheck, TLocalSocketRefusal::OtherOwner, true},
        TCheckRow{"LinkToUsersSocket",
                  [](const std::string& In) {
                    Socket(In);
                    std::filesystem::create_symlink("s", In + "/l");
                    return In + "/l";
                  },
                  SocketCheck, TLocalSocketRefusal::NotASocket},
        TCheckRow{"FileForSocket",
                  [](const std::string& In) {
                    testsupport::writeFile(In + "/s", std::string("x"));
                    return In + "/s";
                  },
                  SocketCheck, TLocalSocketRefusal::NotASocket},
        TCheckRow{"MissingSocket", [](const std::string& In) { return In + "/none"; }, SocketCheck,
                  std::error_code(ENOENT, std::system_category())}),
    RowName<TCheckRow>);

// The folder for the sockets: $XDG_RUNTIME_DIR, else one made private in $TMPDIR; refused when
// it is not private.
TEST(LocalSocket, RuntimeFolder) {
  TempDir Temp;
  const std::string Runtime = Temp.file("run");
  ASSERT_EQ(::mkdir(Runtime.c_str(), 0700), 0);
  std::string Found;
  {
    const EnvVar Xdg("XDG_RUNTIME_DIR", Runtime);
    EXPECT_FALSE(UserRuntimeFolder(Found));
    EXPECT_EQ(Found, Runtime);
    ASSERT_EQ(::chmod(Runtime.c_str(), 0755), 0);
    Found.clear();
    EXPECT_EQ(UserRuntimeFolder(Found), TLocalSocketRefusal::OpenToOthers);
    EXPECT_EQ(Found, Runtime);
  }
  const EnvVar Xdg("XDG_RUNTIME_DIR", std::nullopt);
  const EnvVar Tmp("TMPDIR", Temp.path().string());
  const std::string Made = Temp.file("tovrast-" + std::to_string(::geteuid()));
  EXPECT_FALSE(UserRuntimeFolder(Found));
  EXPECT_EQ(Found, Made);
  struct stat Info {};
  ASSERT_EQ(::stat(Made.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 07777, 0700u);
  // Made by someone else before: refused, not taken over.
  ASSERT_EQ(::chmod(Made.c_str(), 0777), 0);
  Found.clear();
  EXPECT_EQ(UserRuntimeFolder(Found), TLocalSocketRefusal::OpenToOthers);
  ASSERT_EQ(::stat(Made.c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 07777, 0777u);
}

// One listener per path: a second is told the place is taken, a socket left behind is replaced,
// and what one end writes the other reads.
TEST(LocalSocket, OneListenerAndStaleSocketReplaced) {
  TempDir Temp;
  const std::string Path = Temp.file("s");
  LeaveSocket(Path);
  TLocalSocket Refused;
  EXPECT_EQ(ConnectUserSocket(Path, Refused), std::errc::connection_refused);

  TLocalSocketServer Server;
  ASSERT_FALSE(Server.Listen(Path));
  struct stat Info {};
  ASSERT_EQ(::lstat(Path.c_str(), &Info), 0);
  EXPECT_TRUE(S_ISSOCK(Info.st_mode));
  EXPECT_EQ(Info.st_mode & 0777, 0600u);
  TLocalSocketServer Second;
  EXPECT_EQ(Second.Listen(Path), std::errc::address_in_use);
  EXPECT_FALSE(Second.Listening());

  TLocalSocket Client;
  ASSERT_FALSE(ConnectUserSocket(Path, Client));
  ASSERT_FALSE(Client.WriteAll("hello", 1000));
  ASSERT_FALSE(Client.EndWriting());
  TLocalSocket Connection;
  ASSERT_FALSE(Server.Accept(Connection));
  ASSERT_TRUE(Connection.Open());
  std::string Bytes;
  EXPECT_FALSE(Connection.ReadAll(100, 1000, Bytes));
  EXPECT_EQ(Bytes, "hello");
  // Past the limit: one byte more than it, for the caller to see.
  TLocalSocket Long;
  ASSERT_FALSE(ConnectUserSocket(Path, Long));
  ASSERT_FALSE(Long.WriteAll("0123456789", 1000));
  ASSERT_FALSE(Server.Accept(Connection));
  EXPECT_FALSE(Connection.ReadAll(4, 1000, Bytes));
  EXPECT_EQ(Bytes, "01234");
  // A sender that never ends its message.
  EXPECT_EQ(Connection.ReadAll(100, 100, Bytes), std::errc::timed_out);
  // Nobody waiting.
  ASSERT_FALSE(Server.Accept(Connection));
  EXPECT_FALSE(Connection.Open());

  // A file that is not a socket is not removed.
  TempDir Other;
  testsupport::writeFile(Other.file("s"), std::string("x"));
  TLocalSocketServer OnFile;
  EXPECT_EQ(OnFile.Listen(Other.file("s")), TLocalSocketRefusal::NotASocket);
  EXPECT_TRUE(std::filesystem::is_regular_file(Other.file("s")));
}

// The listener goes with its process, however it ends; the socket it leaves blocks nobody.
TEST(LocalSocket, KilledListenerLeavesNoBlock) {
  TempDir Temp;
  const std::string Path = Temp.file("s");
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    TLocalSocketServer Server;
    if (Server.Listen(Path))
      ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  TLocalSocketServer Server;
  for (int Round = 0; Round < 200 && !std::filesystem::exists(Path); ++Round)
    ::usleep(10000);
  EXPECT_EQ(Server.Listen(Path), std::errc::address_in_use);
  ::kill(Child, SIGKILL);
  int Status = 0;
  ::waitpid(Child, &Status, 0);
  ASSERT_TRUE(std::filesystem::exists(Path));
  EXPECT_FALSE(Server.Listen(Path));
  TLocalSocket Client;
  EXPECT_FALSE(ConnectUserSocket(Path, Client));
}

// A connection from a process of another user is refused before anything is read.
TEST(LocalSocket, PeerOfAnotherUserRefused) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "a process of another user needs root";
  TempDir Temp;
  // Another user reaches the socket: the folder and the socket let them in for this test.
  ASSERT_EQ(::chmod(Temp.path().c_str(), 0777), 0);
  const std::string Path = Temp.file("s");
  TLocalSocketServer Server;
  ASSERT_FALSE(Server.Listen(Path));
  ASSERT_EQ(::chmod(Path.c_str(), 0666), 0);
  const pid_t Child = ::fork();
  ASSERT_GE(Child, 0);
  if (Child == 0) {
    if (::setgid(OtherUser) != 0 || ::setuid(OtherUser) != 0)
      ::_exit(2);
    const int Socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un At{};
    At.sun_family = AF_UNIX;
    std::strncpy(At.sun_path, Path.c_str(), sizeof(At.sun_path) - 1);
    if (::connect(Socket, reinterpret_cast<const sockaddr*>(&At), sizeof(At)) != 0)
      ::_exit(3);
    (void)!::write(Socket, "x", 1);
    char Byte = 0;
    // Closed unanswered (reset, as its byte was never read).
    ::_exit(::read(Socket, &Byte, 1) <= 0 ? 0 : 4);
  }
  TLocalSocket Connection;
  std::error_code Error;
  for (int Round = 0; Round < 500 && !Error; ++Round) {
    Error = Server.Accept(Connection);
    if (!Error)
      ::usleep(10000);
  }
  EXPECT_EQ(Error, TLocalSocketRefusal::OtherPeer);
  EXPECT_FALSE(Connection.Open());
  int Status = 0;
  ASSERT_EQ(::waitpid(Child, &Status, 0), Child);
  EXPECT_TRUE(WIFEXITED(Status));
  EXPECT_EQ(WEXITSTATUS(Status), 0);
}

} // namespace
