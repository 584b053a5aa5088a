/*
 * Turns the text of two saves into structures and lists the fields that differ by more than their
 * tolerance. ReadSaved keeps the date, the focus and the vessels' lines as text; what a value
 * means is settled later, when Comparison picks a measure by the line's key. Compare sets the
 * current vessel name before each batch of checks, because a difference is stamped with that name
 * when it is added, and takes the list out once at the end. A size of 1 against a tolerance of 0
 * marks a mismatch that has no measure, such as a different class. Report only formats the list.
 */
#include "tools/platform-compare/compare.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <sstream>

#include "cli/text.h"
#include "early/early_lines.h"
#include "probe/core/scenario_lines.h"
#include "probe/craft/craft_lines.h"
#include "sim/error.h"
#include "sim/units.h"
#include "stage/stage_lines.h"

namespace vantor::compare {

namespace {

using cli::Quote;
using cli::Upper;
using cli::Words;

// Carriage returns count as blanks, so a save with CRLF line ends reads the same as one with LF.
std::string Trim(std::string_view s)
{
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return std::string(s.substr(a, b - a + 1));
}

// Words that are not numbers are dropped without an error, and the values after them move up a
// place. Attitude and Module therefore check the count before they pair values with axes or names.
std::vector<double> Numbers(const std::string &text)
{
    std::vector<double> v;
    for (std::string_view w : Words(text))
        if (const auto n = cli::Number(w)) v.push_back(*n);
    return v;
}

// "i:f i:f ..." (PRPLEVEL, THLEVEL) by index.
std::map<int, double> Indexed(const std::string &text)
{
    std::map<int, double> m;
    for (std::string_view w : Words(text)) {
        const size_t colon = w.find(':');
        if (colon == std::string_view::npos) continue;
        const auto i = cli::Number(w.substr(0, colon));
        const auto f = cli::Number(w.substr(colon + 1));
        if (i && f) m[static_cast<int>(*i)] = *f;
    }
    return m;
}

// The length of a - b, with the shorter list padded with zeros. A VROT line left out for a vessel
// at rest thus compares as 0 0 0: against "0 0 0.00005" the result is 5e-5, within the default
// 1e-4.
double Norm(const std::vector<double> &a, const std::vector<double> &b)
{
    double s = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const double d = (i < a.size() ? a[i] : 0.0) - (i < b.size() ? b[i] : 0.0);
        s += d * d;
    }
    return std::sqrt(s);
}

// R = Rx(a) Ry(b) Rz(g), the scenarios' attitude [deg].
std::array<double, 9> Rotation(const std::vector<double> &arot_deg)
{
    // at() throws on fewer than three angles; Attitude has checked the count before the code gets
    // here.
    const double a = arot_deg.at(0) * sim::kDegree, b = arot_deg.at(1) * sim::kDegree,
                 g = arot_deg.at(2) * sim::kDegree;
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b), cg = std::cos(g),
                 sg = std::sin(g);
    const std::array<double, 9> rx{1, 0, 0, 0, ca, sa, 0, -sa, ca}, ry{cb, 0, -sb, 0, 1, 0, sb, 0, cb},
        rz{cg, sg, 0, -sg, cg, 0, 0, 0, 1};
    // Matrices are stored by rows: element (i, j) is at 3 * i + j.
    auto mul = [](const std::array<double, 9> &p, const std::array<double, 9> &q) {
        std::array<double, 9> r{};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 3; ++k)
                    r[3 * i + j] += p[3 * i + k] * q[3 * k + j];
        return r;
    };
    return mul(mul(rx, ry), rz);
}

