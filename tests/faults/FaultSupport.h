#pragma once
// Running a program for the fault tests, with the fault library preloaded into it. The child
// process itself is TestSupport.h's.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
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

// Whether this run of the tests has the programs copy with read and write throughout (the test
// program is registered twice, once with TOVRAST_FAULT_TEST_PATH=readwrite): every row then
// runs with the fault library refusing copy_file_range, as a kernel or file system without it
// does. Otherwise the programs take their in-kernel copy wherever the kernel offers it.
inline bool ReadWritePath() {
  const char* Path = std::getenv("TOVRAST_FAULT_TEST_PATH");
  return Path && std::string(Path) == "readwrite";
}

// The environment that preloads the fault library into a program. A sanitizer build's runtime
// insists on coming first among the preloaded libraries; it is told not to check.
inline std::vector<std::string> ShimEnv(std::vector<std::string> Settings) {
  if (ReadWritePath())
    Settings.emplace_back("TOVRAST_FAULT_COPY=refuse");
  Settings.push_back(std::string("LD_PRELOAD=") + TOVRAST_FAULT_SHIM);
  const char* Asan = std::getenv("ASAN_OPTIONS");
  Settings.push_back(std::string("ASAN_OPTIONS=") + (Asan && *Asan ? Asan + std::string(":") : "") +
                     "verify_asan_link_order=0");
  return Settings;
}

// The environment of a row that needs no fault of the library's own: the library still comes
// along on the read and write run, to refuse the in-kernel copy.
inline std::vector<std::string> PathEnv(std::vector<std::string> Settings) {
  return ReadWritePath() ? ShimEnv(std::move(Settings)) : Settings;
}

} // namespace faults
