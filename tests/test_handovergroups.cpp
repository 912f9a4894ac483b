// The grouping of handed-over files: files arriving at given times, the window's one timer run
// as the view runs it, and the groups it opens then.

#include "uHandOverGroups.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::PrintTo;
using testsupport::RowName;

struct TAt {
  std::int64_t Ms;
  std::vector<std::string> Files;
  bool operator==(const TAt& Other) const = default;
};

void PrintTo(const TAt& At, std::ostream* Os) {
  *Os << At.Ms << ":";
  for (const std::string& File : At.Files)
    *Os << " " << File;
}

struct TGroupRow {
  std::string Name;
  std::vector<TAt> Arrivals;
  std::vector<TAt> Opened; // when the timer ran out, and the group opened then
};

class HandOverGroupsTest : public testing::TestWithParam<TGroupRow> {};

TEST_P(HandOverGroupsTest, OpensTheGroups) {
  const TGroupRow& Row = GetParam();
  std::int64_t Now = 0;
  THandOverGroups Groups([&Now] { return Now; });
  // The view's timer: when it runs out, if it runs.
  std::optional<std::int64_t> Timer;
  std::vector<TAt> Opened;
  const auto RunTimerUntil = [&](std::int64_t Ms) {
    if (Timer && *Timer <= Ms) {
      Now = *Timer;
      Timer.reset();
      Opened.push_back({Now, Groups.Due()});
    }
  };
  for (const TAt& Arrival : Row.Arrivals) {
    RunTimerUntil(Arrival.Ms);
    Now = Arrival.Ms;
    if (const std::optional<std::int64_t> Wait = Groups.Arrive(Arrival.Files))
      Timer = Now + *Wait;
  }
  RunTimerUntil(INT64_MAX);
  EXPECT_EQ(Opened, Row.Opened);
}

INSTANTIATE_TEST_SUITE_P(
    Arrivals, HandOverGroupsTest,
    testing::Values(
        TGroupRow{"OneFile", {{0, {"/a"}}}, {{300, {"/a"}}}},
        TGroupRow{"SeveralInOneArrival", {{0, {"/a", "/b", "/c"}}}, {{300, {"/a", "/b", "/c"}}}},
        // Each arrival starts the wait again: three programs started together, one group.
        TGroupRow{"ThreeStartsTogether",
                  {{0, {"/a"}}, {50, {"/b"}}, {120, {"/c"}}},
                  {{420, {"/a", "/b", "/c"}}}},
        TGroupRow{"ArrivalJustBeforeTheTimer", {{0, {"/a"}}, {299, {"/b"}}}, {{599, {"/a", "/b"}}}},
        // A late one joins the group already opened, which is opened again whole.
        TGroupRow{"LateFileReopensTheGroup",
                  {{0, {"/a"}}, {100, {"/b"}}, {2000, {"/c"}}},
                  {{400, {"/a", "/b"}}, {2300, {"/a", "/b", "/c"}}}},
        TGroupRow{"JoinsAtExactlyGroupMs",
                  {{0, {"/a"}}, {3000, {"/b"}}},
                  {{300, {"/a"}}, {3300, {"/a", "/b"}}}},
        TGroupRow{
            "NewGroupPastGroupMs", {{0, {"/a"}}, {3001, {"/b"}}}, {{300, {"/a"}}, {3301, {"/b"}}}},
        // Measured from the group's last arrival, not its first.
        TGroupRow{"ChainOfLateFiles",
                  {{0, {"/a"}}, {2500, {"/b"}}, {5000, {"/c"}}},
                  {{300, {"/a"}}, {2800, {"/a", "/b"}}, {5300, {"/a", "/b", "/c"}}}},
        TGroupRow{"SameFilesAgain",
                  {{0, {"/a", "/b"}}, {100, {"/b", "/a", "/c"}}},
                  {{400, {"/a", "/b", "/c"}}}},
        TGroupRow{"SameFileAfterTheGroupEnded",
                  {{0, {"/a"}}, {9000, {"/a"}}},
                  {{300, {"/a"}}, {9300, {"/a"}}}},
        // Nothing arrived: the timer is not started again.
        TGroupRow{"EmptyArrival", {{0, {"/a"}}, {200, {}}}, {{300, {"/a"}}}},
        TGroupRow{"OnlyEmpty", {{0, {}}}, {}}),
    RowName<TGroupRow>);

} // namespace
