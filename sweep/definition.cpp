/*
 * Turns a sweep's TOML file into a Definition, or stops at the first mistake with a message naming
 * the file and, where there is one, the line. ResolveSweep finds the file for a name;
 * ReadDefinition then goes through its sections, using Reader for typed access to the tables. The
 * order of the sections matters: script_line needs the base script known, output names are checked
 * against the parameters' names, and the plot's boundary must be an output already read. Parameter
 * values leave here as text, with ranges and random draws already expanded.
 */
#include "sweep/definition.h"

#include <toml++/toml.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>

#include "cli/text.h"
#include "sim/simulation.h"

namespace vantor::sweep {

namespace fs = std::filesystem;
using cli::Quote;
using sim::Error;

namespace {

// The values' text: integers as written, other numbers to twelve significant digits, so
// that 0.1 steps give 0.3 and not 0.30000000000000004.
std::string NumberText(double v)
{
    // Negative zero prints as "-0" and is changed to "0", so that zero has a single spelling in
    // templates and tables.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return std::string(buf) == "-0" ? "0" : buf;
}

// A reproducible uniform draw in [0, 1), the same on every machine (the standard library's
// distributions are not).
double SplitMix(std::uint64_t &state)
{
    // The state moves on by a fixed step and the mixing works on a copy. The sums and products are
    // meant to wrap, which unsigned arithmetic defines as modulo 2^64.
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The top 53 bits fit a double exactly; scaled by 2^-53 they reach at most 1 - 2^-53, so 1
    // itself never comes out.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
}

// Typed access to the parsed tables: a method either returns a usable value or ends in Fail, so
// callers need no error paths. References and pointers it returns lead into the document, which
// must outlive them.
class Reader {
public:
    explicit Reader(const fs::path &file) : file_(file.string()) {}

    // `at` may be null when there is no node to blame; the message then names the file alone.
    // [[noreturn]] lets the methods below end in Fail without returning a value.
    [[noreturn]] void Fail(const toml::node *at, const std::string &what) const
    {
        std::string where = file_;
        if (at && at->source().begin.line > 0) where += ":" + std::to_string(at->source().begin.line);
        throw Error(where + ": " + what);
    }
    // Settings and outputs keep this as text because the parsed document is gone once
    // ReadDefinition returns.
    std::string Where(const toml::node &at) const
    {
        return file_ + ":" + std::to_string(at.source().begin.line);
    }

    // Refuses a misspelt key, which would otherwise be ignored while its default quietly applied.
    void OnlyKeys(const toml::table &t, const std::set<std::string> &allowed, const std::string &table) const
    {
        for (const auto &[key, value] : t)
            if (!allowed.count(std::string(key.str())))
                Fail(&value, "unknown key " + Quote(key.str()) + " in " + table);
    }

