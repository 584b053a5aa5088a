// Calendar dates of the scenarios' modified Julian dates, through ERFA.
#pragma once

#include <string>
#include <string_view>

namespace vantor::cli {

// The time scale of the scenarios' MJD: the ephemeris is evaluated at it as TDB.
inline constexpr std::string_view kTimeScale = "TDB";
// Calendar date and time of a modified Julian date (in kTimeScale), through ERFA:
// "YYYY-MM-DD HH:MM:SS"; "MJD N" where the calendar has none.
std::string FormatMjd(double mjd);

} // namespace vantor::cli
