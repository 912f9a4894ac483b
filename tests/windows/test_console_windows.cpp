// The converter's standard streams on Windows: UTF-8 text shown as the characters it stands for
// on a console, and written as the same bytes to a file.

#include "uConsole.h"

#include "WinTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// Set in the child that this test file starts for itself: the file it reports into.
constexpr const wchar_t* ChildVariable = L"TOVRAST_CONSOLE_CHILD";

// "Müller Ωμέγα" in UTF-8: one character outside ASCII in Latin-1, the rest in Greek.
const std::string Text = "M\xC3\xBCller \xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1";

// The child's part: write Text to its console in two pieces cut inside the 'ü', then read back
// what the console shows where the text went.
TEST(ConsoleWindowsChild, WriteAndReadBack) {
  const wchar_t* Report = _wgetenv(ChildVariable);
  if (Report == nullptr)
    GTEST_SKIP() << "runs only as the child of ConsoleWindows.ConsoleShowsTheCharacters";
  const HANDLE H = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO Info{};
  GetConsoleScreenBufferInfo(H, &Info);
  const std::string Terminal = IsTerminal(TStdStream::Output) ? "console" : "not a console";
  TStdStreamBuf Buffer(TStdStream::Output);
  std::ostream Out(&Buffer);
  Out.write(Text.data(), 2);
  Out.write(Text.data() + 2, static_cast<std::streamsize>(Text.size() - 2));
  Out.flush();
  wchar_t Cells[32] = {};
  DWORD Read = 0;
  ReadConsoleOutputCharacterW(H, Cells, 12, Info.dwCursorPosition, &Read);
  testsupport::writeFile(uwide::WideToUtf8(Report),
                         Terminal + "\n" + uwide::WideToUtf8(std::wstring_view(Cells, Read)));
}

TEST(ConsoleWindows, ConsoleShowsTheCharacters) {
  testsupport::TempDir Dir;
  const std::string Report = Dir.file("report.txt");
  std::wstring CommandLine =
      wintest::Quoted(wintest::W(wintest::SelfPath())) + L" --gtest_filter=ConsoleWindowsChild.*";
  SetEnvironmentVariableW(ChildVariable, wintest::W(Report).c_str());
  STARTUPINFOW Start{};
  Start.cb = sizeof Start;
  PROCESS_INFORMATION Process{};
  // A console of its own, whose screen the child reads back.
  const BOOL Started = CreateProcessW(nullptr, CommandLine.data(), nullptr, nullptr, FALSE,
                                      CREATE_NEW_CONSOLE, nullptr, nullptr, &Start, &Process);
  SetEnvironmentVariableW(ChildVariable, nullptr);
  ASSERT_TRUE(Started) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(Process.hProcess, 60000), WAIT_OBJECT_0);
  CloseHandle(Process.hThread);
  CloseHandle(Process.hProcess);
  EXPECT_EQ(testsupport::ReadText(Report), "console\n" + Text);
}

// A file gets the UTF-8 bytes themselves, "\n" as it is.
TEST(ConsoleWindows, FileGetsTheBytes) {
  testsupport::TempDir Dir;
  const std::string Name = Dir.file("out.txt");
  SECURITY_ATTRIBUTES Attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
  const HANDLE File = CreateFileW(wintest::W(Name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                  &Attributes, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(File, INVALID_HANDLE_VALUE);
  const HANDLE Old = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, File);
  const bool Terminal = IsTerminal(TStdStream::Output);
  {
    TStdStreamBuf Buffer(TStdStream::Output);
    std::ostream Out(&Buffer);
    Out << Text << '\n';
    EXPECT_TRUE(Out.good());
  }
  std::error_code Error;
  EXPECT_TRUE(CloseStdStream(TStdStream::Output, Error)) << Error.message();
  SetStdHandle(STD_OUTPUT_HANDLE, Old);
  EXPECT_FALSE(Terminal);
  EXPECT_EQ(testsupport::ReadText(Name), Text + "\n");
}

} // namespace
