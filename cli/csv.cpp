/*
 * Rows grow by appending to one string: each field, even an empty one, first goes through
 * Separate, so a missing value still keeps its column. Only text is checked for quoting.
 */
#include "cli/csv.h"

#include "cli/text.h"

namespace vantor::cli {

std::string CsvField(std::string_view text)
{
    const bool quote = text.find_first_of(",\"\r\n") != std::string_view::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return std::string(text);
    std::string out = "\"";
    // The three characters a"b come out as "a""b".
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void CsvRow::Separate()
{
    // An empty line_ can't mark the first field: after a leading empty field it is still empty,
    // yet the next one needs its comma.
    if (!first_) line_ += ',';
    first_ = false;
}

CsvRow &CsvRow::Text(std::string_view text)
{
    Separate();
    line_ += CsvField(text);
    return *this;
}

CsvRow &CsvRow::Number(double v, const char *format)
{
    Separate();
    line_ += Fmt(format, v);
    return *this;
}

CsvRow &CsvRow::Number(std::optional<double> v, const char *format)
{
    if (!v) return Empty();
    return Number(*v, format);
}

CsvRow &CsvRow::Empty()
{
    Separate();
    return *this;
}

std::string CsvLine(const std::vector<std::string> &fields)
{
    CsvRow row;
    for (const std::string &f : fields)
        row.Text(f);
    return row.Line();
}

} // namespace vantor::cli
