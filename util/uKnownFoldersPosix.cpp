// The per-user and shared configuration folders of the XDG base directory layout.

#include "uKnownFolders.h"
#include "uUtility.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>
#include <vector>

const bool UseCommonAppData = false;

namespace {

bool IsAbsolute(const std::string& P) {
  return std::filesystem::path(P).is_absolute();
}

// P with exactly one trailing PathDelim.
std::string WithOneSlash(std::string P) {
  while (P.size() > 1 && P.back() == PathDelim)
    P.pop_back();
  return AddTrailingBackslash(P);
}

// The user's home folder: $HOME, or the password database's entry when HOME is not set. A HOME
// that is set but relative gives empty text rather than a folder that depends on where the
// program was started.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home)
    return IsAbsolute(home) ? std::string(home) : std::string();
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found ||
      !found->pw_dir)
    return std::string();
  const std::string dir = found->pw_dir;
  return IsAbsolute(dir) ? dir : std::string();
}

std::string LocalConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && IsAbsolute(xdg))
    return xdg;
  const std::string home = HomeFolder();
  if (home.empty())
    return std::string();
  return WithOneSlash(home) + ".config";
}

std::string CommonConfigFolder() {
  if (const char* dirs = std::getenv("XDG_CONFIG_DIRS")) {
    const std::string list = dirs;
    std::size_t i = 0;
    while (i <= list.size()) {
      auto j = list.find(':', i);
      if (j == std::string::npos)
        j = list.size();
      std::string entry = list.substr(i, j - i);
      if (IsAbsolute(entry))
        return entry;
      i = j + 1;
    }
  }
  return "/etc/xdg";
}

} // namespace

std::string GetSpecialFolder(int Csidl) {
  try {
    std::string folder;
    if (Csidl == CSIDL_LOCAL_APPDATA)
      folder = LocalConfigFolder();
    else if (Csidl == CSIDL_COMMON_APPDATA)
      folder = CommonConfigFolder();
    if (folder.empty())
      return std::string();
    return WithOneSlash(folder);
  } catch (...) {
    return std::string();
  }
}

std::string GetAppDataFolderFor(bool Common) {
  return GetSpecialFolder(Common ? CSIDL_COMMON_APPDATA : CSIDL_LOCAL_APPDATA);
}

std::string GetAppDataFolder() {
  return GetAppDataFolderFor(UseCommonAppData);
}