// The angle of the rotation from one attitude to the other [deg].
double AttitudeAngle(const std::vector<double> &a, const std::vector<double> &b)
{
    const auto p = Rotation(a), q = Rotation(b);
    double trace = 0; // of p^T q
    // The sum of the elementwise products is that trace, so the product matrix need not be formed.
    for (int i = 0; i < 9; ++i)
        trace += p[i] * q[i];
    // A rotation by t has trace 1 + 2 cos t: trace 3 gives 0 degrees, trace 1 gives 90. For two
    // equal attitudes rounding can push the cosine just past 1, where acos would return NaN, hence
    // the clamp. Different angle triples that describe one attitude come out as equal.
    return std::acos(std::clamp((trace - 1) / 2, -1.0, 1.0)) / sim::kDegree;
}

enum class Rule { Exact, Fraction, Turn, Temperature };

// A module field's rule, by the name its line record gives it.
Rule RuleOf(const std::string &name)
{
    // Must stand before the suffix test: rotate_proc ends in _proc too and would lose its
    // wrap-around.
    if (name == "rotate_proc") return Rule::Turn;
    if (name.ends_with("_proc")) return Rule::Fraction;
    if (name.ends_with("_temp")) return Rule::Temperature;
    return Rule::Exact;
}

// Runs the record's own Fields visitor on a value-initialised record and keeps just the names, in
// the order of the visit. Module pairs them by position with the numbers on the line, so the two
// orders have to agree.
template <class Line> std::vector<std::string> FieldNames()
{
    Line line{};
    std::vector<std::string> names;
    Line::Fields(line, [&](const char *name, auto &) { names.emplace_back(name); });
    return names;
}

// The modules' lines, by key: every field by its name.
const std::map<std::string, std::vector<std::string>> &ModuleLines()
{
    // Built on the first call and kept until the program ends, so the iterator Vessel takes from
    // it stays valid. A key found neither here nor in Vessel's own tests is compared as plain
    // text.
    static const std::map<std::string, std::vector<std::string>> lines = {
        {craft::SolpLine::kKey, FieldNames<craft::SolpLine>()},
        {craft::LdmaLine::kKey, FieldNames<craft::LdmaLine>()},
        {"KROT", FieldNames<probe::ModeLine>()},
        {"KRTP", FieldNames<probe::ModeLine>()},
        {early::AntsLine::kKey, FieldNames<early::AntsLine>()},
        {early::FpmaLine::kKey, FieldNames<early::FpmaLine>()},
        {stage::EnstLine::kKey, FieldNames<stage::EnstLine>()},
    };
    return lines;
}

class Comparison {
public:
    Comparison(const Tolerances &tol) : tol_(tol) {}

    // Walks the union of both sides' keys, so a line that one side alone wrote is tested too. The
    // missing one reads as empty text: zero for vectors and levels, a wrong count for AROT and
    // module lines, and equal to a key without a value in the plain text test.
    void Vessel(const SavedVessel &a, const SavedVessel &b)
    {
        vessel_ = a.name;
        auto line = [](const SavedVessel &v, const char *key) {
            const auto it = v.lines.find(key);
            return it == v.lines.end() ? std::string() : it->second;
        };
        std::set<std::string> keys;
        for (const auto &[k, _] : a.lines)
            keys.insert(k);
        for (const auto &[k, _] : b.lines)
            keys.insert(k);
        for (const std::string &k : keys) {
            const std::string x = line(a, k.c_str()), y = line(b, k.c_str());
            if (k == "NAVFREQ") continue; // the platform's radios; this host has none
            if (k == "RPOS")
                Within(k, x, y, Norm(Numbers(x), Numbers(y)), tol_.position_m);
            else if (k == "RVEL")
                Within(k, x, y, Norm(Numbers(x), Numbers(y)), tol_.velocity_m_s);
            else if (k == "VROT")
                Within(k, x, y, Norm(Numbers(x), Numbers(y)), tol_.rate_deg_s);
            else if (k == "AROT")
                Attitude(x, y);
            else if (k == "PRPLEVEL" || k == "THLEVEL")
                Levels(k, x, y);
            else if (const auto it = ModuleLines().find(k); it != ModuleLines().end())
                Module(k, it->second, x, y);
            else if (x != y)
                Add(k, x, y, 1, 0);
        }
    }

