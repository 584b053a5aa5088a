#include "probe/core/scenario_lines.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "probe/core/probe_core.h"

namespace vantor::probe {

bool ScenarioKeyIs(const char *line, const char *key)
{
    return strncasecmp(line, key, 4) == 0;
}

bool FieldScanner::Read(int &out)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(p_, &end, 10);
    if (end == p_ || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    out = static_cast<int>(value);
    p_ = end;
    return true;
}

bool FieldScanner::Read(double &out)
{
    char *end = nullptr;
    const double value = std::strtod(p_, &end);
    // No state of these designs comes near the limit; a number beyond it is an edit or
    // garbage, and taking it would write a text longer than the line.
    if (end == p_ || !(std::fabs(value) <= kScenarioNumberLimit)) return false;
    out = value;
    p_ = end;
    return true;
}

namespace {

int FormatArgs(char (&buf)[kScenarioValueSize], const char *format, va_list args)
{
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    if (static_cast<std::size_t>(n) < sizeof buf) return n;
    // Truncated: drop the partial field.
    char *last_blank = std::strrchr(buf, ' ');
    if (last_blank != nullptr) *last_blank = '\0';
    return static_cast<int>(std::strlen(buf));
}

} // namespace

int FormatValues(char (&buf)[kScenarioValueSize], const char *format, ...)
{
    va_list args;
    va_start(args, format);
    const int n = FormatArgs(buf, format, args);
    va_end(args);
    return n;
}

void WriteValues(FILEHANDLE scn, const char *key, const char *format, ...)
{
    char item[5];
    std::snprintf(item, sizeof item, "%.4s", key);
    char value[kScenarioValueSize];
    va_list args;
    va_start(args, format);
    FormatArgs(value, format, args);
    va_end(args);
    oapiWriteScenario_string(scn, item, value);
}

bool ProbeCore::LoadModeLine(const char *line, const char *key)
{
    if (!ScenarioKeyIs(line, key)) return false;
    const int read =
        ScanFields(line + 4, failure_status, killrot_active, sunpoint_active, bus_temp, tps_temp);
    // Keep an edited temperature inside the model's range, as a step would.
    const ThermalParams &p = design.thermal;
    if (read >= 4) bus_temp = std::fmin(std::fmax(bus_temp, p.min_temp), p.max_temp);
    if (read >= 5) tps_temp = std::fmin(std::fmax(tps_temp, p.min_temp), p.max_temp);
    return true;
}

void ProbeCore::SaveModeLine(FILEHANDLE scn, const char *key)
{
    WriteValues(scn, key, "%d %d %d %0.4f %0.4f", failure_status, killrot_active, sunpoint_active, bus_temp,
                tps_temp);
}

} // namespace vantor::probe
