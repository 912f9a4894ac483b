#pragma once
// One window for many files: a start of tovrast.exe with FILE arguments hands them to the window
// already running for the same user in the same session, and ends. Explorer opens twenty
// selected files by starting twenty programs at nearly the same time; they fill one window's
// queue instead of opening twenty windows.
//
// The first start to create a named mutex (in the session's Local\ namespace, named with the
// user's SID, so that another user signed in to the same session has a place of their own)
// holds the place of that window, and marks its window with a window property of the same name.
// Any later start with FILE arguments finds the marked window and sends it a WM_COPYDATA message
// with the names; until the window exists it looks again, for a bounded time, and where none
// comes, or the window refuses the message (a window of a higher integrity level, which UIPI
// shields from this one), it opens a window of its own rather than lose the files. Windows never
// receive messages from another session's desktop, so the window hears from its own session only.

#include <windows.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The dwData of the WM_COPYDATA message that carries the names ("TvHo").
constexpr ULONG_PTR HandOverTag = 0x5476486F;
// The most bytes one message carries; more names go in several messages.
constexpr std::size_t HandOverLimit = std::size_t{1} << 20;
// How long a later start looks for the window of the first one (ms).
constexpr DWORD HandOverWaitMs = 10000;

// The message's data for Names: each name's UTF-8 form (Windows' names, lone surrogates
// included, as the file layer reads them) ended by a NUL.
std::string HandOverPayload(const std::vector<std::string>& Names);
// The names a WM_COPYDATA message hands over; nothing when it is not such a message or is not
// well formed: another tag, no data or more than HandOverLimit bytes, a last byte other than
// NUL, an empty name, a name that is not UTF-8, longer than a Windows path can be, or not a full
// path (the sender makes its names full, as the window takes its own FILE arguments).
std::optional<std::vector<std::string>> HandedOverFiles(const COPYDATASTRUCT& Message);

// The place of the window that takes the files, for this process.
class THandOver {
public:
  THandOver();
  ~THandOver();
  THandOver(const THandOver&) = delete;
  THandOver& operator=(const THandOver&) = delete;

  // Takes the place when no other process holds it; true when this process holds it.
  bool Claim();
  bool Claimed() const { return Claim_ != nullptr; }
  // The window property that marks the window of the place.
  const std::wstring& Mark() const { return Mark_; }
  // Hands Files (full paths) to the window of the process that holds the place, looking for it
  // up to WaitMs, and taking the place when it is free. Returns the files left to this process:
  // none when all were handed over, all when it took the place or no window took them.
  std::vector<std::string> Give(const std::vector<std::string>& Files,
                                DWORD WaitMs = HandOverWaitMs);

private:
  std::wstring Mutex_;
  std::wstring Mark_;
  HANDLE Claim_ = nullptr;
};

// The window of another process that holds the place marked Mark, or nullptr.
HWND HandOverWindow(const std::wstring& Mark);