    void Add(const std::string &field, const std::string &ours, const std::string &theirs, double size,
             double tolerance)
    {
        found_.push_back({vessel_, field, ours.empty() ? "(none)" : ours, theirs.empty() ? "(none)" : theirs,
                          size, tolerance});
    }

    void Scenario(const std::string &vessel) { vessel_ = vessel; }
    // Moves the list out, so it is to be called once, after the last check.
    std::vector<Difference> Found() { return std::move(found_); }

private:
    void Within(const std::string &field, const std::string &x, const std::string &y, double size, double tol)
    {
        // Written as a negation so that a NaN size is reported; size > tol would let it pass.
        if (!(size <= tol)) Add(field, x, y, size, tol);
    }

    void Attitude(const std::string &x, const std::string &y)
    {
        const std::vector<double> a = Numbers(x), b = Numbers(y);
        if (a.size() != 3 || b.size() != 3) return Add("AROT", x, y, 1, 0);
        Within("AROT", x, y, AttitudeAngle(a, b), tol_.attitude_deg);
    }

    // Reports at most one difference for the line, that of the worst index. THLEVEL is held no
    // tighter than 1e-3, and a propellant tolerance above that loosens it as well.
    void Levels(const std::string &field, const std::string &x, const std::string &y)
    {
        // A tank or thruster left out is at 0.
        std::map<int, double> a = Indexed(x), b = Indexed(y);
        std::set<int> all;
        for (const auto &[i, _] : a)
            all.insert(i);
        for (const auto &[i, _] : b)
            all.insert(i);
        double worst = 0;
        // operator[] adds a missing index as 0, which is why the maps are not const. "0:0.5 1:0.2"
        // against "0:0.5" gives 0.2.
        for (int i : all)
            worst = std::max(worst, std::fabs(a[i] - b[i]));
        // The platform writes thruster levels with the precision of the line before them.
        Within(field, x, y, worst, field == "THLEVEL" ? std::max(tol_.propellant, 1e-3) : tol_.propellant);
    }

    void Module(const std::string &key, const std::vector<std::string> &names, const std::string &x,
                const std::string &y)
    {
        const std::vector<double> a = Numbers(x), b = Numbers(y);
        // With a missing line or a word that is no number the values cannot be matched to names,
        // so the line is reported as a whole.
        if (a.size() != names.size() || b.size() != names.size()) return Add(key, x, y, 1, 0);
        for (size_t i = 0; i < names.size(); ++i) {
            double d = std::fabs(a[i] - b[i]), tol = 0;
            switch (RuleOf(names[i])) {
            case Rule::Exact:
                break;
            case Rule::Fraction:
                tol = tol_.fraction;
                break;
            case Rule::Turn:
                // Whole turns are removed first, then the shorter way round is taken: 0.99998
                // against 0.00001 differs by 0.99997, which becomes 0.00003 and passes the default
                // 1e-4.
                d = std::fmod(d, 1.0);
                d = std::min(d, 1.0 - d); // the same angle a turn apart
                tol = tol_.turn;
                break;
            case Rule::Temperature:
                tol = tol_.temperature_k;
                break;
            }
            if (!(d <= tol)) Add(key + " " + names[i], cli::Format(a[i]), cli::Format(b[i]), d, tol);
        }
    }

    // A reference, so the caller's Tolerances must outlive this object.
    const Tolerances &tol_;
    std::string vessel_;
    std::vector<Difference> found_;
};

} // namespace

