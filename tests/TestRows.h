#pragma once
// Table rows printed and named by their Name (or name) field. Free of any operating-system call,
// so the Windows tests use it too; TestSupport.h brings it in for the others.

#include <ostream>
#include <string>

namespace testing {
template <class ParamType> struct TestParamInfo;
} // namespace testing

namespace testsupport {

// A table row prints as its name (Name or name), so that a failure names the row instead of
// dumping its bytes. A test file brings it in with `using testsupport::PrintTo;` in the namespace
// of its row types, where GoogleTest looks for it.
template <typename Row>
requires requires(const Row& r) {
  r.Name;
} || requires(const Row& r) {
  r.name;
}
void PrintTo(const Row& row, std::ostream* os) {
  if constexpr (requires { row.Name; })
    *os << row.Name;
  else
    *os << row.name;
}

// The row's name as the test's name: INSTANTIATE_TEST_SUITE_P(..., RowName<Row>).
template <typename Row> std::string RowName(const testing::TestParamInfo<Row>& info) {
  if constexpr (requires { info.param.Name; })
    return info.param.Name;
  else
    return info.param.name;
}

} // namespace testsupport
