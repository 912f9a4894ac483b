#pragma once
// Other programs: finding one on PATH and running it with an argument vector, never through a
// shell, so that no file name can be read as a command.

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

// The path of the program Name found along PATH (on Windows with the extension ".exe" added);
// empty when there is none.
std::string FindProgram(const std::string& Name);

// A program run as a child of this process, with its standard input, output and error on the
// null device. Start does not wait for it: the caller waits in steps (Wait with a timeout) and
// does its own work between them, and may end it at any time (Kill).
//
// The child does not outlive this process, however this process ends (killed included): on
// Linux the kernel sends it SIGKILL when the thread that started it ends, so a child must be
// started and waited for by a thread that lives as long as the child should; on Windows it runs
// in a job that the system ends when this process's last handle to it closes. On Linux it also
// runs in a process group of its own, so that a Ctrl+C on the terminal reaches this process
// alone, which then decides whether to end the child.
//
// An object is used by one thread at a time.
class TChildProcess {
public:
  TChildProcess();
  // A child still running is ended (Kill) and reaped.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // Starts Program (a path) with the arguments Args (Args[0] is the name it is given); false
  // with Err set when it cannot start (the program missing or not executable included). A child
  // of an earlier Start that still runs is ended first.
  bool Start(const std::string& Program, const std::vector<std::string>& Args,
             std::error_code& Err);
  // Waits up to Milliseconds (-1: until it ends) for the child to end; true once it has (then
  // Status() holds its status), and true at once when no child runs.
  bool Wait(int Milliseconds);
  // True from a successful Start until a Wait or Kill has seen the child end.
  bool Running() const { return Running_; }
  // The exit status of the child that ended, 128 + n when a signal n ended it (on Windows the
  // exit code, 128 + 9 after Kill, as on Linux); -1 before that, or when the system could not
  // tell it.
  int Status() const { return Status_; }
  // Ends the child at once and reaps it: SIGKILL to its process group (the child and what it
  // started there) on Linux, the end of its job on Windows. Nothing when no child runs.
  void Kill();
  // The system's id of the child of the last successful Start, -1 before one. After the child
  // ended the system may give the id to another process.
  std::int64_t Id() const { return Id_; }

private:
  // Takes the child's end status into Status_ and lets go of what was held for it.
  void Ended(int Status);

  std::int64_t Id_ = -1;
  // Linux: a descriptor that becomes readable when the child ends (pidfd), -1 on a kernel
  // without them. Windows: the child's process handle, -1 when none.
  std::intptr_t Handle_ = -1;
  // Windows: the job the child runs in, -1 when none; unused on Linux.
  std::intptr_t Job_ = -1;
  bool Running_ = false;
  int Status_ = -1;
};

// Runs Program (a path) with the arguments Args (see TChildProcess) and waits for it to end. Its
// exit status, 128 + n when a signal n ended it; -1 with Err set when it could not be started.
int RunProgram(const std::string& Program, const std::vector<std::string>& Args,
               std::error_code& Err);

// The id of this process.
std::int64_t CurrentProcessId();
// How many processors this process may run on: those of its affinity (taskset, a container's
// CPU set), at least 1.
int UsableProcessors();
// Whether a process with the id Id runs now, another user's included (one that ended but was
// not yet reaped by its parent counts as running). Tells a temporary file of a live run from
// one a killed run left behind.
bool ProcessRunning(std::int64_t Id);
