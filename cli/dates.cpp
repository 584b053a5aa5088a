/*
 * Rounds to whole seconds, and gives the plain number whenever ERFA returns a nonzero status.
 */
#include "cli/dates.h"

#include <erfa.h>

#include <cmath>
#include <cstdio>

#include "cli/text.h"

namespace vantor::cli {

std::string FormatMjd(double mjd)
{
    int y = 0, m = 0, d = 0, hmsf[4] = {};
    const std::string scale(kTimeScale);
    // ERFA takes the date as two summands; 51544.5 gives 2000-01-01 12:00:00.
    if (!std::isfinite(mjd) || eraD2dtf(scale.c_str(), 0, 2400000.5, mjd, &y, &m, &d, hmsf) != 0)
        return "MJD " + Fmt("%.6f", mjd);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, hmsf[0], hmsf[1], hmsf[2]);
    return buf;
}

} // namespace vantor::cli
