// The close signals arrive as requests to close, bytes on a pipe here, instead of ending the
// process.

#include "uSignals.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

struct SignalCase {
  std::string Name;
  std::vector<int> Raised;
  int LastRead;
};

std::ostream& operator<<(std::ostream& Out, const SignalCase& C) {
  return Out << C.Name;
}

class CloseSignalTest : public testing::TestWithParam<SignalCase> {
protected:
  void SetUp() override {
    Requests = TCloseRequests::Install();
    ASSERT_NE(Requests, nullptr);
    Requests->Take();
  }
  TCloseRequests* Requests = nullptr;
};

TEST_P(CloseSignalTest, PipeYieldsTheLastSignalAndTheProcessLives) {
  for (int Signal : GetParam().Raised)
    ASSERT_EQ(raise(Signal), 0);
  // Reaching this line at all means the default action (ending the process) did not happen.
  EXPECT_EQ(Requests->Take(), GetParam().LastRead);
  EXPECT_EQ(Requests->Take(), 0) << "the pipe was not emptied";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseSignalTest,
    testing::Values(SignalCase{"Nothing", {}, 0}, SignalCase{"Term", {SIGTERM}, SIGTERM},
                    SignalCase{"Int", {SIGINT}, SIGINT}, SignalCase{"Hup", {SIGHUP}, SIGHUP},
                    SignalCase{"IntThenHup", {SIGINT, SIGHUP}, SIGHUP},
                    SignalCase{"TermTwice", {SIGTERM, SIGTERM}, SIGTERM}),
    [](const testing::TestParamInfo<SignalCase>& Info) { return Info.param.Name; });

TEST(CloseSignalPipe, InstalledOnceNonBlockingAndCloseOnExec) {
  TCloseRequests* Requests = TCloseRequests::Install();
  ASSERT_NE(Requests, nullptr);
  const int Fd = static_cast<int>(Requests->NativeHandle());
  ASSERT_GE(Fd, 0);
  EXPECT_EQ(TCloseRequests::Install(), Requests);
  EXPECT_EQ(static_cast<int>(TCloseRequests::Install()->NativeHandle()), Fd);
  // A blocking read end would hang the window's drain on an empty pipe.
  EXPECT_NE(fcntl(Fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(fcntl(Fd, F_GETFD) & FD_CLOEXEC, 0);
}

// A full pipe must neither block the handler (which would freeze the program inside it) nor
// leave the failed write's errno behind for the code the signal interrupted.
TEST(CloseSignalPipe, FullPipeNeitherBlocksNorChangesErrno) {
  TCloseRequests* Requests = TCloseRequests::Install();
  ASSERT_NE(Requests, nullptr);
  const int Fd = static_cast<int>(Requests->NativeHandle());
  ASSERT_GE(Fd, 0);
  Requests->Take();
  const int Capacity = fcntl(Fd, F_GETPIPE_SZ);
  ASSERT_GT(Capacity, 0);
  for (int I = 0; I < Capacity; ++I)
    ASSERT_EQ(raise(SIGINT), 0);
  errno = 0;
  ASSERT_EQ(raise(SIGTERM), 0);
  EXPECT_EQ(errno, 0);
  // The byte that found the pipe full is lost; the ones before it are all there.
  EXPECT_EQ(Requests->Take(), SIGINT);
}

} // namespace
