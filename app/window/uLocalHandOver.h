#pragma once
// One window for many files on Linux: a start of the window program with FILE arguments hands
// them to the window already running for the same user on the same display, and ends. A file
// manager that opens several selected files with one program each, or a second "tovrast FILE"
// from a terminal, fills one window's batch instead of opening a window on top of the first
// (both of which would read and write the same settings file).
//
// The first start listens on a local socket in the user's runtime folder (UserRuntimeFolder),
// named after the application and the display: a window on one display does not take the files
// of a start on another (another X server, a remote session), which would show them where
// nobody looks. Later starts connect, checking first that the socket and its folder are the
// user's and then that the process listening runs as the user, and send the full paths
// (uHandOverMessage); the window checks that the process at the other end is the user's before
// it reads anything, and answers one byte when it has taken the files. Where any of that fails,
// the later start opens a window of its own rather than lose the files.

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "uLocalSocket.h"

// How long a later start waits for the first one's window to listen, and for it to take the
// files (ms).
constexpr int LocalHandOverWaitMs = 10000;

// The display a window of the toolkit's Platform shows on, from the DISPLAY and WAYLAND_DISPLAY
// values: "x11:0" for X (the screen number dropped: one display, one window), "wayland:NAME" for
// Wayland (its default name when unset); empty for any other platform (offscreen), which hands
// nothing over.
std::string LocalHandOverDisplay(const std::string& Platform, const std::string& X11Display,
                                 const std::string& WaylandDisplay);
// The socket's name for a display ("x11:0", "wayland:wayland-0"): the application's ID and the
// display, bytes outside letters, digits, '.', '_', ':' and '-' written as %XX.
std::string LocalHandOverSocketName(const std::string& Display);

class TLocalHandOver {
public:
  // Display names the display the window shows on; empty for none (an offscreen window), which
  // takes and hands over nothing.
  explicit TLocalHandOver(const std::string& Display);

  // Takes the place of the window when no other process holds it; true when this one does.
  bool Claim();
  bool Claimed() const { return Server_.Listening(); }
  // The listening socket while Claimed, to wait on for connections.
  int Handle() const { return Server_.Handle(); }
  // Hands Files (full paths) to the running window, waiting up to WaitMs for it to listen and
  // again for it to take each message, and taking its place when it is free. Returns the files left
  // to this process: none when all were handed over, all when it took the place or no window took
  // them.
  std::vector<std::string> Give(const std::vector<std::string>& Files,
                                int WaitMs = LocalHandOverWaitMs);
  // The files of one waiting connection from the user, answered as taken; nothing when none
  // waits or it was not a well-formed hand-over from the user.
  std::optional<std::vector<std::string>> Take();
  // Why files were not handed over or cannot be taken: the socket's path and the reason, for the
  // program's standard error; empty when nothing was refused.
  const std::string& Refusal() const { return Refusal_; }

private:
  void Refuse(const std::string& What, const std::error_code& Error);
  std::string Path_;
  TLocalSocketServer Server_;
  std::string Refusal_;
};
