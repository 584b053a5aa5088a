// A vessel's host lines in a scenario (STATUS, RPOS, RVEL, AROT, VROT, PRPLEVEL, THLEVEL,
// NAVFREQ): read into the vessel's block as the module hands them on, and written as the
// base clbkSaveState writes them, in the real simulator's order and where it leaves a line
// out (VROT at rest, empty tanks), the same.
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/src/internal.h"

using vantor::sim::Current;
using vantor::sim::detail::Rec;
using vantor::sim::detail::VesselRec;

namespace {

using vantor::sim::detail::ReadBlock;

// Whole-token numbers only: "1.5x" is not a number.
bool ParseNumbers(const char *text, double *out, int n)
{
    const char *p = text;
    for (int i = 0; i < n; ++i) {
        char *end = nullptr;
        out[i] = std::strtod(p, &end);
        if (end == p || !std::isfinite(out[i])) return false;
        if (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))) return false;
        p = end;
    }
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    return *p == '\0';
}

// "i:value" pairs; calls f(index, value) for each, false on a malformed pair.
template <typename F> bool ParseIndexed(const char *text, F f)
{
    const char *p = text;
    while (true) {
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p == '\0') return true;
        char *end = nullptr;
        const long idx = std::strtol(p, &end, 10);
        if (end == p || *end != ':' || idx < 0) return false;
        p = end + 1;
        const double value = std::strtod(p, &end);
        if (end == p || !std::isfinite(value)) return false;
        if (*end != '\0' && !std::isspace(static_cast<unsigned char>(*end))) return false;
        if (!f(static_cast<size_t>(idx), value)) return false;
        p = end;
    }
}

void Malformed(ReadBlock &b, const std::string &what, const char *value)
{
    if (b.error.empty())
        b.error = b.file + ":" + std::to_string(b.current_line) + ": " + what + ", got \"" + value + "\"";
}

} // namespace

void VESSEL::ParseScenarioLineEx(char *line, void *status) const
{
    auto *b = static_cast<ReadBlock *>(status);
    if (line == nullptr) return;
    if (b == nullptr || b->kind != vantor::sim::detail::FileKind::Read) return;
    VesselRec &v = Rec(hVessel);
    auto *sim = Current();

    const char *p = line;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    const char *key_end = p;
    while (*key_end != '\0' && !std::isspace(static_cast<unsigned char>(*key_end)))
        ++key_end;
    const std::string key(p, key_end);
    const char *rest = key_end;
    while (std::isspace(static_cast<unsigned char>(*rest)))
        ++rest;
    auto is = [&](const char *k) { return strcasecmp(key.c_str(), k) == 0; };

    double n[3];
    if (is("STATUS")) {
        char word[32] = {}, body[64] = {}, extra[2] = {};
        const int got = std::sscanf(rest, "%31s %63s %1s", word, body, extra);
        vantor::sim::detail::Body *ref = nullptr;
        if (got == 2 && strcasecmp(word, "Orbiting") == 0 && sim != nullptr) ref = sim->FindBody(body);
        if (ref == nullptr)
            return Malformed(*b, "STATUS needs \"Orbiting BODY\", BODY the Sun, a planet or the Moon", rest);
        b->ref = ref;
    } else if (is("RPOS") || is("RVEL") || is("AROT") || is("VROT")) {
        if (!ParseNumbers(rest, n, 3)) return Malformed(*b, key + " needs three numbers", rest);
        const VECTOR3 val{n[0], n[1], n[2]};
        if (is("RPOS")) b->rpos = val, b->has_rpos = true;
        if (is("RVEL")) b->rvel = val, b->has_rvel = true;
        if (is("AROT")) b->arot_deg = val, b->has_arot = true;
        if (is("VROT")) b->vrot_deg = val, b->has_vrot = true;
    } else if (is("PRPLEVEL")) {
        // Applied once the module has read its lines, as the real simulator does.
        const bool ok = ParseIndexed(rest, [&](size_t i, double f) {
            if (i >= v.tanks.size() || f < 0 || f > 1) return false;
            b->tank_levels.emplace_back(i, f);
            return true;
        });
        if (!ok)
            return Malformed(*b,
                             "PRPLEVEL needs tank:fraction pairs (fraction 0..1, " +
                                 std::to_string(v.tanks.size()) + " tanks)",
                             rest);
    } else if (is("THLEVEL")) {
        const bool ok = ParseIndexed(rest, [&](size_t i, double l) {
            if (i >= v.thrusters.size() || v.thrusters[i].deleted || l < 0 || l > 1) return false;
            v.SetLevel(v.thrusters[i], l);
            return true;
        });
        if (!ok)
            return Malformed(*b,
                             "THLEVEL needs thruster:level pairs (level 0..1, " +
                                 std::to_string(v.thrusters.size()) + " thrusters)",
                             rest);
    } else if (is("NAVFREQ")) {
        std::vector<int> channels;
        const char *p = rest;
        for (char *end = nullptr;; p = end) {
            const long ch = std::strtol(p, &end, 10);
            if (end == p) break;
            if (ch < 0 || ch > 1000) return Malformed(*b, "NAVFREQ needs channel numbers 0..1000", rest);
            channels.push_back(static_cast<int>(ch));
        }
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (*p != '\0' || channels.empty())
            return Malformed(*b, "NAVFREQ needs channel numbers 0..1000", rest);
        b->navfreq = std::move(channels);
    } else if (sim != nullptr) {
        sim->Warn(b->file + ":" + std::to_string(b->current_line) + ": line not understood by vessel \"" +
                  v.name + "\", dropped: \"" + line + "\"");
    }
}

