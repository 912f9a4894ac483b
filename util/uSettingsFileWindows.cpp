// The settings file's whole-file read and replace on Windows. Skeleton: to be completed.

#include "uSettingsFile.h"

TWholeFileRead ReadWholeFile(const std::string& /*Path*/, std::size_t /*MaxBytes*/,
                             std::string& /*Text*/, std::string& Error) {
  Error = "not implemented";
  return TWholeFileRead::Failed;
}

bool ReplaceWholeFile(const std::string& /*Path*/, const std::string& /*Text*/,
                      std::string& Error) {
  Error = "not implemented";
  return false;
}
