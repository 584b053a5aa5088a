/*
 * Turns case results into CSV text and reads them back. ResultsHeader fixes the column order for
 * both directions: ResultsText writes it and RowsOf demands exactly the same names, so changing it
 * makes files written before unreadable. Reading runs from ParseCsv, which knows only records and
 * fields, to RowsOf, which gives them meaning. Identified texts put one extra record in front,
 * which moves the header from record 0 to record 1.
 */
#include "sweep/results.h"

#include "cli/text.h"
#include "sim/simulation.h"

namespace vantor::sweep {

using sim::Error;

namespace {

std::vector<std::string> ResultsHeader(const Definition &d)
{
    // The order must match the one in which ResultsText appends fields and RowsOf cuts them apart.
    std::vector<std::string> h{"case"};
    for (const Parameter &p : d.parameters)
        h.push_back(p.name);
    for (const Output &o : d.outputs)
        h.push_back(o.name);
    h.push_back("status");
    h.push_back("message");
    return h;
}

} // namespace

std::string CsvField(std::string_view s)
{
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(s);
    std::string q = "\"";
    // A quote inside a quoted field is doubled, so a"b becomes "a""b".
    for (char c : s)
        q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
}

std::string CsvRecord(const std::vector<std::string> &fields)
{
    std::string line;
    // An empty field leaves its comma in place, so the later columns do not shift.
    for (size_t i = 0; i < fields.size(); ++i)
        line += (i ? "," : "") + CsvField(fields[i]);
    return line + "\r\n";
}

std::vector<std::vector<std::string>> ParseCsv(std::string_view text, std::string_view where)
{
    // One pass over the characters with two states, inside and outside quotes. Commas and line
    // breaks separate only outside.
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    size_t i = 0, line = 1;
    // The flag any tells that the current record has begun, even if its only field is still empty,
    // as after an opening quote.
    bool quoted = false, any = false;
    auto end_record = [&] {
        // A moved-from string or vector has an unspecified value, so each is cleared before it is
        // used again.
        record.push_back(std::move(field));
        field.clear();
        records.push_back(std::move(record));
        record.clear();
        any = false;
    };
    while (i < text.size()) {
        const char c = text[i];
        if (quoted) {
            // The doubled quote has to be tested before the single one, which would otherwise
            // close the field in the middle of its text.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                i += 2;
            } else if (c == '"') {
                quoted = false;
                ++i;
                // After a closing quote only a comma, a line break or the end of the text may
                // follow.
                if (i < text.size() && text[i] != ',' && text[i] != '\r' && text[i] != '\n')
                    throw Error(std::string(where) + ":" + std::to_string(line) +
                                ": text after a closing quote");
            } else {
                // A break inside quotes belongs to the field but still counts as a line, which
                // keeps later messages at the right place.
                if (c == '\n') ++line;
                field += c;
                ++i;
            }
            continue;
        }
        // A quote opens a quoted field only at its start; in a"b it is an ordinary character.
        if (c == '"' && field.empty()) {
            quoted = any = true;
            ++i;
        } else if (c == ',') {
            record.push_back(std::move(field));
            field.clear();
            any = true;
            ++i;
        } else if (c == '\r' || c == '\n') {
            // CRLF counts as one break, and a lone CR or LF also ends a record. A blank line
            // therefore becomes a record with one empty field.
            i += c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
            end_record();
            ++line;
        } else {
            field += c;
            any = true;
            ++i;
        }
    }
    if (quoted)
        throw Error(std::string(where) + ":" + std::to_string(line) + ": a quoted field is not closed");
    // Keeps a last record that has no line break: "1," gives the fields 1 and empty. After a final
    // break all three tests are false and no extra record appears.
    if (any || !field.empty() || !record.empty()) end_record();
    return records;
}

std::string CaseTable(const Definition &d, const std::vector<Case> &cases)
{
    std::vector<std::string> h{"case"};
    for (const Parameter &p : d.parameters)
        h.push_back(p.name);
    std::string text = CsvRecord(h);
    for (const Case &c : cases) {
        std::vector<std::string> r{std::to_string(c.index)};
        r.insert(r.end(), c.values.begin(), c.values.end());
        text += CsvRecord(r);
    }
    return text;
}