Saved ReadSaved(const std::string &text, const std::string &file)
{
    Saved s;
    std::istringstream in(text);
    std::string raw, section;
    // The vessel being read, or null between vessels. It points into s.vessels, which grows only
    // while v is null, so a reallocation cannot leave it dangling.
    SavedVessel *v = nullptr;
    int number = 0;
    bool date = false;
    while (std::getline(in, raw)) {
        ++number;
        const std::string line = Trim(raw);
        if (line.empty()) continue;
        const std::string where = file + ":" + std::to_string(number);
        if (line.starts_with("BEGIN_")) {
            section = line.substr(6);
            continue;
        }
        if (section == "ENVIRONMENT" && Upper(line).starts_with("DATE MJD")) {
            const auto mjd = cli::Number(Trim(line.substr(8)));
            if (!mjd) throw sim::Error(where + ": no MJD in " + Quote(line));
            s.mjd = *mjd;
            date = true;
        } else if (section == "FOCUS" && Upper(line).starts_with("SHIP ")) {
            s.focus = Trim(line.substr(5));
        } else if (section == "SHIPS") {
            if (line == "END_SHIPS") {
                section.clear();
            } else if (v == nullptr) {
                const size_t colon = line.find(':');
                if (colon == std::string::npos)
                    throw sim::Error(where + ": expected NAME:CLASS, got " + Quote(line));
                // The split is at the first colon; any further ones stay in the class name.
                s.vessels.push_back({line.substr(0, colon), line.substr(colon + 1), {}});
                v = &s.vessels.back();
            } else if (line == "END") {
                v = nullptr;
            } else {
                const size_t blank = line.find_first_of(" \t");
                const std::string key = Upper(line.substr(0, blank));
                // A key alone on its line gets an empty value, and a repeated key keeps its last
                // one.
                v->lines[key] = blank == std::string::npos ? "" : Trim(line.substr(blank));
            }
        }
    }
    // Without this test a save with no date would pass as MJD 0.
    if (!date) throw sim::Error(file + ": no \"Date MJD\" in its BEGIN_ENVIRONMENT");
    return s;
}

// Vessels are paired by name, so their order in the saves does not matter. One without a partner
// gives a single "vessel" difference and its lines are skipped; a pair of different classes is
// reported and still compared line by line.
std::vector<Difference> Compare(const Saved &ours, const Saved &theirs, const Tolerances &tol)
{
    Comparison c(tol);
    c.Scenario("");
    if (!(std::fabs(ours.mjd - theirs.mjd) <= tol.mjd_d))
        c.Add("Date MJD", cli::Fmt("%.10f", ours.mjd), cli::Fmt("%.10f", theirs.mjd),
              std::fabs(ours.mjd - theirs.mjd), tol.mjd_d);
    if (ours.focus != theirs.focus) c.Add("focus", ours.focus, theirs.focus, 1, 0);
    for (const SavedVessel &a : ours.vessels) {
        const auto b = std::find_if(theirs.vessels.begin(), theirs.vessels.end(),
                                    [&](const SavedVessel &x) { return x.name == a.name; });
        if (b == theirs.vessels.end()) {
            c.Scenario(a.name);
            c.Add("vessel", a.class_name, "", 1, 0);
            continue;
        }
        c.Scenario(a.name);
        if (a.class_name != b->class_name) c.Add("class", a.class_name, b->class_name, 1, 0);
        c.Vessel(a, *b);
    }
    for (const SavedVessel &b : theirs.vessels)
        if (std::none_of(ours.vessels.begin(), ours.vessels.end(),
                         [&](const SavedVessel &x) { return x.name == b.name; })) {
            c.Scenario(b.name);
            c.Add("vessel", "", b.class_name, 1, 0);
        }
    return c.Found();
}

std::string Report(const std::vector<Difference> &differences)
{
    std::string out;
    for (const Difference &d : differences)
        out += (d.vessel.empty() ? "(scenario)" : d.vessel) + "  " + d.field + "  ours " + Quote(d.ours) +
               "  platform " + Quote(d.theirs) + "  off by " + cli::Fmt("%.6g", d.size) + " > " +
               cli::Fmt("%.6g", d.tolerance) + "\n";
    return out;
}

} // namespace vantor::compare
