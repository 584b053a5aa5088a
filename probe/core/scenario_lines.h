// Reading and writing a design's scenario lines: a four-letter key and blank-separated
// numbers. Shared so every design reads and bounds its values the same way.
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

// printf into the value buffer. A text too long for it is cut back to its last complete
// field, so a reader never sees part of a number; returns the length written.
__attribute__((format(printf, 2, 3))) int FormatValues(char (&buf)[kScenarioValueSize], const char *format,
                                                       ...);

// Writes one module line: the key (its first four characters) and the values formatted as
// FormatValues does.
__attribute__((format(printf, 3, 4))) void WriteValues(FILEHANDLE scn, const char *key, const char *format,
                                                       ...);

} // namespace vantor::probe
