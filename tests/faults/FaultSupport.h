#pragma once
// Running a program as a child for the fault tests: its environment extended, its standard
// output and error caught in files, started and waited for separately so that a test can act
// while it runs.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestSupport.h"

namespace faults {

namespace fs = std::filesystem;

struct TRunResult {
  int Exit = -1; // the exit status, or 128 + the signal that ended it
  bool Signalled = false;
  std::string Out;
  std::string Err;
};

inline std::string ReadText(const std::string& Path) {
  const auto Bytes = testsupport::readFile(Path);
  return {Bytes.begin(), Bytes.end()};
}

inline std::set<std::string> Listing(const fs::path& Dir) {
  std::set<std::string> Names;
  for (const auto& E : fs::directory_iterator(Dir))
    Names.insert(E.path().filename().string());
  return Names;
}

// The lines of a text, without their line ends.
inline std::vector<std::string> Lines(const std::string& Text) {
  std::vector<std::string> L;
  std::size_t Pos = 0;
  while (Pos < Text.size()) {
    std::size_t End = Text.find('\n', Pos);
    if (End == std::string::npos)
      End = Text.size();
    L.push_back(Text.substr(Pos, End - Pos));
    Pos = End + 1;
  }
  return L;
}

// A child process. Env entries ("NAME=value") are set on top of the test's own environment;
// KeepFd stays open in the child under its own number; ErrFd, when given, becomes its standard
// error instead of a file.
class TChild {
public:
  TChild() = default;
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;
  ~TChild() {
    if (Pid_ > 0) {
      kill(Pid_, SIGKILL);
      waitpid(Pid_, nullptr, 0);
    }
  }

  bool Start(const std::vector<std::string>& Argv, const std::vector<std::string>& Env,
             const std::string& Cwd, int KeepFd = -1, int ErrFd = -1) {
    OutPath_ = Streams_.file("out");
    ErrPath_ = Streams_.file("err");
    std::vector<std::string> Args = Argv;
    std::vector<char*> CArgs;
    for (auto& A : Args)
      CArgs.push_back(A.data());
    CArgs.push_back(nullptr);
    Pid_ = fork();
    if (Pid_ < 0)
      return false;
    if (Pid_ == 0) {
      const int OutFd = open(OutPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int ErrFile = open(ErrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int NullFd = open("/dev/null", O_RDONLY);
      if (OutFd < 0 || ErrFile < 0 || NullFd < 0 || dup2(NullFd, 0) < 0 || dup2(OutFd, 1) < 0 ||
          dup2(ErrFd >= 0 ? ErrFd : ErrFile, 2) < 0)
        _exit(120);
      for (const int Fd : {OutFd, ErrFile, NullFd, ErrFd})
        if (Fd > 2)
          close(Fd);
      if (KeepFd >= 0) {
        const int Flags = fcntl(KeepFd, F_GETFD);
        fcntl(KeepFd, F_SETFD, Flags & ~FD_CLOEXEC);
      }
      if (!Cwd.empty() && chdir(Cwd.c_str()) != 0)
        _exit(121);
      // The child's own locale, not the test's: its number texts are then ',' and '.'.
      setenv("LC_ALL", "C", 1);
      for (const std::string& E : Env) {
        const auto Eq = E.find('=');
        setenv(E.substr(0, Eq).c_str(), E.substr(Eq + 1).c_str(), 1);
      }
      execvp(CArgs[0], CArgs.data());
      _exit(122);
    }
    return true;
  }

  pid_t Pid() const { return Pid_; }

  TRunResult Finish() {
    TRunResult R;
    int Status = 0;
    pid_t Got;
    do
      Got = waitpid(Pid_, &Status, 0);
    while (Got < 0 && errno == EINTR);
    Pid_ = -1;
    if (Got < 0)
      return R;
    R.Signalled = WIFSIGNALED(Status);
    R.Exit = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    R.Out = ReadText(OutPath_);
    R.Err = ReadText(ErrPath_);
    return R;
  }

private:
  testsupport::TempDir Streams_;
  std::string OutPath_, ErrPath_;
  pid_t Pid_ = -1;
};

inline TRunResult RunChild(const std::vector<std::string>& Argv,
                           const std::vector<std::string>& Env = {}, const std::string& Cwd = {}) {
  TChild C;
  if (!C.Start(Argv, Env, Cwd))
    return {};
  return C.Finish();
}

// The environment that preloads the fault library into a program. A sanitizer build's runtime
// insists on coming first among the preloaded libraries; it is told not to check.
inline std::vector<std::string> ShimEnv(std::vector<std::string> Settings) {
  Settings.push_back(std::string("LD_PRELOAD=") + TOVRAST_FAULT_SHIM);
  const char* Asan = std::getenv("ASAN_OPTIONS");
  Settings.push_back(std::string("ASAN_OPTIONS=") + (Asan && *Asan ? Asan + std::string(":") : "") +
                     "verify_asan_link_order=0");
  return Settings;
}

// Root honours permission bits only without these capabilities; CI runs the tests as root.
inline std::vector<std::string> WithoutDacOverride() {
  if (geteuid() != 0)
    return {};
  return {"setpriv", "--bounding-set=-dac_override,-dac_read_search", "--inh-caps=-all"};
}

} // namespace faults