namespace vantor::sim::detail {

namespace {

// "%.<decimals>f" of any finite value, whole (the largest double has 309 digits), and
// without the sign of a value that prints as zero: "-0.000" reads back as +0 once added
// to the reference body's position, so it would not survive a save and load.
std::string Fixed(double value, int decimals)
{
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    if (buf[0] == '-' && std::strspn(buf + 1, "0.") == std::strlen(buf + 1)) return buf + 1;
    return buf;
}

std::string Fixed3(const VECTOR3 &v, int decimals)
{
    return Fixed(v.x, decimals) + " " + Fixed(v.y, decimals) + " " + Fixed(v.z, decimals);
}

} // namespace

void WriteHostLines(const VesselRec &v, WriteBlock &wb)
{
    WriteBlock *out = &wb;
    const bool was_host = out->host;
    out->host = true;
    char buf[512];
    auto put = [&](const char *key, const std::string &value) { out->lines.push_back({key, value, true}); };
    put("STATUS", std::string("Orbiting ") + v.ref->name);
    const VECTOR3 rpos = v.pos - v.ref->pos, rvel = v.vel - v.ref->vel;
    put("RPOS", Fixed3(rpos, 3));
    put("RVEL", Fixed3(rvel, 4));
    put("AROT", Fixed3(vantor::sim::detail::MatrixToEuler(v.rot) / kDegree, 6));
    auto vrot_deg = [&](double omega, double read_omega, double read_deg) {
        return omega == read_omega ? read_deg : omega / kDegree;
    };
    // At rest the line says nothing a load would not assume.
    if (v.omega.x != 0 || v.omega.y != 0 || v.omega.z != 0)
        put("VROT", Fixed3({vrot_deg(v.omega.x, v.omega_read.x, v.vrot_read_deg.x),
                            vrot_deg(v.omega.y, v.omega_read.y, v.vrot_read_deg.y),
                            vrot_deg(v.omega.z, v.omega_read.z, v.vrot_read_deg.z)},
                           6));
    // An empty tank goes unsaid: a load empties every tank the line does not name.
    std::string levels;
    for (size_t i = 0; i < v.tanks.size(); ++i) {
        const double f = v.tanks[i].max_kg > 0 ? v.tanks[i].mass_kg / v.tanks[i].max_kg : 0.0;
        if (f == 0) continue;
        std::snprintf(buf, sizeof buf, "%s%zu:%.6f", levels.empty() ? "" : " ", i, f);
        levels += buf;
    }
    if (!levels.empty()) put("PRPLEVEL", levels);
    levels.clear();
    for (const Thruster &t : v.thrusters) {
        if (t.deleted || t.level == 0) continue;
        std::snprintf(buf, sizeof buf, "%s%d:%.6f", levels.empty() ? "" : " ", t.index, t.level);
        levels += buf;
    }
    if (!levels.empty()) put("THLEVEL", levels);
    std::string channels;
    for (int ch : v.navfreq)
        channels += (channels.empty() ? "" : " ") + std::to_string(ch);
    put("NAVFREQ", channels);
    out->host = was_host;
}

} // namespace vantor::sim::detail
