// The one CSV writer of every file the project writes: RFC 4180 quoting where a field needs
// it, an empty field for no value, numbers in a given printf format.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::cli {

// A field as RFC 4180 has it: quoted, with inner quotes doubled, when it holds a comma, a
// quote, a carriage return or a line feed (or begins or ends with a blank); else as is.
std::string CsvField(std::string_view text);

// One row built field by field, ended by a line feed.
class CsvRow {
public:
    CsvRow &Text(std::string_view text);
    CsvRow &Number(double v, const char *format = "%.10g");
    CsvRow &Number(std::optional<double> v, const char *format = "%.10g"); // none: empty field
    CsvRow &Empty();
    // The row with its line end.
    std::string Line() const { return line_ + "\n"; }

private:
    void Separate();
    std::string line_;
    bool first_ = true;
};

// A header or any row of plain texts.
std::string CsvLine(const std::vector<std::string> &fields);

} // namespace vantor::cli
