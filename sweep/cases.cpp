/*
 * Turns a sweep definition into numbered cases and builds the scenario and script text of each.
 * ExpandCases forms every combination of the parameter values; MakeCaseFiles then starts from the
 * base texts and applies the settings in order, so a later setting sees the edits of earlier ones.
 * Each setting's value first passes through FillTemplate, which replaces the parts in braces by a
 * parameter's text or by the result of an Expression. What cannot be resolved throws an Error that
 * names the place in the definition, and nothing here touches the disk.
 */
#include "sweep/cases.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "cli/text.h"
#include "sim/simulation.h"

namespace vantor::sweep {

using cli::Quote;
using sim::Error;

namespace {

// Recursive descent over + - * / and brackets; names are the case's parameter values.
class Expression {
public:
    // Only views and references are kept, so the text, definition, case and location must outlive
    // the object.
    Expression(std::string_view text, const Definition &d, const Case &c, std::string_view where)
        : s_(text), d_(d), c_(c), where_(where)
    {
    }

    double Evaluate()
    {
        // Sum stops at the first character it cannot use, so anything left over is an error: "2 3"
        // yields 2 and then fails on the 3.
        const double v = Sum();
        Blanks();
        if (i_ != s_.size()) Fail("unexpected " + Quote(s_.substr(i_, 1)));
        // Division does not test its divisor; a result such as 1/0 is caught here as an infinity.
        if (!std::isfinite(v)) Fail("the value is not finite");
        return v;
    }

private:
    [[noreturn]] void Fail(const std::string &what) const
    {
        throw Error(std::string(where_) + ": in {" + std::string(s_) + "}: " + what);
    }
    void Blanks()
    {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t'))
            ++i_;
    }
    // Moves past the character only on a match, so callers can try one operator after another at
    // the same place.
    bool Take(char ch)
    {
        Blanks();
        if (i_ < s_.size() && s_[i_] == ch) {
            ++i_;
            return true;
        }
        return false;
    }
    // Looping instead of recursing on the right makes equal operators group from the left: 7 - 2 -
    // 1 is 4, not 6. Products are read whole first, so 2 + 3 * 4 is 14.
    double Sum()
    {
        double v = Product();
        for (;;) {
            if (Take('+'))
                v += Product();
            else if (Take('-'))
                v -= Product();
            else
                return v;
        }
    }
    double Product()
    {
        double v = Unary();
        for (;;) {
            if (Take('*'))
                v *= Unary();
            else if (Take('/'))
                v /= Unary();
            else
                return v;
        }
    }
    // Signs are handled here, below the products, so 2 * -3 needs no brackets. A bracket starts
    // again at Sum.
    double Unary()
    {
        if (Take('-')) return -Unary();
        if (Take('+')) return Unary();
        if (Take('(')) {
            const double v = Sum();
            if (!Take(')')) Fail("missing )");
            return v;
        }
        Blanks();
        const size_t start = i_;
        // The cast is needed because isalpha and its kin are undefined for negative char values.
        if (i_ < s_.size() && (std::isalpha(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_')) {
            while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
                ++i_;
            const std::string_view name = s_.substr(start, i_ - start);
            for (size_t p = 0; p < d_.parameters.size(); ++p) {
                if (d_.parameters[p].name != name) continue;
                // Values are kept as text and converted only when arithmetic needs them, so a
                // parameter holding a word still works alone in braces but fails here.
                const std::optional<double> v = cli::Number(c_.values[p]);
                if (!v)
                    Fail("parameter " + std::string(name) + " = " + Quote(c_.values[p]) + " is no number");
                return *v;
            }
            Fail("no parameter " + Quote(name));
        }
        // A sign belongs to the number only straight after an e or E: 2e-3 is read as one number,
        // while 2-3 stops at the minus and leaves it to Sum.
        while (i_ < s_.size() &&
               (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.' || s_[i_] == 'e' ||
                s_[i_] == 'E' ||
                ((s_[i_] == '-' || s_[i_] == '+') && i_ > start && (s_[i_ - 1] == 'e' || s_[i_ - 1] == 'E'))))
            ++i_;
        const std::optional<double> v = cli::Number(s_.substr(start, i_ - start));
        if (!v)
            Fail(i_ == start && i_ < s_.size() ? "unexpected " + Quote(s_.substr(i_, 1))
                                               : "a number expected");
        return *v;
    }

    std::string_view s_;
    const Definition &d_;
    const Case &c_;
    std::string_view where_;
    size_t i_ = 0;
};

// A final line break adds no empty last line: "a\nb" and "a\nb\n" both give two lines, and
// JoinLines ends both with a break.
std::vector<std::string> SplitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &l : lines)
        text += l + "\n";
    return text;
}

std::string Trimmed(std::string_view s)
{
    // The carriage return is stripped as well, so lines from files with CRLF endings still compare
    // equal to END and the like.
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(" \t\r") - b + 1));
}

