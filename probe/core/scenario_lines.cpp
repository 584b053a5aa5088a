#include "probe/core/scenario_lines.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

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

void FieldWriter::Write(int v)
{
    char field[16];
    Append(field, std::snprintf(field, sizeof field, "%d", v));
}

void FieldWriter::Write(double v)
{
    char field[kScenarioValueSize];
    Append(field, std::snprintf(field, sizeof field, "%0.4f", v));
}

void FieldWriter::Append(const char *field, int n)
{
    const int blank = len_ > 0 ? 1 : 0;
    // A field cut short would read back as another number.
    if (full_ || n < 0 || static_cast<std::size_t>(len_ + blank + n) >= kScenarioValueSize) {
        full_ = true;
        return;
    }
    if (blank) buf_[len_++] = ' ';
    std::memcpy(buf_ + len_, field, static_cast<std::size_t>(n) + 1);
    len_ += n;
}

void WriteValueText(FILEHANDLE scn, const char *key, const char *value)
{
    char item[5];
    std::snprintf(item, sizeof item, "%.4s", key);
    oapiWriteScenario_string(scn, item, const_cast<char *>(value));
}

} // namespace vantor::probe
