/*
 * Turns what the flown legs recorded into text: a fixed-width summary for people and a CSV of the
 * events for programs. StateWords runs first, at the end of each leg, and its phrase travels in
 * FinalState until Summary prints it. Summary and EventsCsv then take the collected lists and keep
 * their order, so the events must be sorted before either is called. The functions only return
 * strings; the caller writes them out.
 */
#include "mission/summary.h"

#include <cmath>
#include <cstdio>
#include <sstream>

#include "cli/csv.h"
#include "cli/dates.h"
#include "cli/text.h"

namespace vantor::mission {

using cli::Fmt;

namespace {

// Text already at or over the width comes back whole, so a long name pushes the rest of its row to
// the right rather than being cut.
std::string Pad(std::string s, size_t width)
{
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s;
}

// Puts the spaces in front so that numbers line up at their right edge: "12.50" in a width of 12
// gets seven.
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
    // Reading by words folds line breaks and runs of spaces in the text into single spaces.
    for (std::string word; words >> word;) {
        // The 1 is the space before the word. With an indent of 2 and 90 characters on the line, a
        // word of 3 makes exactly 96 and stays, while one of 4 starts a new line. A word too long
        // for any line is kept whole on its own, as an empty line skips this test.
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

// Collects the phrases for the vessel's kind first, then puts the thermal ones around them. A
// vessel of the other kind with no raw pairs and no thermal state gives an empty string.
std::string StateWords(const ModuleState &st)
{
    // Any status that is neither out nor moving reads as the stowed or closed word.
    auto one_way = [](int s, const char *out, const char *moving, const char *in) {
        return s == craft::kOut ? out : (s == craft::kMoving ? moving : in);
    };
    std::vector<std::string> words;
    switch (st.kind) {
    case Kind::Stage:
        words.push_back(st.enst.motor_status == stage::kMotorBurntOut  ? "motor burnt out"
                        : st.enst.motor_status == stage::kMotorBurning ? "motor burning"
                                                                       : "motor not lit");
        words.push_back(st.enst.payload_released == 1 ? "probe released" : "probe mounted");
        break;
    case Kind::Probe:
        // Here an unlisted status reads as moving, unlike in one_way, where it falls to the stowed
        // word.
        words.push_back(st.solp.panel_status == craft::kPanelDeployed ? "wings deployed"
                        : st.solp.panel_status == craft::kPanelStowed ? "wings stowed"
                                                                      : "wings moving");
        words.push_back(std::string("boom ") + one_way(st.solp.boom_status, "out", "moving", "stowed"));
        words.push_back(std::string("antennas ") +
                        one_way(st.ldma.antenna_status, "out", "moving", "stowed"));
        words.push_back(std::string("cover ") + one_way(st.ldma.cover_status, "open", "opening", "closed"));
        break;
    case Kind::Early: {
        const int boom = st.ants.boom_status;
        words.push_back(st.ants.hga_status == early::kTracking ? "HGA deployed" : "HGA stowed");
        words.push_back(std::string("boom ") + (boom == early::kBoomExtended    ? "out"
                                                : boom == early::kBoomExtending ? "moving"
                                                                                : "stowed"));
        words.push_back(st.fpma.fpi_status == early::kTracking ? "FPI arm out" : "FPI arm stowed");
        words.push_back(st.fpma.efant_status == early::kTracking ? "antennas out" : "antennas stowed");
        words.push_back(st.ants.periscope_status == early::kPeriscopeDown ? "periscope down"
                                                                          : "periscope up");
        break;
    }
    case Kind::Other:
        for (const auto &[k, v] : st.raw)
            words.push_back(k + " " + v);
        break;
    }
    if (st.thermal) {
        const probe::ModeLine &m = st.mode;
        // Each insert goes to the front, so these are added in reverse: the result reads health,
        // bus, TPS, then the phrases of the kind.
        words.insert(words.begin(), "TPS " + Fmt("%.2f K", m.tps_temp));
        words.insert(words.begin(), "bus " + Fmt("%.2f K", m.bus_temp));
        words.insert(words.begin(), m.failure_status == probe::kFailed ? "FAILED" : "healthy");
        // Sun pointing wins when both modes are active; kill-rotation is named only without it.
        words.push_back(m.sunpoint_active == 1
                            ? "Sun pointing on"
                            : (m.killrot_active == 1 ? "kill-rotation on" : "free attitude"));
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
        // The length is given in seconds and again in days: 129600 s is also shown as 1.50 days.
        s << "\n  from " << FormatMjd(l.start_mjd) << " " << kTimeScale << " for " << Fmt("%.0f s", l.end_s)
          << " (" << Fmt("%.2f days", l.end_s / 86400) << "), telemetry every " << Fmt("%g s", l.cadence_s)
          << "\n";
        for (const std::string &note : l.notes)
            s << Wrap(note, "  ", 96);
    }
    s << "\nEvents\n";
    // These widths must match those of the event rows below, or the headings drift from their
    // columns.
    s << "  " << Pad("leg", 12) << LeftPad("t [s]", 12) << "  "
      << Pad("date (" + std::string(kTimeScale) + ")", 21) << Pad("vessel", 14) << Pad("event", 30)
      << "value\n";
    for (const MissionEvent &e : events) {
        s << "  " << Pad(e.leg, 12) << LeftPad(Fmt("%.2f", e.t_s), 12) << "  " << Pad(FormatMjd(e.mjd), 21)
          << Pad(e.vessel, 14) << Pad(e.event, 30) << e.detail << "\n";
        // The 2 spaces and the pad of 47 add up to the widths before the vessel column (2 + 12 +
        // 12 + 2 + 21 = 49), so the orbit starts under the vessel's name.
        if (!e.orbit.empty()) s << "  " << Pad("", 47) << e.orbit << "\n";
    }
    // Each vessel takes two lines; the pad of 26 on the second is the leg and vessel widths, 12 +
    // 14, which sets the state words under the distance.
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
    // The names must follow the order of the fields added per row. Detail, orbit and position are
    // not exported.
    std::string text = cli::CsvLine({"leg", "t_s", "mjd", "vessel", "event", "value", "unit"});
    // An event without a number also gets a blank unit, so a unit never stands beside a missing
    // value. Ten decimals of a day keep the date to about 9 microseconds.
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
