// The programs' standard streams over the Windows standard handles: UTF-16 to a console, the
// UTF-8 bytes themselves to files and pipes.

#include "uConsole.h"

#include "uSignals.h"

#include <algorithm>
#include <string>

#include <windows.h>

namespace {

DWORD HandleId(TStdStream Stream) {
  // In the order of TStdStream.
  static constexpr DWORD Ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return Ids[static_cast<int>(Stream)];
}

bool IsUsable(HANDLE H) {
  return H != nullptr && H != INVALID_HANDLE_VALUE;
}

// A console, not a file, pipe or printer port that is a character device too (NUL, COM1):
// only a console has a console mode.
bool IsConsole(HANDLE H) {
  DWORD Mode = 0;
  return IsUsable(H) && GetFileType(H) == FILE_TYPE_CHAR && GetConsoleMode(H, &Mode) != 0;
}

// Attaches the program to the console of the program that started it, unless it is attached to
// one already (ERROR_ACCESS_DENIED); false when there is none to attach to.
bool AttachParentConsole() {
  return AttachConsole(ATTACH_PARENT_PROCESS) || GetLastError() == ERROR_ACCESS_DENIED;
}

// Whether the console the program is attached to is seen: a console made for a program started
// with CREATE_NO_WINDOW (by a service, a scheduler, a launcher that hides consoles) has no
// window, and nobody reads what is written there. A pseudo-console (Windows Terminal, ssh) has
// a window of its own, though not a visible one.
bool ConsoleShows() {
  return GetConsoleWindow() != nullptr;
}

std::error_code LastError() {
  return {static_cast<int>(GetLastError()), std::system_category()};
}

// How many bytes at the end of Text start a UTF-8 character whose rest is still to come.
std::size_t UnfinishedTail(const std::string& Text) {
  const std::size_t Look = std::min<std::size_t>(Text.size(), 3);
  for (std::size_t Back = 1; Back <= Look; ++Back) {
    const auto B = static_cast<unsigned char>(Text[Text.size() - Back]);
    if ((B & 0xC0) == 0x80)
      continue; // a continuation byte: its lead is further back
    const std::size_t Length = B >= 0xC2 && B <= 0xDF   ? 2
                               : B >= 0xE0 && B <= 0xEF ? 3
                               : B >= 0xF0 && B <= 0xF4 ? 4
                                                        : 1;
    return Length > Back ? Back : 0;
  }
  return 0;
}

// Text for the console: every byte that is not UTF-8 shows as U+FFFD, as the console would show a
// character it has no form for (the converter escapes such bytes before they get here).
std::wstring ConsoleText(const std::string& Text) {
  if (Text.empty())
    return {};
  const int N =
      MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0);
  std::wstring Out(static_cast<std::size_t>(N > 0 ? N : 0), L'\0');
  if (N > 0)
    MultiByteToWideChar(CP_UTF8, 0, Text.data(), static_cast<int>(Text.size()), Out.data(), N);
  return Out;
}

bool WriteConsoleText(HANDLE H, const std::wstring& Text, std::error_code& Err) {
  // The console takes a limited amount per call: 8192 characters at a time is always accepted.
  std::size_t Done = 0;
  while (Done < Text.size()) {
    const auto Chunk = static_cast<DWORD>(std::min<std::size_t>(Text.size() - Done, 8192));
    DWORD Written = 0;
    if (!WriteConsoleW(H, Text.data() + Done, Chunk, &Written, nullptr) || Written == 0) {
      Err = LastError();
      return false;
    }
    Done += Written;
  }
  return true;
}

} // namespace

bool IsTerminal(TStdStream Stream) {
  return IsConsole(GetStdHandle(HandleId(Stream)));
}

bool WriteStdText(TStdStream Stream, const std::string& Text) {
  HANDLE H = GetStdHandle(HandleId(Stream));
  if (!IsUsable(H)) {
    // A window program has no standard streams of its own: the console of the program that
    // started it, if any, shows the text.
    if (!AttachParentConsole())
      return false;
    if (!ConsoleShows()) {
      FreeConsole();
      return false;
    }
    H = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (!IsUsable(H))
      return false;
    std::error_code Err;
    const bool Written = WriteConsoleText(H, ConsoleText(Text), Err);
    CloseHandle(H);
    return Written;
  }
  std::error_code Err;
  if (IsConsole(H)) {
    // A console handle given by a program whose console has no window leads nowhere either.
    if (AttachParentConsole() && !ConsoleShows())
      return false;
    return WriteConsoleText(H, ConsoleText(Text), Err);
  }
  std::size_t Done = 0;
  while (Done < Text.size()) {
    DWORD Written = 0;
    const auto Chunk = static_cast<DWORD>(std::min<std::size_t>(Text.size() - Done, 1u << 20));
    if (!WriteFile(H, Text.data() + Done, Chunk, &Written, nullptr) || Written == 0)
      return false;
    Done += Written;
  }
  return true;
}

bool CloseStdStream(TStdStream Stream, std::error_code& Error) {
  const HANDLE H = GetStdHandle(HandleId(Stream));
  // Started without this stream: it counts as closed.
  if (!IsUsable(H))
    return true;
  // Nothing may write to the handle once closed: its value may be given to another file.
  SetStdHandle(HandleId(Stream), nullptr);
  if (!CloseHandle(H)) {
    Error = LastError();
    return false;
  }
  return true;
}

TStdStreamBuf::int_type TStdStreamBuf::overflow(int_type Ch) {
  if (traits_type::eq_int_type(Ch, traits_type::eof()))
    return traits_type::not_eof(Ch);
  const char C = traits_type::to_char_type(Ch);
  return xsputn(&C, 1) == 1 ? Ch : traits_type::eof();
}

std::streamsize TStdStreamBuf::xsputn(const char* S, std::streamsize Count) {
  const HANDLE H = GetStdHandle(HandleId(Stream_));
  if (!IsUsable(H)) {
    Error_ = std::error_code(ERROR_INVALID_HANDLE, std::system_category());
    return 0;
  }
  if (IsConsole(H)) {
    // A console shows UTF-16 text; its bytes would be read in the console's code page.
    std::string Text = Pending_;
    Text.append(S, static_cast<std::size_t>(Count));
    const std::size_t Tail = UnfinishedTail(Text);
    Pending_ = Text.substr(Text.size() - Tail);
    Text.resize(Text.size() - Tail);
    if (!WriteConsoleText(H, ConsoleText(Text), Error_)) {
      Pending_.clear();
      return 0;
    }
    return Count;
  }
  std::streamsize Done = 0;
  while (Done < Count) {
    const auto Chunk = static_cast<DWORD>(std::min<std::streamsize>(Count - Done, 1 << 20));
    DWORD Written = 0;
    if (!WriteFile(H, S + Done, Chunk, &Written, nullptr)) {
      Error_ = LastError();
      if (Error_.value() == ERROR_NO_DATA || Error_.value() == ERROR_BROKEN_PIPE)
        NoteBrokenPipe();
      break;
    }
    if (Written == 0)
      break;
    Done += Written;
  }
  return Done;
}