    // A whole number is accepted too, so step = 1 works like step = 1.0. TOML also allows inf and
    // nan; these fall through to the refusal. A missing key is reported at the parent, having no
    // line of its own.
    double Number(const toml::table &t, const char *key, const toml::node *parent) const
    {
        const toml::node *n = t.get(key);
        if (!n) Fail(parent, std::string("missing ") + key);
        if (auto v = n->value<double>()) {
            if (std::isfinite(*v)) return *v;
        }
        Fail(n, std::string(key) + " must be a number, not " + Quote(Text(*n)));
    }
    // Absent gives an empty optional, but a key that is present with a wrong type is still
    // refused. The null parent is never reached, as the key is known to exist.
    std::optional<double> OptNumber(const toml::table &t, const char *key) const
    {
        if (!t.get(key)) return std::nullopt;
        return Number(t, key, nullptr);
    }
    std::string String(const toml::table &t, const char *key, const toml::node *parent,
                       bool required = true) const
    {
        const toml::node *n = t.get(key);
        if (!n) {
            if (required) Fail(parent, std::string("missing ") + key);
            return {};
        }
        if (auto s = n->value<std::string>()) return *s;
        Fail(n, std::string(key) + " must be a string, not " + Quote(Text(*n)));
    }
    // The exact type is asked for, so 10.0 is refused where 10 passes. The upper limit fits an
    // int, so the cast loses nothing. The fallback is not held against min: a caller can pass 0
    // with a minimum of 1 and recognise an absent key.
    int Integer(const toml::table &t, const char *key, int fallback, int min) const
    {
        const toml::node *n = t.get(key);
        if (!n) return fallback;
        auto v = n->value_exact<std::int64_t>();
        if (!v || *v < min || *v > 1000000000)
            Fail(n, std::string(key) + " must be a whole number of at least " + std::to_string(min) +
                        ", not " + Quote(Text(*n)));
        return static_cast<int>(*v);
    }
    // Describes a value for error messages. Exact types keep an integer from being shown as a
    // floating-point number or a boolean; dates and times end up as "a value".
    static std::string Text(const toml::node &n)
    {
        if (auto s = n.value_exact<std::string>()) return *s;
        if (auto i = n.value_exact<std::int64_t>()) return std::to_string(*i);
        if (auto d = n.value_exact<double>()) return NumberText(*d);
        if (auto b = n.value_exact<bool>()) return *b ? "true" : "false";
        return n.is_table() ? "a table" : n.is_array() ? "an array" : "a value";
    }
    const toml::table &Table(const toml::node &n, const std::string &what) const
    {
        if (!n.is_table()) Fail(&n, what + " must be a table");
        return *n.as_table();
    }
    // An array of tables ([[name]]); empty when absent.
    std::vector<const toml::table *> Tables(const toml::table &root, const char *key) const
    {
        // The pointers lead into `root` and come in the order of the file. The check just before
        // the loop guarantees that as_table() finds a table in each element.
        std::vector<const toml::table *> out;
        const toml::node *n = root.get(key);
        if (!n) return out;
        if (!n->is_array_of_tables())
            Fail(n, std::string(key) + " must be tables, each written [[" + key + "]]");
        for (const toml::node &e : *n->as_array())
            out.push_back(e.as_table());
        return out;
    }

private:
    std::string file_;
};

// Expands whichever form the parameter uses into the list of its texts, in order and never empty.
std::vector<std::string> ParameterValues(const Reader &r, const toml::table &t)
{
    // The double negation turns each pointer into 0 or 1, so the sum counts the forms given; none
    // is refused just like two.
    const int forms = !!t.get("values") + !!t.get("range") + !!t.get("random");
    if (forms != 1) r.Fail(&t, "a parameter takes exactly one of values, range or random");
    std::vector<std::string> values;
    if (const toml::node *n = t.get("values")) {
        if (!n->is_array() || n->as_array()->empty())
            r.Fail(n, "values must be a list of at least one value");
        for (const toml::node &v : *n->as_array()) {
            // A string is kept character for character: "0.10" stays 0.10, while the number 0.10
            // becomes 0.1.
            if (v.is_string()) {
                values.push_back(*v.value<std::string>());
            } else if (auto i = v.value_exact<std::int64_t>()) {
                // Integers are tried before doubles to keep all their digits; 1234567890123 would
                // come out of NumberText as 1.23456789012e+12.
                values.push_back(std::to_string(*i));
            } else if (auto d = v.value_exact<double>(); d && std::isfinite(*d)) {
                values.push_back(NumberText(*d));
            } else {
                r.Fail(&v, "a value must be a number or a string, not " + Quote(Reader::Text(v)));
            }
        }
    } else if (const toml::node *rn = t.get("range")) {
        const toml::node *n = rn;
        const toml::table &g = r.Table(*n, "range");
        r.OnlyKeys(g, {"from", "to", "step"}, "range");
        const double from = r.Number(g, "from", n), to = r.Number(g, "to", n), step = r.Number(g, "step", n);
        if (!(step > 0) || to < from) r.Fail(n, "range needs from <= to and a positive step");
        // The small allowance makes up for rounding: from 0 to 0.3 by 0.1 the division gives just
        // under 3, which would lose the last value; with it there are 4 values. An end off the
        // grid is not reached: 0 to 1 by 0.4 gives 0, 0.4 and 0.8.
        const double count = std::floor((to - from) / step + 1e-9) + 1;
        // Compared while still a double, because converting a number too large for an int would be
        // undefined.
        if (count > 1e6) r.Fail(n, "range of " + NumberText(count) + " values is more than 1000000");
        // Computed from the start each time instead of adding step after step, so rounding errors
        // do not pile up along the range.
        for (int i = 0; i < static_cast<int>(count); ++i)
            values.push_back(NumberText(from + i * step));
    } else {
        const toml::node *n = t.get("random");
        const toml::table &g = r.Table(*n, "random");
        r.OnlyKeys(g, {"from", "to", "count", "seed"}, "random");
        const double from = r.Number(g, "from", n), to = r.Number(g, "to", n);
        if (to < from) r.Fail(n, "random needs from <= to");
        // An absent count comes back as the fallback 0 and is refused on the next line; a written
        // 0 is refused inside Integer.
        const int count = r.Integer(g, "count", 0, 1);
        if (count < 1) r.Fail(n, "random needs a count");
        // The seed is 1 unless given, and the draws depend on nothing outside the file, so reading
        // it again gives the same values. Resuming a sweep relies on that.
        std::uint64_t state = static_cast<std::uint64_t>(r.Integer(g, "seed", 1, 0));
        for (int i = 0; i < count; ++i)
            values.push_back(NumberText(from + (to - from) * SplitMix(state)));
    }
    return values;
}

// For scenario "launch" the order is the sweep's folder, then Scenarios under the root, then both
// again with the extension added. The first regular file wins, so a file beside the sweep comes
// before one of the same name in the tree.
fs::path BaseFile(const Reader &r, const toml::table &base, const char *key, const fs::path &folder,
                  const fs::path &root, const char *ext)
{
    const std::string name = r.String(base, key, &base);
    const fs::path given(name);
    std::vector<fs::path> tries{given.is_absolute() ? given : folder / given, root / "Scenarios" / given};
    if (given.extension().empty()) {
        tries.push_back(folder / (name + ext));
        tries.push_back(root / "Scenarios" / (name + ext));
    }
    std::error_code ec;
    std::string looked;
    for (const fs::path &p : tries) {
        if (fs::is_regular_file(p, ec)) return p;
        // Collected along the way so that the refusal can list every place tried.
        looked += (looked.empty() ? "" : ", ") + Quote(p.string());
    }
    r.Fail(base.get(key), std::string("no ") + key + " " + Quote(name) + ": looked for " + looked);
}

} // namespace

fs::path ResolveSweep(const std::string &name, const fs::path &root)
{
    std::error_code ec;
    const fs::path given(name);
    // The name as given comes first, relative to the current directory, so a local file wins over
    // one under Sweeps.
    if (fs::is_regular_file(given, ec)) return given;
    fs::path under = root / "Sweeps" / given;
    if (fs::is_regular_file(under, ec)) return under;
    std::string looked = Quote(given.string()) + ", " + Quote(under.string());
    // For "grid" this tries Sweeps/grid.toml last. The ending is appended, not swapped, so "v1.2"
    // becomes "v1.2.toml".
    if (given.extension() != ".toml") {
        under += ".toml";
        if (fs::is_regular_file(under, ec)) return under;
        looked += ", " + Quote(under.string());
    }
    throw Error("no sweep " + Quote(name) + ": looked for " + looked);
}

// With `base` given, its files replace those named in the sweep file; all other content is read
// and checked the same way.
Definition ReadDefinition(const fs::path &file, const fs::path &root, const std::optional<BaseOverride> &base)
{
    Definition d;
    d.file = file;
    d.text = cli::ReadFile(file);
    std::error_code ec;
    // Empty text may be an empty file or one that could not be read; looking for the file tells a
    // missing one apart. An empty file that exists goes on and is refused for its missing [base].
    if (d.text.empty() && !fs::is_regular_file(file, ec)) throw Error("cannot read " + Quote(file.string()));
    const Reader r(file);
    toml::table doc;
    try {
        doc = toml::parse(d.text, file.string());
    } catch (const toml::parse_error &e) {
        throw Error(file.string() + ":" + std::to_string(e.source().begin.line) + ": " +
                    std::string(e.description()));
    }
    r.OnlyKeys(doc, {"description", "base", "run", "parameter", "set", "output", "emit", "plot"},
               "the sweep file");

    const toml::node *base_node = doc.get("base");
    if (!base_node) r.Fail(nullptr, "missing [base] with the scenario and script");
    const toml::table &b = r.Table(*base_node, "base");
    r.OnlyKeys(b, {"scenario", "script"}, "[base]");
    const fs::path folder = file.parent_path();
    // The [base] table is still required and its keys checked, but with an override the files it
    // names are not looked for and need not exist.
    if (base) {
        d.scenario = base->scenario;
        d.script = base->script;
    } else {
        d.scenario = BaseFile(r, b, "scenario", folder, root, ".scn");
        if (b.get("script")) d.script = BaseFile(r, b, "script", folder, root, ".script");
    }
    d.scenario_text = cli::ReadFile(d.scenario);
    if (!d.script.empty()) d.script_text = cli::ReadFile(d.script);

    // value_or falls back on what the Definition already holds, so an absent key keeps its
    // default. `until` has none and stays empty, which is why it is not among the values tested
    // below.
    if (const toml::node *n = doc.get("run")) {
        const toml::table &t = r.Table(*n, "run");
        r.OnlyKeys(t, {"frame", "warp", "until", "every", "time_limit"}, "[run]");
        d.frame_s = r.OptNumber(t, "frame").value_or(d.frame_s);
        d.warp = r.OptNumber(t, "warp").value_or(d.warp);
        d.until_s = r.OptNumber(t, "until");
        d.every_s = r.OptNumber(t, "every").value_or(d.every_s);
        d.time_limit_s = r.OptNumber(t, "time_limit").value_or(d.time_limit_s);
        if (!(d.frame_s > 0) || !(d.warp > 0) || !(d.every_s > 0) || !(d.time_limit_s > 0))
            r.Fail(n, "frame, warp, every and time_limit must be positive");
    }
    if (const toml::node *n = doc.get("emit")) {
        const toml::table &t = r.Table(*n, "emit");
        r.OnlyKeys(t, {"cases_per_chunk"}, "[emit]");
        d.cases_per_chunk = r.Integer(t, "cases_per_chunk", d.cases_per_chunk, 1);
    }

    // Filled by the parameters and used again by the outputs, so that a name cannot mean both.
    std::set<std::string> names;
    for (const toml::table *t : r.Tables(doc, "parameter")) {
        r.OnlyKeys(*t, {"name", "values", "range", "random"}, "[[parameter]]");
        Parameter p;
        p.name = r.String(*t, "name", t);
        // The cast matters because isalpha is undefined for a negative char, which a byte of a
        // non-ASCII name can be. The second test limits the rest of the name to ASCII.
        if (p.name.empty() || !(std::isalpha(static_cast<unsigned char>(p.name[0])) || p.name[0] == '_') ||
            p.name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") !=
                std::string::npos)
            r.Fail(t->get("name"), "parameter name " + Quote(p.name) + " must be letters, digits and _");
        if (!names.insert(p.name).second)
            r.Fail(t->get("name"), "parameter " + Quote(p.name) + " given twice");
        p.values = ParameterValues(r, *t);
        // The order in the file is kept, and it decides the case table: the first parameter varies
        // slowest.
        d.parameters.push_back(std::move(p));
    }
    if (d.parameters.empty()) r.Fail(nullptr, "no [[parameter]]");

    for (const toml::table *t : r.Tables(doc, "set")) {
        r.OnlyKeys(*t, {"vessel", "line", "script_line", "field", "value", "add"}, "[[set]]");
        Setting s;
        s.where = r.Where(*t);
        s.value = r.String(*t, "value", t);
        // 0 means that no field was given; it cannot be written in the file, as the minimum is 1.
        // The check on add below relies on this.
        s.field = r.Integer(*t, "field", 0, 1);
        if (const toml::node *n = t->get("add")) {
            if (!n->is_boolean()) r.Fail(n, "add must be true or false, not " + Quote(Reader::Text(*n)));
            s.add = *n->value<bool>();
        }
        if (s.add && (t->get("script_line") || s.field != 0))
            r.Fail(t->get("add"),
                   "add = true adds a whole scenario line: it takes no script_line and no field");
        if (t->get("script_line")) {
            if (t->get("vessel") || t->get("line"))
                r.Fail(t, "a setting is a scenario line or a script line, not both");
            // Possible here because the base files were settled above, before any setting is read.
            if (d.script.empty()) r.Fail(t, "script_line without a base script");
            s.script = true;
            s.line = r.Integer(*t, "script_line", 0, 1);
        } else {
            // A scenario setting must name both its vessel and its line; either one missing is
            // refused.
            s.vessel = r.String(*t, "vessel", t);
            s.key = r.String(*t, "line", t);
        }
        d.settings.push_back(std::move(s));
    }

    std::set<std::string> outs;
    for (const toml::table *t : r.Tables(doc, "output")) {
        r.OnlyKeys(*t, {"name", "vessel", "peak", "final", "event", "above", "saved", "field"}, "[[output]]");
        Output o;
        o.where = r.Where(*t);
        o.name = r.String(*t, "name", t);
        // The insertion comes last in the condition, so a name enters the set after passing the
        // other two tests, and a repeated one fails by not being inserted.
        if (o.name.empty() || names.count(o.name) || !outs.insert(o.name).second)
            r.Fail(t->get("name"), "output name " + Quote(o.name) + " is empty or already used");
        o.vessel = r.String(*t, "vessel", t);
        // Counted as for the parameters' forms: none or more than one is refused, so the chain
        // below finds exactly one, and its final branch must be `saved`.
        const int kinds = !!t->get("peak") + !!t->get("final") + !!t->get("event") + !!t->get("saved");
        if (kinds != 1) r.Fail(t, "an output takes exactly one of peak, final, event or saved");
        if (t->get("peak")) {
            o.kind = OutputKind::Peak;
            o.column = r.String(*t, "peak", t);
        } else if (t->get("final")) {
            o.kind = OutputKind::Final;
            o.column = r.String(*t, "final", t);
        } else if (t->get("event")) {
            o.kind = OutputKind::Event;
            o.column = r.String(*t, "event", t);
            // Without `above` the threshold is 0.
            o.above = r.OptNumber(*t, "above").value_or(0);
        } else {
            o.kind = OutputKind::Saved;
            o.key = r.String(*t, "saved", t);
            // Defaults to the first field, unlike a setting, where an absent field is recorded as
            // 0.
            o.field = r.Integer(*t, "field", 1, 1);
        }
        d.outputs.push_back(std::move(o));
    }
    if (d.outputs.empty()) r.Fail(nullptr, "no [[output]]");

    if (const toml::node *n = doc.get("plot")) {
        const toml::table &t = r.Table(*n, "plot");
        r.OnlyKeys(t, {"boundary"}, "[plot]");
        d.boundary = r.String(t, "boundary", n);
        // `outs` is complete by now, so the boundary may name any output, wherever the [plot]
        // table stands in the file.
        if (!outs.count(d.boundary))
            r.Fail(t.get("boundary"), "boundary " + Quote(d.boundary) + " is no output");
    }
    return d;
}

} // namespace vantor::sweep
