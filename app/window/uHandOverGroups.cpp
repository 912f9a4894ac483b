/*
 * Each arrival is timed against the previous one to extend the group or start afresh; Due leaves
 * the group filled, so a late file reopens it whole.
 */
#include "uHandOverGroups.h"

#include <algorithm>
#include <utility>

#include "uClock.h"

THandOverGroups::THandOverGroups(std::function<std::int64_t()> Clock) : Clock_(std::move(Clock)) {
  if (!Clock_)
    Clock_ = MonotonicMilliseconds;
}

std::optional<std::int64_t> THandOverGroups::Arrive(const std::vector<std::string>& Paths) {
  if (Paths.empty())
    return std::nullopt;
  const std::int64_t Now = Clock_();
  if (!Last_ || Now - *Last_ > GroupMs)
    Group_.clear();
  // This moves even when every path is a duplicate.
  Last_ = Now;
  for (const std::string& Path : Paths)
    if (std::find(Group_.begin(), Group_.end(), Path) == Group_.end())
      Group_.push_back(Path);
  return GatherMs;
}
