// The stream check: any bytes, fed whole and in blocks of sizes the input itself chooses, must
// give the same summary, and the summary must hold together.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "StreamCheck.h"
#include "StreamText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1)
    return 0;
  // The first byte seeds the block sizes; the rest is the stream.
  unsigned Seed = Data[0];
  const unsigned char* Stream = Data + 1;
  const std::size_t Length = Size - 1;

  TStreamCheck Whole;
  Whole.Feed(Stream, Length);
  const TStreamSummary Expected = Whole.Finish();

  TStreamCheck Split;
  for (std::size_t I = 0; I < Length;) {
    Seed = Seed * 1103515245U + 12345U;
    const std::size_t Block = std::min<std::size_t>(Length - I, 1 + (Seed >> 16) % 300);
    Split.Feed(Stream + I, Block);
    I += Block;
  }
  if (!(Split.Finish() == Expected))
    std::abort();

  const TStreamSummary& S = Expected;
  if (S.Bytes != static_cast<std::int64_t>(Length) || S.Outside > S.Bytes || S.Outside < 0)
    std::abort();
  if (S.GpsEpochs + S.GnssEpochs + S.Positions + S.Ephemerides + S.Gsof + S.Other > S.Packets)
    std::abort();
  if (S.GpsEpochs > 0 && (S.SpanMs < 0 || S.IntervalMs < 0))
    std::abort();
  // The text says the stream is whole exactly when it is, and never speaks of damage it did not
  // count.
  const std::string Text = StreamSummaryText(S);
  const bool SaysWhole = Text.ends_with("; no damage");
  if (S.IsTrimble() && SaysWhole != S.IsWhole())
    std::abort();
  if ((Text.find("damaged packet") != std::string::npos) != (S.IsTrimble() && S.Damaged > 0))
    std::abort();
  return 0;
}
