#pragma once
// How far a running batch has come, and about how long it has left: the running row's state.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "uUtility.h"

// Where a running batch stands.
struct TBatchProgress {
  std::int64_t BatchBytes = 0;   // the bytes of its files, counted as it starts
  std::int64_t DoneBytes = 0;    // of the files it has converted
  std::int64_t CurrentBytes = 0; // the size of the file being converted
  std::int64_t StartMs = 0;      // when it began, on the clock NowMs is read from
  // The running file's copy: its bytes done of its total, once it reported any.
  std::optional<std::pair<std::int64_t, std::int64_t>> File;
};

// The running row's state: "converting 40 % (file 2 of 5; batch 23 % of 1.2 GB, about 40 s
// left)", Number of Count files, with the batch's share only when its size is known and the
// estimate only once it means something (3 s in and a hundredth done): seconds below 90, else
// minutes. NowMs is read from the same clock as StartMs.
std::string RunningStateText(const TBatchProgress& Progress, std::size_t Number, std::size_t Count,
                             std::int64_t NowMs, const TFormatSettings& Settings);
