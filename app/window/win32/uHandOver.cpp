#include "uHandOver.h"

#include <sddl.h>

#include <string_view>

#include "uUtility.h"
#include "uWidePath.h"

namespace {

// The longest path Windows takes, in UTF-16 units.
constexpr std::size_t LongestPath = 32767;
// How often a later start looks for the window again while the first one makes it.
constexpr DWORD LookAgainMs = 50;

// The user's SID as text ("S-1-5-21-..."), empty when it cannot be read.
std::wstring UserSid() {
  HANDLE Token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &Token))
    return {};
  DWORD Size = 0;
  GetTokenInformation(Token, TokenUser, nullptr, 0, &Size);
  // In 8-byte units, so that the TOKEN_USER read from them (it holds a pointer) is aligned.
  std::vector<ULONGLONG> Buffer((Size + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG));
  std::wstring Text;
  LPWSTR Sid = nullptr;
  if (!Buffer.empty() && GetTokenInformation(Token, TokenUser, Buffer.data(), Size, &Size) &&
      ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(Buffer.data())->User.Sid, &Sid)) {
    Text = Sid;
    LocalFree(Sid);
  }
  CloseHandle(Token);
  return Text;
}

struct TMarkSearch {
  const std::wstring* Mark;
  HWND Found = nullptr;
};

BOOL CALLBACK FindMarked(HWND Window, LPARAM Data) {
  auto* Search = reinterpret_cast<TMarkSearch*>(Data);
  DWORD Process = 0;
  GetWindowThreadProcessId(Window, &Process);
  if (Process != GetCurrentProcessId() && GetPropW(Window, Search->Mark->c_str())) {
    Search->Found = Window;
    return FALSE;
  }
  return TRUE;
}

// Sends one message's names; true when the window took them.
bool Send(HWND Window, const std::vector<std::string>& Names) {
  const std::string Payload = HandOverPayload(Names);
  COPYDATASTRUCT Message{HandOverTag, static_cast<DWORD>(Payload.size()),
                         const_cast<char*>(Payload.data())};
  // Names this process would not take are not sent: it opens them itself.
  if (!HandedOverFiles(Message))
    return false;
  DWORD_PTR Result = FALSE;
  return SendMessageTimeoutW(Window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&Message),
                             SMTO_ABORTIFHUNG, HandOverWaitMs, &Result) != 0 &&
         Result == TRUE;
}

} // namespace

std::string HandOverPayload(const std::vector<std::string>& Names) {
  std::string Payload;
  for (const std::string& Name : Names) {
    Payload += Name;
    Payload += '\0';
  }
  return Payload;
}

std::optional<std::vector<std::string>> HandedOverFiles(const COPYDATASTRUCT& Message) {
  if (Message.dwData != HandOverTag || !Message.lpData || Message.cbData == 0 ||
      Message.cbData > HandOverLimit)
    return std::nullopt;
  const std::string_view Data(static_cast<const char*>(Message.lpData), Message.cbData);
  if (Data.back() != '\0')
    return std::nullopt;
  std::vector<std::string> Names;
  for (std::size_t At = 0; At < Data.size();) {
    const std::size_t End = Data.find('\0', At);
    std::string Name(Data.substr(At, End - At));
    std::wstring Wide;
    if (Name.empty() || !uwide::Utf8ToWide(Name, Wide) || Wide.size() > LongestPath ||
        AbsoluteFileName(Name) != Name)
      return std::nullopt;
    Names.push_back(std::move(Name));
    At = End + 1;
  }
  return Names;
}

THandOver::THandOver() {
  // Without the user's SID there is no place that is the user's own: every start then opens a
  // window of its own, as before.
  const std::wstring Sid = UserSid();
  if (Sid.empty())
    return;
  Mark_ = L"Tovrast.FileHandOver." + Sid;
  Mutex_ = L"Local\\" + Mark_;
}

THandOver::~THandOver() {
  if (Claim_)
    CloseHandle(Claim_);
}

bool THandOver::Claim() {
  if (Claim_ || Mutex_.empty())
    return Claim_ != nullptr;
  // The mutex is only ever created, never waited for: it exists while its creator runs (the
  // system closes the handle when the process ends, however it ends).
  SetLastError(ERROR_SUCCESS);
  HANDLE Mutex = CreateMutexW(nullptr, FALSE, Mutex_.c_str());
  if (!Mutex)
    return false;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    // Not kept open, so that the mutex goes with the process that holds the place.
    CloseHandle(Mutex);
    return false;
  }
  Claim_ = Mutex;
  return true;
}

std::vector<std::string> THandOver::Give(const std::vector<std::string>& Files, DWORD WaitMs) {
  if (Mutex_.empty())
    return Files;
  const ULONGLONG Deadline = GetTickCount64() + WaitMs;
  for (;;) {
    // Taken when free: by the first start, or when the window closed meanwhile.
    if (Claim())
      return Files;
    if (const HWND Window = HandOverWindow(Mark_)) {
      // The started program may bring its window to the front; it passes that right on.
      DWORD Owner = 0;
      GetWindowThreadProcessId(Window, &Owner);
      AllowSetForegroundWindow(Owner);
      // In messages of at most HandOverLimit bytes; what was not taken stays this process's.
      std::size_t Sent = 0;
      while (Sent < Files.size()) {
        std::vector<std::string> Part;
        std::size_t Bytes = 0;
        for (std::size_t I = Sent; I < Files.size(); ++I) {
          Bytes += Files[I].size() + 1;
          if (!Part.empty() && Bytes > HandOverLimit)
            break;
          Part.push_back(Files[I]);
        }
        if (!Send(Window, Part))
          break;
        Sent += Part.size();
      }
      return {Files.begin() + static_cast<std::ptrdiff_t>(Sent), Files.end()};
    }
    if (GetTickCount64() >= Deadline)
      return Files;
    Sleep(LookAgainMs);
  }
}

HWND HandOverWindow(const std::wstring& Mark) {
  if (Mark.empty())
    return nullptr;
  TMarkSearch Search{&Mark};
  EnumWindows(FindMarked, reinterpret_cast<LPARAM>(&Search));
  return Search.Found;
}
