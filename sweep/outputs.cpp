/*
 * Reads a finished flight's outputs from its files: peak, final and event values from a vessel's
 * telemetry CSV, saved ones from the final scenario. ExtractOutputs goes through the definition's
 * outputs, reads each source on first need and keeps it for later outputs. Values stay the text
 * found in the files, and a failed output yields an empty value and a message.
 */
#include "sweep/outputs.h"

#include <map>
#include <optional>

#include "cli/telemetry.h"
#include "cli/text.h"
#include "cli/writers.h"
#include "sim/simulation.h"

namespace vantor::sweep {

namespace fs = std::filesystem;
using cli::Quote;
using sim::Error;

namespace {

// Splits at each comma with no handling of quotes; empty cells are kept, so "a,,b" gives three.
// The views point into the caller's text.
std::vector<std::string_view> Cells(std::string_view line)
{
    std::vector<std::string_view> cells;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        cells.push_back(line.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) return cells;
        start = comma + 1;
    }
}

// Owns no characters: the text given to ParseTelemetry must outlive it, unmoved.
struct Table {
    std::vector<std::string_view> header;
    std::vector<std::vector<std::string_view>> rows;
};

Table ParseTelemetry(const std::string &text)
{
    Table t;
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) {
            if (first)
                t.header = Cells(line);
            else
                t.rows.push_back(Cells(line));
            first = false;
        }
        start = end + 1;
    }
    return t;
}

// Returns the cell as written, or an empty string when no row qualifies. A missing column is an
// error instead.
std::string Telemetry(const Output &o, const Table &t, const std::string &file)
{
    size_t col = 0;
    while (col < t.header.size() && t.header[col] != o.column)
        ++col;
    if (col == t.header.size())
        throw Error("output " + o.name + ": no column " + Quote(o.column) + " in " + file);
    std::string best;
    double best_v = 0;
    for (const auto &row : t.rows) {
        // A row that ends before the column is passed over, also for the final value.
        if (col >= row.size()) continue;
        const std::optional<double> v = cli::Number(row[col]);
        switch (o.kind) {
        case OutputKind::Peak:
            // The empty `best` lets the first number in, so a column of -5 and -3 peaks at -3 and
            // not at the initial 0. Equal peaks keep the first.
            if (v && (best.empty() || *v > best_v)) {
                best = std::string(row[col]);
                best_v = *v;
            }
            break;
        case OutputKind::Final:
            best = std::string(row[col]);
            break;
        case OutputKind::Event:
            // The time column comes first whatever it is called.
            if (v && *v > o.above) return std::string(row[0]);
            break;
        case OutputKind::Saved:
            break;
        }
    }
    return best;
}

std::string Saved(const Output &o, const std::string &text)
{
    bool in_vessel = false;
    const std::string key = cli::Upper(o.key);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string_view> w = cli::Words(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (w.empty()) continue;
        if (!in_vessel) {
            // The colon is part of the match, so vessel "A" does not match a line starting "AB:".
            in_vessel = w[0].rfind(o.vessel + ":", 0) == 0;
            continue;
        }
        // Ends the search at the vessel's own block, so that a key in a later one is not taken for
        // it.
        if (w[0] == "END") break;
        if (cli::Upper(w[0]) != key) continue;
        if (static_cast<size_t>(o.field) >= w.size())
            throw Error("output " + o.name + ": the " + key + " line of " + o.vessel + " has no field " +
                        std::to_string(o.field));
        // Word 0 is the key, which makes the field 1-based: field 2 of "AROT 10 20 30" is "20".
        return std::string(w[static_cast<size_t>(o.field)]);
    }
    throw Error("output " + o.name + ": no " + key + " line of " + o.vessel + " in the final scenario");
}

} // namespace

Extracted ExtractOutputs(const Definition &d, const fs::path &case_dir, const std::string &label)
{
    // Adding a vessel to a std::map does not move the strings already in `texts`, so the views in
    // `tables` stay valid.
    std::map<std::string, Table> tables;
    std::map<std::string, std::string> texts; // keeps the tables' text alive
    std::optional<std::string> final_text;
    Extracted x;
    for (const Output &o : d.outputs) {
        try {
            if (o.kind == OutputKind::Saved) {
                if (!final_text) final_text = cli::ReadFile(case_dir / kFinalScenario);
                if (final_text->empty())
                    throw Error("output " + o.name + ": the flight saved no final scenario");
                x.values.push_back(Saved(o, *final_text));
                continue;
            }
            const std::string stem = cli::TelemetryFileStem(o.vessel) + ".csv";
            const std::string file = label + "/" + kTelemetryDir + "/" + stem;
            // An empty text is remembered too, without a table, so each output of that vessel
            // reports the missing telemetry without reading the file again.
            if (!texts.count(o.vessel)) {
                texts[o.vessel] = cli::ReadFile(case_dir / kTelemetryDir / stem);
                if (!texts[o.vessel].empty()) tables[o.vessel] = ParseTelemetry(texts[o.vessel]);
            }
            if (!tables.count(o.vessel))
                throw Error("output " + o.name + ": no telemetry of vessel " + Quote(o.vessel));
            x.values.push_back(Telemetry(o, tables[o.vessel], file));
        } catch (const Error &e) {
            // Holds the failed output's place, so that values[i] still belongs to outputs[i]; the
            // throw comes before the try block has added a value.
            x.values.emplace_back();
            x.errors.push_back(e.what());
        }
    }
    return x;
}

} // namespace vantor::sweep
