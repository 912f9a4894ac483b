/*
 * Turns a snapshot of the batch into the running row's text: the current file's copied share,
 * scaled to its size, joins the finished files' bytes, and that sum drives both the batch
 * percentage and the time left.
 */
#include "uBatchProgress.h"

#include <cmath>

#include "uBatchQueue.h"
#include "uTexts.h"

std::string RunningStateText(const TBatchProgress& Progress, std::size_t Number, std::size_t Count,
                             std::int64_t NowMs, const TFormatSettings& Settings) {
  // The bytes of the batch done so far: the files before, and the share of this one its copy
  // has reached.
  std::int64_t Done = Progress.DoneBytes;
  int FilePercent = 0;
  if (Progress.File && Progress.File->second > 0) {
    const double Share =
        static_cast<double>(Progress.File->first) / static_cast<double>(Progress.File->second);
    FilePercent = static_cast<int>(Share * 100);
    // Only the ratio of the copy's figures counts, so their total may differ from CurrentBytes: 50
    // of 200 with CurrentBytes 1000 adds 250.
    Done += static_cast<std::int64_t>(Share * static_cast<double>(Progress.CurrentBytes));
  }
  std::string Text = std::string(StateWords(TBatchState::Converting)) + " " +
                     std::to_string(FilePercent) + " % (file " +
                     FormatGroupedInt(static_cast<std::int64_t>(Number), Settings) + " of " +
                     FormatGroupedInt(static_cast<std::int64_t>(Count), Settings);
  const std::int64_t Total = Progress.BatchBytes;
  if (Total > 0) {
    const auto BatchPercent =
        static_cast<int>(static_cast<double>(Done) * 100 / static_cast<double>(Total));
    Text += "; batch " + std::to_string(BatchPercent) + " % of " + ShortSizeText(Total, Settings);
    const std::int64_t Elapsed = NowMs - Progress.StartMs;
    // Total is positive here, so reaching a hundredth also keeps Done from being a zero divisor
    // below.
    if (Elapsed >= 3000 && Done * 100 >= Total && Done < Total) {
      const double Left = static_cast<double>(Elapsed) * static_cast<double>(Total - Done) /
                          static_cast<double>(Done) / 1000;
      // 300 of 1200 MB in 20 s leaves 60 s; from 90 s, rounding gives at least 2 min.
      Text += Left < 90 ? ", about " + std::to_string(std::lround(Left)) + " s left"
                        : ", about " + std::to_string(std::lround(Left / 60)) + " min left";
    }
  }
  return Text + ")";
}
