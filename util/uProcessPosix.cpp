// Other programs on POSIX systems: posix_spawn with the arguments as given.

#include "uProcess.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

std::string FindProgram(const std::string& Name) {
  const char* Path = std::getenv("PATH");
  std::string_view Rest = Path != nullptr ? Path : "/usr/local/bin:/usr/bin:/bin";
  for (;;) {
    const std::size_t Colon = Rest.find(':');
    const std::string_view Folder = Rest.substr(0, Colon);
    // An empty entry is the current folder, as the shell takes it.
    std::string Candidate = (Folder.empty() ? std::string(".") : std::string(Folder)) + "/" + Name;
    struct stat Info {};
    if (stat(Candidate.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) &&
        access(Candidate.c_str(), X_OK) == 0)
      return Candidate;
    if (Colon == std::string_view::npos)
      return {};
    Rest.remove_prefix(Colon + 1);
  }
}

int RunProgram(const std::string& Program, const std::vector<std::string>& Args,
               std::error_code& Err) {
  std::vector<char*> Argv;
  Argv.reserve(Args.size() + 1);
  for (const std::string& Arg : Args)
    Argv.push_back(const_cast<char*>(Arg.c_str()));
  Argv.push_back(nullptr);
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  for (int Fd = 0; Fd <= 2; ++Fd)
    posix_spawn_file_actions_addopen(&Actions, Fd, "/dev/null", Fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t Child = 0;
  const int Failed = posix_spawn(&Child, Program.c_str(), &Actions, nullptr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  if (Failed != 0) {
    Err = {Failed, std::system_category()};
    return -1;
  }
  int Status = 0;
  while (waitpid(Child, &Status, 0) < 0) {
    if (errno != EINTR) {
      Err = {errno, std::system_category()};
      return -1;
    }
  }
  if (WIFSIGNALED(Status))
    return 128 + WTERMSIG(Status);
  return WEXITSTATUS(Status);
}
