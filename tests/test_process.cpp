// A program run as a child (TChildProcess): its exit status, the errors of a start that cannot
// happen, waiting with a timeout on kernels with and without pidfds, the state the child starts
// in, and its end when asked, when the object goes and when the parent is killed.

#include "uProcess.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using testsupport::PrintTo;
using testsupport::ReadText;
using testsupport::RowName;
using testsupport::TempDir;

using Clock = std::chrono::steady_clock;

// Starts /bin/sh running Script, with Extra as its positional parameters ($1, ...).
bool StartScript(TChildProcess& Child, const std::string& Script,
                 const std::vector<std::string>& Extra = {}) {
  std::vector<std::string> Args{"sh", "-c", Script, "sh"};
  Args.insert(Args.end(), Extra.begin(), Extra.end());
  std::error_code Err;
  const bool Started = Child.Start("/bin/sh", Args, Err);
  EXPECT_TRUE(Started) << Err.message();
  return Started;
}

// Whether the process Id has ended: gone, or a zombie that its new parent has not reaped yet
// (which kill(Id, 0) still finds).
bool Gone(std::int64_t Id) {
  if (kill(static_cast<pid_t>(Id), 0) != 0 && errno == ESRCH)
    return true;
  std::ifstream Stat("/proc/" + std::to_string(Id) + "/stat");
  std::string Text;
  if (!std::getline(Stat, Text))
    return true;
  const std::size_t Name = Text.rfind(')');
  return Name != std::string::npos && Name + 2 < Text.size() &&
         (Text[Name + 2] == 'Z' || Text[Name + 2] == 'X');
}

