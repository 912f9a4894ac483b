#pragma once
// A scratch file for the fuzz targets that need their input on disk. It lives in memory
// (/dev/shm) where there is one, so the many writes and flushes of a fuzz run cost no disk.

#include <cstdlib>
#include <string>

#include <unistd.h>

inline const std::string& ScratchFolder() {
  static const std::string Folder = [] {
    std::string Template =
        std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/tovrast-fuzz-XXXXXX";
    if (!mkdtemp(Template.data()))
      std::abort();
    // Removed at exit; a crash leaves it, with the input that caused it saved by the fuzzer.
    static const std::string Kept = Template;
    std::atexit([] {
      const std::string Cmd = "rm -rf '" + Kept + "'";
      [[maybe_unused]] const int Rc = std::system(Cmd.c_str());
    });
    return Template + "/";
  }();
  return Folder;
}
