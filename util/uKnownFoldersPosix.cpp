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
  const char* Home = std::getenv("HOME");
  if (Home && *Home)
    return IsAbsolute(Home) ? std::string(Home) : std::string();
  long Size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> Buf(Size > 0 ? static_cast<std::size_t>(Size) : 16384);
  passwd Pw{};
  passwd* Found = nullptr;
  if (::getpwuid_r(::getuid(), &Pw, Buf.data(), Buf.size(), &Found) != 0 || !Found ||
      !Found->pw_dir)
    return std::string();
  const std::string Dir = Found->pw_dir;
  return IsAbsolute(Dir) ? Dir : std::string();
}

std::string LocalConfigFolder() {
  const char* Xdg = std::getenv("XDG_CONFIG_HOME");
  if (Xdg && IsAbsolute(Xdg))
    return Xdg;
  const std::string Home = HomeFolder();
  if (Home.empty())
    return std::string();
  return WithOneSlash(Home) + ".config";
}

std::string CommonConfigFolder() {
  if (const char* Dirs = std::getenv("XDG_CONFIG_DIRS")) {
    const std::string List = Dirs;
    std::size_t I = 0;
    while (I <= List.size()) {
      auto J = List.find(':', I);
      if (J == std::string::npos)
        J = List.size();
      std::string Entry = List.substr(I, J - I);
      if (IsAbsolute(Entry))
        return Entry;
      I = J + 1;
    }
  }
  return "/etc/xdg";
}

} // namespace

std::string GetSpecialFolder(int Csidl) {
  try {
    std::string Folder;
    if (Csidl == CSIDL_LOCAL_APPDATA)
      Folder = LocalConfigFolder();
    else if (Csidl == CSIDL_COMMON_APPDATA)
      Folder = CommonConfigFolder();
    if (Folder.empty())
      return std::string();
    return WithOneSlash(Folder);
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
