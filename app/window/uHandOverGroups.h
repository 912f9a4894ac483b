#pragma once
// The files later starts of the program hand to the running window, gathered into groups: a file
// manager opens each of several selected files with a program of its own, whose file arrives
// alone, and single files given one after the other would each replace the one before instead
// of forming a batch. Each arrival waits GatherMs before the group is opened; a file that comes
// within GroupMs of the group's last one, as on a busy machine the later programs' files do,
// joins the group, which is then opened again whole. The view keeps one timer: it starts it
// again for the time Arrive returns, and calls Due when it runs out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class THandOverGroups {
public:
  // How long the window waits after an arrival before it opens the group (ms).
  static constexpr std::int64_t GatherMs = 300;
  // How long after the group's last arrival a file still joins the group (ms).
  static constexpr std::int64_t GroupMs = 3000;

  // Clock gives steady milliseconds; by default the program's coarse steady clock.
  explicit THandOverGroups(std::function<std::int64_t()> Clock = {});

  // Paths (full paths) arrived: they join the group, or start a new one when the group's last
  // arrival is more than GroupMs ago; a path already in the group is not added twice. Returns
  // the milliseconds after which the view calls Due (its timer started again), nothing when
  // Paths is empty.
  std::optional<std::int64_t> Arrive(const std::vector<std::string>& Paths);
  // The view's timer ran out: the group to open whole, in the order its files came.
  const std::vector<std::string>& Due() const { return Group_; }

private:
  std::function<std::int64_t()> Clock_;
  std::vector<std::string> Group_;
  std::optional<std::int64_t> Last_;
};