// Polls Condition until it holds or 5 s have passed; whether it held.
bool Within5s(const std::function<bool()>& Condition) {
  const auto Deadline = Clock::now() + std::chrono::seconds(5);
  while (!Condition()) {
    if (Clock::now() > Deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Exit statuses, through TChildProcess and through RunProgram.

struct StatusCase {
  std::string Name;
  std::string Script;
  int Status;
};

class ExitStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatusTest, WaitReportsIt) {
  TChildProcess Child;
  ASSERT_TRUE(StartScript(Child, GetParam().Script));
  EXPECT_TRUE(Child.Running());
  EXPECT_GT(Child.Id(), 0);
  EXPECT_TRUE(Child.Wait(-1));
  EXPECT_FALSE(Child.Running());
  EXPECT_EQ(Child.Status(), GetParam().Status);
  // Once ended, waiting again reports the same.
  EXPECT_TRUE(Child.Wait(0));
  EXPECT_EQ(Child.Status(), GetParam().Status);
}

TEST_P(ExitStatusTest, RunProgramReturnsIt) {
  std::error_code Err;
  EXPECT_EQ(RunProgram("/bin/sh", {"sh", "-c", GetParam().Script}, Err), GetParam().Status);
  EXPECT_FALSE(Err);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitStatusTest,
                         testing::Values(StatusCase{"ExitZero", "exit 0", 0},
                                         StatusCase{"ExitThree", "exit 3", 3},
                                         StatusCase{"Exit255", "exit 255", 255},
                                         StatusCase{"KilledBySigterm", "kill -TERM $$", 128 + 15},
                                         StatusCase{"KilledBySigkill", "kill -KILL $$", 128 + 9}),
                         RowName<StatusCase>);

// ---------------------------------------------------------------------------------------------
// Programs that cannot start: the exec error comes back from the child.

struct FailureCase {
  std::string Name;
  // Makes the program to start in Dir; its path.
  std::function<std::string(const TempDir& Dir)> Make;
  std::errc Error;
};

std::string Script(const TempDir& Dir, const std::string& Text, mode_t Mode) {
  const std::string Path = Dir.file("prog");
  testsupport::writeFile(Path, Text);
  chmod(Path.c_str(), Mode);
  return Path;
}

class StartFailureTest : public testing::TestWithParam<FailureCase> {
protected:
  TempDir Dir;
};

TEST_P(StartFailureTest, StartFailsWithTheError) {
  TChildProcess Child;
  std::error_code Err;
  EXPECT_FALSE(Child.Start(GetParam().Make(Dir), {"prog"}, Err));
  EXPECT_TRUE(Err == GetParam().Error) << Err.message();
  EXPECT_FALSE(Child.Running());
  EXPECT_EQ(Child.Id(), -1);
  EXPECT_TRUE(Child.Wait(0));
}

TEST_P(StartFailureTest, RunProgramReturnsMinusOne) {
  std::error_code Err;
  EXPECT_EQ(RunProgram(GetParam().Make(Dir), {"prog"}, Err), -1);
  EXPECT_TRUE(Err == GetParam().Error) << Err.message();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailureTest,
    testing::Values(
        FailureCase{"Missing", [](const TempDir& D) { return D.file("missing"); },
                    std::errc::no_such_file_or_directory},
        FailureCase{"InMissingFolder", [](const TempDir& D) { return D.file("no/prog"); },
                    std::errc::no_such_file_or_directory},
        FailureCase{"NotExecutable",
                    [](const TempDir& D) { return Script(D, "#!/bin/sh\nexit 0\n", 0644); },
                    std::errc::permission_denied},
        FailureCase{"Folder", [](const TempDir& D) { return D.path().string(); },
                    std::errc::permission_denied},
        FailureCase{"MissingInterpreter",
                    [](const TempDir& D) { return Script(D, "#!/no/such/shell\n", 0755); },
                    std::errc::no_such_file_or_directory}),
    RowName<FailureCase>);

// ---------------------------------------------------------------------------------------------
// The state the child starts in, as the child itself reports it into the file $1. The shell
// looks at its own descriptors from a command substitution: a command with a redirection may
// be the shell itself, when it runs the last command of its script without a fork.

struct StateCase {
  std::string Name;
  std::string Script;
  std::string Report;
};

class ChildStateTest : public testing::TestWithParam<StateCase> {};

TEST_P(ChildStateTest, ChildReportsIt) {
  TempDir Dir;
  const std::string Out = Dir.file("report");
  TChildProcess Child;
  ASSERT_TRUE(StartScript(Child, GetParam().Script, {Out}));
  ASSERT_TRUE(Child.Wait(5000));
  EXPECT_EQ(Child.Status(), 0);
  EXPECT_EQ(ReadText(Out), GetParam().Report);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChildStateTest,
    testing::Values(
        StateCase{"StdinOnNull", "Link=$(readlink /proc/$$/fd/0); echo \"$Link\" > \"$1\"",
                  "/dev/null\n"},
        StateCase{"StdoutOnNull", "Link=$(readlink /proc/$$/fd/1); echo \"$Link\" > \"$1\"",
                  "/dev/null\n"},
        StateCase{"StderrOnNull", "Link=$(readlink /proc/$$/fd/2); echo \"$Link\" > \"$1\"",
                  "/dev/null\n"},
        // The fifth field of /proc/PID/stat is the process group.
        StateCase{"OwnProcessGroup",
                  "read -r pid comm state ppid group rest < /proc/$$/stat;"
                  "[ \"$pid\" = \"$group\" ] && echo leader > \"$1\"",
                  "leader\n"}),
    RowName<StateCase>);

// A signal that this thread ignores or blocks must reach the child with its default action:
// the shell sends it to itself and ends by it. (A shell keeps a signal ignored that was ignored
// when it started.)
struct SignalCase {
  std::string Name;
  int Signal;
  bool Blocked; // else ignored
};

class ChildSignalTest : public testing::TestWithParam<SignalCase> {};

TEST_P(ChildSignalTest, DefaultActionInChild) {
  const int Signal = GetParam().Signal;
  struct sigaction Ignore {};
  struct sigaction Old {};
  Ignore.sa_handler = SIG_IGN;
  sigset_t Set;
  sigset_t OldMask;
  sigemptyset(&Set);
  sigaddset(&Set, Signal);
  if (GetParam().Blocked)
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &Set, &OldMask), 0);
  else
    ASSERT_EQ(sigaction(Signal, &Ignore, &Old), 0);
  TChildProcess Child;
  // No core file from SIGQUIT.
  const bool Started =
      StartScript(Child, "ulimit -c 0; kill -" + std::to_string(Signal) + " $$; exit 0");
  const bool Ended = Started && Child.Wait(5000);
  if (GetParam().Blocked)
    pthread_sigmask(SIG_SETMASK, &OldMask, nullptr);
  else
    sigaction(Signal, &Old, nullptr);
  ASSERT_TRUE(Ended);
  EXPECT_EQ(Child.Status(), 128 + Signal);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildSignalTest,
                         testing::Values(SignalCase{"IgnoredSigint", SIGINT, false},
                                         SignalCase{"IgnoredSigterm", SIGTERM, false},
                                         SignalCase{"IgnoredSighup", SIGHUP, false},
                                         SignalCase{"IgnoredSigpipe", SIGPIPE, false},
                                         SignalCase{"IgnoredSigquit", SIGQUIT, false},
                                         SignalCase{"BlockedSigterm", SIGTERM, true},
                                         SignalCase{"BlockedSigint", SIGINT, true}),
                         RowName<SignalCase>);

// ---------------------------------------------------------------------------------------------
// Waiting with a timeout, with a pidfd and, on a thread where pidfd_open fails with ENOSYS as on
// kernels before 5.3, without one.

