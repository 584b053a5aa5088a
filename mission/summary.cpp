#include "mission/summary.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "cli/csv.h"
#include "cli/text.h"

namespace vantor::mission {

using cli::Fmt;

namespace {

std::string Pad(std::string s, size_t width)
{
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

std::string LeftPad(std::string s, size_t width)
{
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

// Words of text on lines of at most width characters, each after indent.
std::string Wrap(const std::string &text, const std::string &indent, size_t width)
{
    std::string out, line;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
            out += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty()) out += indent + line + "\n";
    return out;
}

} // namespace

std::string StateWords(const ModuleState &st)
{
    auto deployed = [](int s, const char *out, const char *moving, const char *in) {
        return s == 2 ? out : (s == 1 ? moving : in);
    };
    std::vector<std::string> words;
    switch (st.kind) {
    case Kind::Stage:
        words.push_back(st.motor == 2 ? "motor burnt out"
                                      : (st.motor == 1 ? "motor burning" : "motor not lit"));
        words.push_back(st.released == 1 ? "probe released" : "probe mounted");
        break;
    case Kind::Probe:
        words.push_back(st.panel == 2 ? "wings deployed" : (st.panel == 0 ? "wings stowed" : "wings moving"));
        words.push_back(std::string("boom ") + deployed(st.boom, "out", "moving", "stowed"));
        words.push_back(std::string("antennas ") + deployed(st.antenna, "out", "moving", "stowed"));
        words.push_back(std::string("cover ") + deployed(st.cover, "open", "opening", "closed"));
        break;
    case Kind::Early:
        words.push_back(st.hga == 1 ? "HGA deployed" : "HGA stowed");
        words.push_back(std::string("boom ") + deployed(st.boom, "out", "moving", "stowed"));
        words.push_back(st.fpi == 1 ? "FPI arm out" : "FPI arm stowed");
        words.push_back(st.efant == 1 ? "antennas out" : "antennas stowed");
        words.push_back(st.periscope == 0 ? "periscope down" : "periscope up");
        break;
    case Kind::Other:
        for (const auto &[k, v] : st.raw)
            words.push_back(k + " " + v);
        break;
    }
    if (st.thermal) {
        words.insert(words.begin(), "TPS " + Fmt("%.2f K", st.tps_k));
        words.insert(words.begin(), "bus " + Fmt("%.2f K", st.bus_k));
        words.insert(words.begin(), st.failure == 1 ? "FAILED" : "healthy");
        words.push_back(st.sunpoint == 1 ? "Sun pointing on"
                                         : (st.killrot == 1 ? "kill-rotation on" : "free attitude"));
    }
    std::string out;
    for (const std::string &w : words)
        out += (out.empty() ? "" : ", ") + w;
    return out;
}

std::string Summary(const std::vector<LegInfo> &legs, const std::vector<MissionEvent> &events,
                    const std::vector<FinalState> &finals)
{
    std::ostringstream s;
    int n = 0;
    for (const LegInfo &l : legs) {
        s << "Leg " << ++n << ": " << l.name << "  " << l.scenario;
        if (!l.script.empty()) s << " with " << l.script;
        s << "\n  from " << FormatMjd(l.start_mjd) << " " << kTimeScale << " for " << Fmt("%.0f s", l.end_s)
          << " (" << Fmt("%.2f days", l.end_s / 86400) << "), telemetry every " << Fmt("%g s", l.cadence_s)
          << "\n";
        for (const std::string &note : l.notes)
            s << Wrap(note, "  ", 96);
    }
    s << "\nEvents\n";
    s << "  " << Pad("leg", 12) << LeftPad("t [s]", 12) << "  "
      << Pad("date (" + std::string(kTimeScale) + ")", 21) << Pad("vessel", 14) << Pad("event", 30)
      << "value\n";
    for (const MissionEvent &e : events) {
        s << "  " << Pad(e.leg, 12) << LeftPad(Fmt("%.2f", e.t_s), 12) << "  " << Pad(FormatMjd(e.mjd), 21)
          << Pad(e.vessel, 14) << Pad(e.event, 30) << e.detail << "\n";
        if (!e.orbit.empty()) s << "  " << Pad("", 47) << e.orbit << "\n";
    }
    s << "\nFinal state\n";
    for (const FinalState &f : finals)
        s << "  " << Pad(f.leg, 12) << Pad(f.vessel, 14) << Fmt("%.6f AU", f.r_au) << " from the Sun, "
          << Fmt("%.1f m/s", f.speed) << " relative to the " << f.ref << ", mass " << Fmt("%.1f kg", f.mass)
          << ", propellant " << Fmt("%.1f kg", f.propellant) << "\n"
          << "  " << Pad("", 26) << f.words << "\n";
    return s.str();
}

std::string EventsCsv(const std::vector<MissionEvent> &events)
{
    std::string text = cli::CsvLine({"leg", "t_s", "mjd", "vessel", "event", "value", "unit"});
    for (const MissionEvent &e : events)
        text += cli::CsvRow()
                    .Text(e.leg)
                    .Number(e.t_s)
                    .Number(e.mjd, "%.10f")
                    .Text(e.vessel)
                    .Text(e.event)
                    .Number(e.value)
                    .Text(e.value ? e.unit : "")
                    .Line();
    return text;
}

} // namespace vantor::mission
