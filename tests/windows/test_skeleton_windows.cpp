// Placeholder until the Windows tests of each unit arrive: the core links and runs under wine.

#include <gtest/gtest.h>

#include "HeaderPreview.h"
#include "uUtility.h"

TEST(WindowsBuild, NumberTextsRun) {
  EXPECT_EQ(FormatGroupedInt(1234567, TFormatSettings{}), "1,234,567");
}