// Makes pidfd_open fail with ENOSYS on this thread and on what it starts (a seccomp filter is
// the calling thread's alone); false when the system does not allow a filter here.
bool RefusePidfds() {
  sock_filter Filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_pidfd_open, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog Program{static_cast<unsigned short>(std::size(Filter)), Filter};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &Program) == 0 &&
         syscall(SYS_pidfd_open, getpid(), 0) < 0 && errno == ENOSYS;
}

enum class TWaitKind { Pidfd, NoPidfd };

std::string KindName(TWaitKind Kind) {
  return Kind == TWaitKind::Pidfd ? "Pidfd" : "NoPidfd";
}

// Runs Body on a thread of its own, without pidfds for NoPidfd; Ready receives that thread
// before Body runs. Skips the test when the filter cannot be set.
void OnWaitThread(TWaitKind Kind, const std::function<void()>& Body,
                  const std::function<void(pthread_t)>& Ready = {}) {
  bool Refused = false;
  std::atomic<bool> Done{false};
  std::thread Thread([&] {
    if (Kind == TWaitKind::NoPidfd && !RefusePidfds()) {
      Refused = true;
      Done = true;
      return;
    }
    Body();
    Done = true;
  });
  if (Ready)
    while (!Done)
      Ready(Thread.native_handle());
  Thread.join();
  if (Refused)
    GTEST_SKIP() << "no seccomp filter allowed here";
}

struct WaitCase {
  std::string Name;
  std::string Script;
  int Milliseconds;
  bool Ends;
  int Status; // after the end, or after Kill when it did not end
};

class WaitTest : public testing::TestWithParam<std::tuple<TWaitKind, WaitCase>> {};