// Finds the vessel's block between BEGIN_SHIPS and END_SHIPS, then edits the first line in it that
// has the key, ignoring case. On leaving the search loop without an edit, i is at the block's END,
// which is where a new line is inserted.
void ApplyToScenario(std::vector<std::string> &lines, const Setting &s, const std::string &value)
{
    size_t i = 0;
    bool in_ships = false;
    for (; i < lines.size(); ++i) {
        const std::string t = Trimmed(lines[i]);
        if (t == "BEGIN_SHIPS")
            in_ships = true;
        else if (t == "END_SHIPS")
            in_ships = false;
        else if (in_ships && t.rfind(s.vessel + ":", 0) == 0)
            break;
    }
    if (i == lines.size()) throw Error(s.where + ": no vessel " + Quote(s.vessel) + " in the base scenario");
    const std::string key = cli::Upper(s.key);
    std::vector<std::string> keys; // the block's own, for the hint
    for (++i; i < lines.size(); ++i) {
        const std::string t = Trimmed(lines[i]);
        if (t == "END") break;
        const std::vector<std::string_view> words = cli::Words(t);
        if (!words.empty()) keys.push_back(cli::Upper(words[0]));
        if (words.empty() || cli::Upper(words[0]) != key) continue;
        // Field 0 stands for everything after the key, which keeps the spelling it has in the
        // base.
        if (s.field == 0) {
            lines[i] = "  " + std::string(words[0]) + " " + value;
            return;
        }
        // Word 0 is the key, so fields count from the first value: setting field 2 of "KEY a b" to
        // x gives "KEY a x". Runs of blanks between words become single spaces.
        if (static_cast<size_t>(s.field) >= words.size())
            throw Error(s.where + ": line " + Quote(t) + " of " + s.vessel + " has no field " +
                        std::to_string(s.field));
        std::string line = "  " + std::string(words[0]);
        for (size_t w = 1; w < words.size(); ++w)
            line += " " + (w == static_cast<size_t>(s.field) ? value : std::string(words[w]));
        lines[i] = line;
        return;
    }
    if (i == lines.size()) throw Error(s.where + ": vessel " + s.vessel + " has no END in the base scenario");
    if (!s.add) {
        // A misspelt key would be a line the module never reads: every case the same, and no error.
        const std::string near = cli::Nearest(key, keys);
        throw Error(s.where + ": vessel " + s.vessel + " has no " + key + " line in the base scenario" +
                    (near.empty() ? "" : " (did you mean " + near + "?)") +
                    (s.field == 0 ? "; a setting adds a whole line only with add = true" : ""));
    }
    // A whole line the base lacks goes in at the end of the vessel's block.
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(i), "  " + key + " " + value);
}

// Replaces lines one for one and never inserts any, so the line numbers of later settings still
// fit. A rewritten line loses its indent and any trailing # comment.
void ApplyToScript(std::vector<std::string> &lines, const Setting &s, const std::string &value)
{
    // Script lines count from 1, and s.line must be at least 1 for the index n - 1 below. A number
    // past the end gives an empty body and so the error.
    const size_t n = static_cast<size_t>(s.line);
    const std::string body = n <= lines.size() ? Trimmed(lines[n - 1].substr(0, lines[n - 1].find('#'))) : "";
    if (body.empty())
        throw Error(s.where + ": line " + std::to_string(s.line) + " of the base script is no command line");
    if (s.field == 0) {
        lines[n - 1] = value;
        return;
    }
    const std::vector<std::string_view> words = cli::Words(body);
    // Here field 1 is the command word itself, unlike in a scenario line, where the key is not
    // counted; hence the w + 1 below.
    if (static_cast<size_t>(s.field) > words.size())
        throw Error(s.where + ": script line " + Quote(body) + " has no field " + std::to_string(s.field));
    std::string line;
    for (size_t w = 0; w < words.size(); ++w)
        line += (w ? " " : "") + (w + 1 == static_cast<size_t>(s.field) ? value : std::string(words[w]));
    lines[n - 1] = line;
}

} // namespace

