#include "Version.h"

#include "verinfo.h"

namespace {

// The build number, worked out from FileVersion on first use. It stays empty when FileVersion
// ends in '.', so that case is worked out again on every call, with the same outcome.
std::string& CachedBuild() {
  static std::string Build;
  return Build;
}

} // namespace

std::string GetBuildText() {
  std::string& Build = CachedBuild();
  if (Build.empty()) {
    std::string S = GetVersionItem(3, false);
    // Everything after the last '.' is the build number.
    const std::string::size_type Dot = S.rfind('.');
    if (Dot != std::string::npos)
      S.erase(0, Dot + 1);
    Build = S;
  }
  return "Build " + Build;
}

void ResetBuildText() {
  CachedBuild().clear();
}
