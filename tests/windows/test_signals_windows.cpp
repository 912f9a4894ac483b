// The converter's interrupts on Windows: a console's Ctrl+C and Ctrl+Break are noted, not
// fatal, and the program then ends as the system ends a console program on Ctrl+C.

#include "uConsole.h"
#include "uSignals.h"

#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// Set in the child that this test file starts for itself; it holds the console event to send.
constexpr const wchar_t* ChildVariable = L"TOVRAST_SIGNALS_CHILD";

// Waits until the handler, which runs on a thread of its own, has noted the event; false when
// it did not come within the bound.
bool NotedWithin(DWORD Milliseconds) {
  const ULONGLONG End = GetTickCount64() + Milliseconds;
  while (InterruptSignal() == 0) {
    if (GetTickCount64() > End)
      return false;
    SwitchToThread();
  }
  return true;
}

// The child's part: catch, send Ctrl+C to its own console, see it noted, end by it.
TEST(SignalsWindowsChild, NoteAndEnd) {
  if (_wgetenv(ChildVariable) == nullptr)
    GTEST_SKIP() << "runs only as the child of SignalsWindows.CtrlCNotedThenEndsAsCtrlC";
  CatchInterruptSignals();
  if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0))
    std::_Exit(3);
  if (!NotedWithin(20000))
    std::_Exit(4);
  // Still running after the event, which the handler only noted.
  const std::string Noted = "[noted " + std::to_string(InterruptSignal()) + "]";
  DWORD Written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), Noted.data(), static_cast<DWORD>(Noted.size()),
            &Written, nullptr);
  EndByInterruptSignal();
  std::_Exit(6);
}

// wine's GenerateConsoleCtrlEvent refuses Ctrl+Break (to a group of one's own as well), so only
// Ctrl+C is sent here; the handler takes both alike.
TEST(SignalsWindows, CtrlCNotedThenEndsAsCtrlC) {
  testsupport::TempDir Dir;
  SetEnvironmentVariableW(ChildVariable, L"1");
  // A console of its own, so that the event reaches the child and nothing else.
  const wintest::TChildResult R =
      wintest::RunChild(wintest::SelfPath(), {"--gtest_filter=SignalsWindowsChild.*"},
                        testsupport::U8Text(Dir.path()), CREATE_NEW_CONSOLE);
  SetEnvironmentVariableW(ChildVariable, nullptr);
  EXPECT_NE(R.Out.find("[noted " + std::to_string(SIGINT) + "]"), std::string::npos) << R.Out;
  EXPECT_EQ(R.Exit, static_cast<DWORD>(STATUS_CONTROL_C_EXIT));
}

// A pipe on standard error whose reader has gone: the write fails with its reason, and the
// converter is told to stop as SIGPIPE tells it on Linux, without ending the program.
TEST(SignalsWindowsQuiet, BrokenPipeNotedNotEnded) {
  HANDLE Read = nullptr;
  HANDLE Write = nullptr;
  ASSERT_TRUE(CreatePipe(&Read, &Write, nullptr, 0));
  CloseHandle(Read);
  const HANDLE Old = GetStdHandle(STD_ERROR_HANDLE);
  SetStdHandle(STD_ERROR_HANDLE, Write);
  TStdStreamBuf Buffer(TStdStream::Error);
  std::ostream Err(&Buffer);
  Err << "line\n" << std::flush;
  SetStdHandle(STD_ERROR_HANDLE, Old);
  CloseHandle(Write);
  EXPECT_TRUE(Err.fail());
  EXPECT_TRUE(Buffer.Error());
  EXPECT_EQ(InterruptSignal(), 13);
  EndByInterruptSignal(); // returns: a broken pipe alone is a failure, not an interrupt
}

TEST(SignalsWindowsQuiet, NothingNotedWithoutAnEvent) {
  EXPECT_EQ(InterruptSignal(), 0);
  EndByInterruptSignal(); // returns: nothing came
  EXPECT_EQ(TCloseRequests::Install(), nullptr);
}

} // namespace