std::vector<Case> ExpandCases(const Definition &d)
{
    // The product is taken in floating point so that it cannot wrap before the limit is tested. No
    // parameters give one case; a parameter without values gives none, so the remainder below
    // never divides by zero.
    double total = 1;
    for (const Parameter &p : d.parameters)
        total *= static_cast<double>(p.values.size());
    if (total > 1e7)
        throw Error(d.file.string() + ": " + cli::Format(total) + " cases are more than 10000000");
    std::vector<Case> cases(static_cast<size_t>(total));
    for (size_t k = 0; k < cases.size(); ++k) {
        cases[k].index = static_cast<int>(k) + 1;
        cases[k].values.resize(d.parameters.size());
        size_t rest = k;
        // The case number is read as digits whose bases are the value counts, the last parameter
        // changing fastest. With 2 and 3 values, k = 4 gives 4 % 3 = 1 for the second, then 1 % 2
        // = 1 for the first.
        for (size_t p = d.parameters.size(); p-- > 0;) {
            const size_t n = d.parameters[p].values.size();
            cases[k].values[p] = d.parameters[p].values[rest % n];
            rest /= n;
        }
    }
    return cases;
}

// Braces cannot be nested or escaped: a part ends at the first closing brace, and a stray brace is
// an error.
std::string FillTemplate(std::string_view text, const Definition &d, const Case &c, std::string_view where)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '}') throw Error(std::string(where) + ": a } without its {");
        if (text[i] != '{') {
            out += text[i++];
            continue;
        }
        const size_t close = text.find('}', i);
        if (close == std::string_view::npos) throw Error(std::string(where) + ": a { without its }");
        const std::string inner = Trimmed(text.substr(i + 1, close - i - 1));
        bool found = false;
        for (size_t p = 0; p < d.parameters.size() && !found; ++p) {
            // A lone parameter name is copied as written, so 0.10 stays 0.10, whereas an
            // expression's result is formatted anew.
            if (d.parameters[p].name != inner) continue;
            out += c.values[p];
            found = true;
        }
        if (!found) {
            char buf[64];
            // Twelve digits hide binary rounding: 0.1 + 0.2 comes out as 0.3.
            std::snprintf(buf, sizeof buf, "%.12g", Expression(inner, d, c, where).Evaluate());
            // A negative zero, as from 0 * -1, is written as plain 0.
            out += std::string(buf) == "-0" ? "0" : buf;
        }
        i = close + 1;
    }
    return out;
}

CaseFiles MakeCaseFiles(const Definition &d, const Case &c)
{
    std::vector<std::string> scn = SplitLines(d.scenario_text), scr = SplitLines(d.script_text);
    for (const Setting &s : d.settings) {
        const std::string value = FillTemplate(s.value, d, c, s.where);
        // A line break inside a value would turn one edited line into two in the joined text.
        if (value.find('\n') != std::string::npos) throw Error(s.where + ": a value holds a line break");
        if (s.script)
            ApplyToScript(scr, s, value);
        else
            ApplyToScenario(scn, s, value);
    }
    return {JoinLines(scn), JoinLines(scr)};
}

std::string CaseName(int index, int count)
{
    // Names are padded to the width of the count, at least four digits, so that they sort in case
    // order: case 7 is 0007 of 120 and 00007 of 12345.
    const int width = std::max(4, static_cast<int>(std::to_string(count).size()));
    std::string s = std::to_string(index);
    // The inner max keeps an index longer than the width from turning into a huge unsigned count.
    return std::string(static_cast<size_t>(std::max(0, width - static_cast<int>(s.size()))), '0') + s;
}

} // namespace vantor::sweep