std::string ResultsText(const Definition &d, const std::vector<CaseResult> &results)
{
    std::string text = CsvRecord(ResultsHeader(d));
    for (const CaseResult &c : results) {
        // The fields line up with the header only if the case has one value per parameter and one
        // output per Output, so a case without a result needs empty outputs rather than none.
        std::vector<std::string> r{std::to_string(c.index)};
        r.insert(r.end(), c.values.begin(), c.values.end());
        r.insert(r.end(), c.outputs.begin(), c.outputs.end());
        r.push_back(c.status);
        r.push_back(c.message);
        text += CsvRecord(r);
    }
    return text;
}

namespace {

// The records from the header at `header` on.
std::vector<CaseResult> RowsOf(const Definition &d, const std::vector<std::vector<std::string>> &records,
                               size_t header, std::string_view where)
{
    const std::vector<std::string> columns = ResultsHeader(d);
    // The size is tested before the header is read, so an empty text is reported as a wrong
    // header.
    if (records.size() <= header || records[header] != columns)
        throw Error(std::string(where) + ":" + std::to_string(header + 1) +
                    ": the header is not that of this sweep");
    std::vector<CaseResult> out;
    for (size_t k = header + 1; k < records.size(); ++k) {
        const std::vector<std::string> &r = records[k];
        // Messages from here on count records, not lines, because a quoted message can span
        // several lines.
        const std::string at = std::string(where) + ": record " + std::to_string(k + 1);
        if (r.size() != columns.size())
            throw Error(at + " has " + std::to_string(r.size()) + " fields, not " +
                        std::to_string(columns.size()));
        CaseResult c;
        const std::optional<double> index = cli::Number(r[0]);
        // Case numbers are whole and start at 1: 0 is refused, and so is 2.5, which differs from
        // its truncated 2.
        if (!index || *index < 1 || *index != static_cast<int>(*index))
            throw Error(at + ": case " + cli::Quote(r[0]) + " is no case number");
        c.index = static_cast<int>(*index);
        const size_t np = d.parameters.size(), no = d.outputs.size();
        // With two parameters and three outputs, fields 1 and 2 are values, 3 to 5 outputs, 6 the
        // status and 7 the message. The field count tested above keeps these positions in range.
        c.values.assign(r.begin() + 1, r.begin() + 1 + static_cast<std::ptrdiff_t>(np));
        c.outputs.assign(r.begin() + 1 + static_cast<std::ptrdiff_t>(np),
                         r.begin() + 1 + static_cast<std::ptrdiff_t>(np + no));
        c.status = r[1 + np + no];
        c.message = r[2 + np + no];
        out.push_back(std::move(c));
    }
    return out;
}

} // namespace

std::vector<CaseResult> ReadResults(const Definition &d, std::string_view text, std::string_view where)
{
    return RowsOf(d, ParseCsv(text, where), 0, where);
}

namespace {
constexpr std::string_view kIdentityKey = "sweep";
}

std::string IdentifiedText(const std::string &identity, const Definition &d,
                           const std::vector<CaseResult> &results)
{
    // The identity is not checked here; IdentityOf will recognise it later only as 64 lower-case
    // hexadecimal digits.
    return CsvRecord({std::string(kIdentityKey), identity}) + ResultsText(d, results);
}

std::string IdentityOf(std::string_view text)
{
    // Looks at the raw first line without parsing the rest, which works because such an identity
    // never needs quoting. Both LF and CRLF endings are accepted.
    const size_t end = text.find('\n');
    std::string_view first = text.substr(0, end == std::string_view::npos ? text.size() : end);
    if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
    const std::string head = std::string(kIdentityKey) + ",";
    if (!first.starts_with(head)) return {};
    const std::string_view id = first.substr(head.size());
    // A wrong length or a character outside 0-9 and a-f, upper case included, gives the same empty
    // answer as a missing key.
    if (id.size() != 64 || id.find_first_not_of("0123456789abcdef") != std::string_view::npos) return {};
    return std::string(id);
}

std::vector<CaseResult> ReadIdentified(const Definition &d, std::string_view text, std::string_view where)
{
    // This tests only that an identity is present and well formed. Whether it belongs to this
    // sweep is for the caller to compare, using IdentityOf.
    if (IdentityOf(text).empty())
        throw Error(std::string(where) +
                    ":1: no sweep identity (\"sweep,...\"): not a file of finished cases");
    return RowsOf(d, ParseCsv(text, where), 1, where);
}

} // namespace vantor::sweep
