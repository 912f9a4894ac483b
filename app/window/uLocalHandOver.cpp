#include "uLocalHandOver.h"

#include <chrono>
#include <thread>

#include "uFiles.h"
#include "uHandOverMessage.h"

namespace {

// How often a later start looks again while the first one starts to listen (ms).
constexpr int LookAgainMs = 50;
// How long the window reads one connection (ms): the sender writes its message at once.
constexpr int ReadMs = 2000;
// The answer that the files were taken.
constexpr char Taken = '\1';

bool Plain(unsigned char Byte) {
  return (Byte >= 'a' && Byte <= 'z') || (Byte >= 'A' && Byte <= 'Z') ||
         (Byte >= '0' && Byte <= '9') || Byte == '.' || Byte == '_' || Byte == ':' || Byte == '-';
}

// Sends one message and waits for the answer; true when the window took the files.
bool Send(const std::string& Path, const std::string& Message, int WaitMs, std::error_code& Error) {
  TLocalSocket Socket;
  std::string Answer;
  Error = ConnectUserSocket(Path, Socket);
  if (!Error)
    Error = Socket.WriteAll(Message, WaitMs);
  if (!Error)
    Error = Socket.EndWriting();
  if (!Error)
    Error = Socket.ReadAll(1, WaitMs, Answer);
  return !Error && Answer == std::string(1, Taken);
}

} // namespace

std::string LocalHandOverDisplay(const std::string& Platform, const std::string& X11Display,
                                 const std::string& WaylandDisplay) {
  if (Platform == "xcb" && !X11Display.empty()) {
    // ":0.1" is screen 1 of display ":0".
    const std::size_t Colon = X11Display.rfind(':');
    const std::size_t Dot = X11Display.find('.', Colon == std::string::npos ? 0 : Colon);
    return "x11" + X11Display.substr(0, Dot);
  }
  if (Platform.rfind("wayland", 0) == 0)
    return "wayland:" + (WaylandDisplay.empty() ? std::string("wayland-0") : WaylandDisplay);
  return {};
}

std::string LocalHandOverSocketName(const std::string& Display) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string Name = "io.github.tovrast.Tovrast-";
  for (const char C : Display) {
    const auto Byte = static_cast<unsigned char>(C);
    if (Plain(Byte)) {
      Name += C;
    } else {
      Name += '%';
      Name += Hex[Byte >> 4];
      Name += Hex[Byte & 0xF];
    }
  }
  return Name + ".socket";
}

TLocalHandOver::TLocalHandOver(const std::string& Display) {
  if (Display.empty())
    return;
  std::string Folder;
  if (const std::error_code Error = UserRuntimeFolder(Folder)) {
    Refuse("'" + Folder + "'", Error);
    return;
  }
  Path_ = Folder + "/" + LocalHandOverSocketName(Display);
}

void TLocalHandOver::Refuse(const std::string& What, const std::error_code& Error) {
  Refusal_ = What + ": " + SysErrorText(Error);
}

bool TLocalHandOver::Claim() {
  if (Path_.empty() || Server_.Listening())
    return Server_.Listening();
  const std::error_code Error = Server_.Listen(Path_);
  if (Error && Error != std::errc::address_in_use)
    Refuse("'" + Path_ + "'", Error);
  return !Error;
}

std::vector<std::string> TLocalHandOver::Give(const std::vector<std::string>& Files, int WaitMs) {
  if (Path_.empty() || Files.empty())
    return Files;
  const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
  for (;;) {
    // Taken when free: by the first start, or when the window closed meanwhile.
    if (Claim() || !Refusal_.empty())
      return Files;
    std::vector<std::string> Left;
    const std::vector<std::string> Messages = HandOverMessages(Files, Left);
    std::error_code Error;
    std::size_t Sent = 0;
    for (; Sent < Messages.size(); ++Sent)
      if (!Send(Path_, Messages[Sent], WaitMs, Error))
        break;
    if (Sent == Messages.size())
      return Left;
    // Only a window still starting to listen is waited for; it has nothing yet, so nothing has
    // been handed over.
    const bool Starting = Sent == 0 && (Error == std::errc::no_such_file_or_directory ||
                                        Error == std::errc::connection_refused);
    if (!Starting || std::chrono::steady_clock::now() >= Deadline) {
      if (Error)
        Refuse("'" + Path_ + "'", Error);
      else
        Refusal_ = "'" + Path_ + "': the window did not take the files";
      // What was not taken stays this process's, in its order when nothing was.
      if (Sent == 0)
        return Files;
      for (std::size_t I = Sent; I < Messages.size(); ++I)
        if (const std::optional<std::vector<std::string>> Paths = ReadHandOverMessage(Messages[I]))
          Left.insert(Left.end(), Paths->begin(), Paths->end());
      return Left;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(LookAgainMs));
  }
}

std::optional<std::vector<std::string>> TLocalHandOver::Take() {
  TLocalSocket Connection;
  if (Server_.Accept(Connection) || !Connection.Open())
    return std::nullopt;
  std::string Bytes;
  if (Connection.ReadAll(HandOverMessageLimit, ReadMs, Bytes))
    return std::nullopt;
  std::optional<std::vector<std::string>> Files = ReadHandOverMessage(Bytes);
  if (Files && Connection.WriteAll(std::string(1, Taken), ReadMs))
    return std::nullopt;
  return Files;
}