TEST_P(WaitTest, EndsOrTimesOut) {
  const auto& [Kind, Case] = GetParam();
  OnWaitThread(Kind, [&Case = Case] {
    TChildProcess Child;
    ASSERT_TRUE(StartScript(Child, Case.Script));
    const auto Before = Clock::now();
    ASSERT_EQ(Child.Wait(Case.Milliseconds), Case.Ends);
    if (!Case.Ends) {
      EXPECT_GE(Clock::now() - Before, std::chrono::milliseconds(Case.Milliseconds));
      EXPECT_TRUE(Child.Running());
      EXPECT_TRUE(ProcessRunning(Child.Id()));
      Child.Kill();
    }
    EXPECT_FALSE(Child.Running());
    EXPECT_EQ(Child.Status(), Case.Status);
    EXPECT_TRUE(Gone(Child.Id())) << "not reaped";
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitTest,
    testing::Combine(
        testing::Values(TWaitKind::Pidfd, TWaitKind::NoPidfd),
        testing::Values(WaitCase{"EndedBeforeWait", "exit 4", 5000, true, 4},
                        WaitCase{"EndsWhileWaiting", "sleep 0.2; exit 7", 5000, true, 7},
                        WaitCase{"UntilItEnds", "sleep 0.2; exit 6", -1, true, 6},
                        WaitCase{"StillRunningAfter100ms", "exec sleep 30", 100, false, 128 + 9},
                        WaitCase{"StillRunningAtOnce", "exec sleep 30", 0, false, 128 + 9})),
    [](const auto& Info) {
      return KindName(std::get<0>(Info.param)) + "_" + std::get<1>(Info.param).Name;
    });

// Signals that interrupt the waiting thread neither end a wait early nor lose the child's end.
class InterruptedWaitTest : public testing::TestWithParam<TWaitKind> {};

TEST_P(InterruptedWaitTest, SignalsDoNotEndTheWait) {
  struct sigaction Quiet {};
  struct sigaction Old {};
  Quiet.sa_handler = [](int) {};
  sigemptyset(&Quiet.sa_mask); // no SA_RESTART: every blocking call returns EINTR
  ASSERT_EQ(sigaction(SIGUSR1, &Quiet, &Old), 0);
  OnWaitThread(
      GetParam(),
      [] {
        TChildProcess Child;
        ASSERT_TRUE(StartScript(Child, "sleep 0.5; exit 6"));
        const auto Before = Clock::now();
        EXPECT_FALSE(Child.Wait(100));
        EXPECT_GE(Clock::now() - Before, std::chrono::milliseconds(100));
        EXPECT_TRUE(Child.Wait(-1));
        EXPECT_EQ(Child.Status(), 6);
      },
      [](pthread_t Waiter) {
        pthread_kill(Waiter, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      });
  sigaction(SIGUSR1, &Old, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, InterruptedWaitTest,
                         testing::Values(TWaitKind::Pidfd, TWaitKind::NoPidfd),
                         [](const auto& Info) { return KindName(Info.param); });

// ---------------------------------------------------------------------------------------------
// The child ends with its object, and Kill ends what it started in its group too.

TEST(ChildProcess, DestructorEndsARunningChild) {
  std::int64_t Id = -1;
  {
    TChildProcess Child;
    ASSERT_TRUE(StartScript(Child, "exec sleep 30"));
    Id = Child.Id();
    ASSERT_TRUE(ProcessRunning(Id));
  }
  EXPECT_TRUE(Gone(Id));
  errno = 0;
  EXPECT_NE(kill(static_cast<pid_t>(Id), 0), 0) << "still there, not reaped";
  EXPECT_EQ(errno, ESRCH);
}

TEST(ChildProcess, StartAgainEndsTheEarlierChild) {
  TChildProcess Child;
  ASSERT_TRUE(StartScript(Child, "exec sleep 30"));
  const std::int64_t First = Child.Id();
  ASSERT_TRUE(StartScript(Child, "exit 2"));
  EXPECT_TRUE(Gone(First));
  EXPECT_TRUE(Child.Wait(5000));
  EXPECT_EQ(Child.Status(), 2);
}

TEST(ChildProcess, KillEndsWhatTheChildStarted) {
  TempDir Dir;
  const std::string IdFile = Dir.file("id");
  TChildProcess Child;
  ASSERT_TRUE(StartScript(Child, "sleep 30 & echo $! > \"$1.part\"; mv \"$1.part\" \"$1\"; wait",
                          {IdFile}));
  ASSERT_TRUE(Within5s([&] { return std::filesystem::exists(IdFile); }));
  const std::int64_t Started = std::stoll(ReadText(IdFile));
  ASSERT_TRUE(ProcessRunning(Started));
  Child.Kill();
  EXPECT_EQ(Child.Status(), 128 + 9);
  EXPECT_TRUE(Within5s([&] { return Gone(Started); }));
}

// ---------------------------------------------------------------------------------------------
// The child dies with its parent, also when the parent runs none of its own code at its end.

struct ParentDeathCase {
  std::string Name;
  int Signal;
};

class ParentDeathTest : public testing::TestWithParam<ParentDeathCase> {};

TEST_P(ParentDeathTest, ChildEndsWithItsParent) {
  TempDir Dir;
  const std::string IdFile = Dir.file("id");
  TChildProcess Middle;
  std::error_code Err;
  ASSERT_TRUE(Middle.Start(TOVRAST_CHILD_STARTER,
                           {"child_starter", IdFile, "/bin/sleep", "sleep", "30"}, Err))
      << Err.message();
  ASSERT_TRUE(Within5s([&] { return std::filesystem::exists(IdFile) || Middle.Wait(0); }));
  ASSERT_TRUE(Middle.Running()) << "child_starter ended with " << Middle.Status();
  const std::int64_t Grandchild = std::stoll(ReadText(IdFile));
  ASSERT_TRUE(ProcessRunning(Grandchild));
  ASSERT_EQ(kill(static_cast<pid_t>(Middle.Id()), GetParam().Signal), 0);
  ASSERT_TRUE(Middle.Wait(5000));
  EXPECT_EQ(Middle.Status(), 128 + GetParam().Signal);
  const bool Ended = Within5s([&] { return Gone(Grandchild); });
  EXPECT_TRUE(Ended) << "the child outlived its parent";
  if (!Ended)
    kill(static_cast<pid_t>(Grandchild), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Cases, ParentDeathTest,
                         testing::Values(ParentDeathCase{"ParentKilled", SIGKILL},
                                         ParentDeathCase{"ParentTerminated", SIGTERM}),
                         RowName<ParentDeathCase>);

// ---------------------------------------------------------------------------------------------
// ProcessRunning.

struct RunningCase {
  std::string Name;
  std::function<std::int64_t()> Id;
  bool Running;
};

class ProcessRunningTest : public testing::TestWithParam<RunningCase> {};

TEST_P(ProcessRunningTest, Answers) {
  EXPECT_EQ(ProcessRunning(GetParam().Id()), GetParam().Running);
}

std::int64_t ReapedChild() {
  TChildProcess Child;
  if (!StartScript(Child, "exit 0"))
    return -1;
  Child.Wait(-1);
  return Child.Id();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessRunningTest,
    testing::Values(RunningCase{"ThisProcess", CurrentProcessId, true},
                    // Another user's process when the tests do not run as root.
                    RunningCase{"Init", [] { return std::int64_t{1}; }, true},
                    RunningCase{"ReapedChild", ReapedChild, false},
                    // These would name process groups to kill(), all processes for -1.
                    RunningCase{"Zero", [] { return std::int64_t{0}; }, false},
                    RunningCase{"MinusOne", [] { return std::int64_t{-1}; }, false},
                    RunningCase{"OwnGroup", [] { return -CurrentProcessId(); }, false},
                    // Cut to 32 bits it would be this process.
                    RunningCase{"PastThePidRange",
                                [] { return (std::int64_t{1} << 32) + CurrentProcessId(); },
                                false}),
    RowName<RunningCase>);

} // namespace
