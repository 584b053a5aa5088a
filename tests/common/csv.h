// The CSV files the command writes (telemetry, events, sweep results), read back the way a
// spreadsheet reads them: RFC 4180 fields, quoted where they hold a comma or a quote.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace vantor_test {

// The fields of one record (no line breaks inside fields in these files). A record that
// ends in a comma has an empty last field.
inline std::vector<std::string> CsvFields(std::string_view line)
{
    std::vector<std::string> f(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            f.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            f.emplace_back();
        } else {
            f.back() += c;
        }
    }
    return f;
}

// Every record of a file's text split into its fields, the header first. Records end in
// LF; a test of the line ends reads the text itself.
inline std::vector<std::vector<std::string>> CsvRecords(const std::string &text)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        rows.push_back(CsvFields(line));
    return rows;
}

// The index of a header's column, or -1.
inline int CsvColumn(const std::vector<std::string> &header, std::string_view name)
{
    for (std::size_t i = 0; i < header.size(); ++i)
        if (header[i] == name) return static_cast<int>(i);
    return -1;
}

} // namespace vantor_test
