#pragma once
// Running a program for the fault tests, with the fault library preloaded into it. The child
// process itself is TestSupport.h's.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace faults {

namespace fs = std::filesystem;

using testsupport::Lines;
using testsupport::Listing;
using testsupport::ReadText;
using testsupport::RunChild;
using testsupport::TChild;
using testsupport::TRunResult;
using testsupport::WithoutDacOverride;

// The environment that preloads the fault library into a program. A sanitizer build's runtime
// insists on coming first among the preloaded libraries; it is told not to check.
inline std::vector<std::string> ShimEnv(std::vector<std::string> Settings) {
  Settings.push_back(std::string("LD_PRELOAD=") + TOVRAST_FAULT_SHIM);
  const char* Asan = std::getenv("ASAN_OPTIONS");
  Settings.push_back(std::string("ASAN_OPTIONS=") + (Asan && *Asan ? Asan + std::string(":") : "") +
                     "verify_asan_link_order=0");
  return Settings;
}

} // namespace faults
