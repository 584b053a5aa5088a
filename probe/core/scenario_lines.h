// A module's scenario lines: a four-letter key and blank-separated numbers ("%d" for an
// integer, "%0.4f" for a number). Each line is a record that names its fields once, in line
// order, in a static Fields(line, visit); reading, writing and every front end's decoding go
// through that list, so the position of a field is known in one place.
#pragma once

#include <cstddef>

#include "Orbitersdk.h"

namespace vantor::probe {

inline constexpr std::size_t kScenarioValueSize = 256; // value text buffer, terminator included
inline constexpr double kScenarioNumberLimit = 1e15;   // largest magnitude a number field takes

// True when the first four characters of line are key, ignoring case.
bool ScenarioKeyIs(const char *line, const char *key);

// Reads numbers the way "%d" and "%lf" do (leading white space skipped), one per field in
// order, each written as soon as it has been read. The first field that cannot be read
// ends the line: it and the fields after it keep their values. An integer outside the int
// range and a number that is not finite or beyond kScenarioNumberLimit count as
// unreadable, so every value written back fits its line. Returns the fields read.
class FieldScanner {
public:
    explicit FieldScanner(const char *text) : p_(text) {}
    bool Read(int &out);
    bool Read(double &out);

private:
    const char *p_;
};

template <class... Fields> int ScanFields(const char *text, Fields &...fields)
{
    FieldScanner scanner(text);
    int read = 0;
    (void)(... && (scanner.Read(fields) ? (++read, true) : false));
    return read;
}

// Builds a value text field by field ("%d" or "%0.4f"), blank-separated. A text too long for
// the buffer ends at its last complete field, so a reader never sees part of a number.
class FieldWriter {
public:
    explicit FieldWriter(char (&buf)[kScenarioValueSize]) : buf_(buf) { buf_[0] = '\0'; }
    void Write(int v);
    void Write(double v);
    int Length() const { return len_; }

private:
    void Append(const char *field, int n);
    char (&buf_)[kScenarioValueSize];
    int len_ = 0;
    bool full_ = false;
};

// The values of a line record from its value text (the text after the key); the fields not
// read keep their values. Returns the fields read.
template <class Line> int ReadFields(const char *values, Line &line)
{
    FieldScanner scanner(values);
    int read = 0;
    bool reading = true;
    Line::Fields(line, [&](const char *, auto &field) {
        if (reading && (reading = scanner.Read(field))) ++read;
    });
    return read;
}

// The number of fields of a line record.
template <class Line> constexpr int FieldCount()
{
    Line line{};
    int n = 0;
    Line::Fields(line, [&](const char *, auto &) { ++n; });
    return n;
}

// The value text of a line record, as the module writes it; returns its length.
template <class Line> int FormatFields(const Line &line, char (&buf)[kScenarioValueSize])
{
    FieldWriter writer(buf);
    Line::Fields(line, [&](const char *, const auto &field) { writer.Write(field); });
    return writer.Length();
}

// A line under `key` (its first four characters) into the scenario being saved.
void WriteValueText(FILEHANDLE scn, const char *key, const char *value);

template <class Line> void WriteLine(FILEHANDLE scn, const char *key, const Line &line)
{
    char value[kScenarioValueSize];
    FormatFields(line, value);
    WriteValueText(scn, key, value);
}

// A record that carries its own key (every line but the probe core's mode line).
template <class Line> void WriteLine(FILEHANDLE scn, const Line &line)
{
    WriteLine(scn, Line::kKey, line);
}

// Reads `line` into the record when its key is the record's; false for another key.
template <class Line> bool ReadLine(const char *line, const char *key, Line &record)
{
    if (!ScenarioKeyIs(line, key)) return false;
    ReadFields(line + 4, record);
    return true;
}

template <class Line> bool ReadLine(const char *line, Line &record)
{
    return ReadLine(line, Line::kKey, record);
}

// failure_status of the mode line.
enum FailureStatus : int {
    kHealthy = 0,
    kFailed = 1,
    kFailurePending = 2, // restored from a scenario, applied again (without venting) in the first step
};

// The probe core's mode line, under the design's key ("KROT" for the probe, "KRTP" for the
// early design): the failure, the attitude modes and the two temperatures.
struct ModeLine {
    int failure_status;  // FailureStatus
    int killrot_active;  // 0/1
    int sunpoint_active; // 0/1
    double bus_temp;     // [K]
    double tps_temp;     // [K]

    template <class L, class Visit> static constexpr void Fields(L &l, Visit &&visit)
    {
        visit("failure_status", l.failure_status);
        visit("killrot_active", l.killrot_active);
        visit("sunpoint_active", l.sunpoint_active);
        visit("bus_temp", l.bus_temp);
        visit("tps_temp", l.tps_temp);
    }
    bool operator==(const ModeLine &) const = default;
};

} // namespace vantor::probe
