// The report's calendar dates: MJD through ERFA's calendar, rounded to the second.
#include <gtest/gtest.h>

#include <utility>

#include "mission/summary.h"

namespace mission = vantor::mission;

TEST(ReportDates, CalendarDatesThroughErfaRoundToTheSecond)
{
    const std::pair<double, const char *> cases[] = {
        {51544.5, "2000-01-01 12:00:00"},
        {61000.0, "2025-11-21 00:00:00"},
        {61000.0 + 83.92 / 86400, "2025-11-21 00:01:24"},
        {60000.0 + 86399.6 / 86400, "2023-02-26 00:00:00"}, // rounds into the next day
        {15020.0, "1900-01-01 00:00:00"},
    };
    for (const auto &[mjd, date] : cases)
        EXPECT_EQ(mission::FormatMjd(mjd), date) << mjd;
}
