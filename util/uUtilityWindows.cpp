// The operating-system half of uUtility for Windows. Skeleton: to be completed.

#include "uFileSizeEx.h"
#include "uFiles.h"
#include "uUtility.h"
#include "uUtilityPlatform.h"

TFormatSettings FormatSettingsFromLocale() {
  return {};
}

std::string ExpandFileName(const std::string& S) {
  return S;
}

std::string ExecutablePath() {
  return {};
}

bool GetVolumeLabelOf(const std::string& /*Path*/, std::string& Label) {
  Label.clear();
  return false;
}

bool SafeFileExists(const std::string& /*Path*/) {
  return false;
}

bool SafeDirectoryExists(const std::string& /*Path*/) {
  return false;
}

bool uutility_platform::CreateDir(const std::string& /*D*/) {
  return false;
}

std::int64_t FileSize64(const std::string& /*Name*/) {
  return 0;
}

std::int32_t DateTimeToFileDate(std::int64_t /*UnixSeconds*/) {
  return -1;
}

std::int64_t FileDateToDateTime(std::int32_t /*FileDate*/) {
  return -1;
}

std::int64_t CaptureFileTime(std::int64_t /*UnixSeconds*/) {
  return -1;
}

bool CopyFileDate(const std::string& /*Source*/, const std::string& /*Dest*/) {
  return false;
}
