// The number texts with any separators: grouping any text, grouping any 64-bit integer, and any
// double with any number of decimals. The fast paths must give what the general routines give,
// and the integer grouping must read back as the number.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "uUtility.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  FuzzedDataProvider In(Data, Size);
  TFormatSettings Settings;
  Settings.ThousandSeparator = In.ConsumeRandomLengthString(4);
  Settings.DecimalSeparator = In.ConsumeRandomLengthString(4);
  const std::int64_t Integer = In.ConsumeIntegral<std::int64_t>();
  const double Real = In.ConsumeFloatingPoint<double>();
  const int Decimals = In.ConsumeIntegralInRange<int>(-4, 40);
  const std::string Text = In.ConsumeRemainingBytesAsString();

  (void)AddThousandSeparators(Text, Settings);
  if (FormatFixed(Real, Decimals, Settings) !=
      number_text::FormatFixedGeneral(Real, Decimals, Settings))
    std::abort();

  const std::string Grouped = FormatGroupedInt(Integer, Settings);
  if (Grouped != number_text::FormatGroupedIntGeneral(Integer, Settings))
    std::abort();
  const std::string& Sep = Settings.ThousandSeparator;
  if (Sep.size() == 1 && Sep.find_first_of("0123456789-") == std::string::npos &&
      static_cast<unsigned char>(Sep[0]) > ' ' && static_cast<unsigned char>(Sep[0]) < 0x80) {
    std::string Digits;
    for (char C : Grouped)
      if (C != Sep[0])
        Digits += C;
    if (Digits != std::to_string(Integer))
      std::abort();
  }
  return 0;
}
