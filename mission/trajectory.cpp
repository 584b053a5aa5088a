/*
 * Turns sampled paths, planet orbits and mission events into a gnuplot script with one CSV data
 * file per curve. WriteTrajectory builds the script in a string stream and writes each data file
 * as it adds that curve to the plot command. The script goes out last, after the files it names.
 * Labels come first because gnuplot draws only those set before the plot command.
 */
#include "mission/trajectory.h"

#include <algorithm>
#include <sstream>

#include "cli/csv.h"
#include "cli/text.h"
#include "cli/writers.h"
#include "mission/params.h"

namespace vantor::mission {

using cli::Fmt;
using cli::Slug;

namespace {

constexpr const char *kLegColours[] = {"#1f5fbf", "#d0402a", "#2a9d4a", "#8a4fbf"};
// Each planet's orbit in a muted colour of its own, so the key tells them apart.
constexpr const char *kOrbitColours[] = {"#9a7b5a", "#c8a03c", "#4aa06a", "#8c8c8c"};

void WritePoints(const std::filesystem::path &file, const Points &points, const char *header)
{
    // gnuplot skips a line starting with "#", so the commas in the header text are never taken for
    // columns. Nine decimals of an AU resolve about 150 m.
    std::string text = std::string("# ") + header + "\n";
    for (const auto &[x, y] : points)
        text += cli::CsvRow().Number(x, "%.9f").Number(y, "%.9f").Line();
    cli::WriteFileAtomically(file, text);
}

// What a marker says, or empty for an event the plot leaves out.
std::string MarkerText(const MissionEvent &e, const std::vector<LegPath> &paths)
{
    // A path counts only if both leg and vessel match the event. The burn and the release are
    // returned before this is tested, so they are marked even for a vessel with no path.
    const bool traced = std::any_of(paths.begin(), paths.end(),
                                    [&](const LegPath &p) { return p.leg == e.leg && p.vessel == e.vessel; });
    if (e.event == "motor lit") return "burn";
    if (e.event == "probe released") return "release";
    if (!traced) return "";
    // " flyby" has six characters, so the length test demands a name before it: "Venus flyby"
    // passes, a bare " flyby" does not.
    if (e.event.size() > 6 && e.event.ends_with(" flyby")) return e.event;
    if (e.event == "closest approach") return "perihelion " + Fmt("%.3f AU", e.value.value_or(0));
    return "";
}

// gnuplot single-quoted text.
std::string Quoted(const std::string &s)
{
    // Inside single quotes gnuplot reads a doubled quote as one, so Venus's orbit is written
    // 'Venus''s orbit'. The orbit titles need this, as each holds an apostrophe.
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::string Caption(const std::string &description)
{
    // With no newline, find gives npos and substr keeps the whole text. "Cruise: two burns" then
    // becomes "Cruise"; a text without colon or full stop stays whole.
    std::string first = description.substr(0, description.find('\n'));
    const size_t stop = first.find_first_of(":.");
    if (stop != std::string::npos) first.resize(stop);
    return first;
}

std::filesystem::path WriteTrajectory(const std::filesystem::path &dir, const std::vector<LegPath> &paths,
                                      const std::vector<OrbitLine> &orbits,
                                      const std::vector<MissionEvent> &events)
{
    cli::MakeDirs(dir);
    std::ostringstream g;
    g << "# The flight seen from the ecliptic's north pole (x towards the vernal equinox).\n"
      << "# Re-plot from this folder with: gnuplot trajectory.gp\n"
      << "set terminal pngcairo size " << kReport.trajectory_size << "," << kReport.trajectory_size
      << " enhanced font 'DejaVu Sans,11'\n"
      << "set output 'trajectory.png'\n"
      << "set datafile separator ','\n"
      << "set title 'The flight in the ecliptic plane, seen from the north'\n"
      << "set xlabel 'x [AU]'\nset ylabel 'y [AU]'\n"
      << "set size ratio -1\nset xrange [-1.25:1.25]\nset yrange [-1.25:1.25]\n"
      << "set grid\nset key below font ',10'\n";
    // The counter is raised before use, so tags start at 2. They need only differ, since gnuplot
    // replaces a label whose tag is set again.
    int label = 1;
    for (const MissionEvent &e : events) {
        const std::string text = MarkerText(e, paths);
        if (text.empty()) continue;
        // The burn and the release lie a few thousand km apart: their labels go opposite ways;
        // every other label points away from the Sun.
        std::string place = std::string(e.x_au < 0 ? "right offset -0.8," : "left offset 0.8,") +
                            (e.y_au < 0 ? "-0.9" : "0.9");
        if (e.event == "motor lit") place = "right offset -0.8,0.9";
        if (e.event == "probe released") place = "left offset 0.8,-0.9";
        g << "set label " << ++label << " " << Quoted(text) << " at " << Fmt("%.6f", e.x_au) << ","
          << Fmt("%.6f", e.y_au) << " " << place
          << " front point pointtype 7 pointsize 1.3 linecolor rgb '#000000'\n";
    }
    cli::WriteFileAtomically(dir / "trajectory-Sun.csv", "# the Sun, x [AU], y [AU]\n0,0\n");
    g << "plot 'trajectory-Sun.csv' using 1:2 with points pointtype 7 pointsize 2.5 linecolor rgb '#f0b000' "
         "title 'Sun'";
    // Orbits past the fourth keep the last colour, whereas leg colours start over: leg index 4
    // gives 4 % 4 = 0, the first colour again.
    size_t orbit_index = 0;
    for (const OrbitLine &o : orbits) {
        const std::string file = "trajectory-" + Slug(o.body) + ".csv";
        WritePoints(dir / file, o.points, (o.body + "'s orbit, x [AU], y [AU]").c_str());
        g << ", \\\n     '" << file << "' using 1:2 with lines dashtype 2 linewidth 1.2 linecolor rgb '"
          << kOrbitColours[std::min(orbit_index++, std::size(kOrbitColours) - 1)] << "' title "
          << Quoted(o.body + "'s orbit");
    }
    for (size_t i = 0; i < paths.size(); ++i) {
        const LegPath &p = paths[i];
        const std::string file = "trajectory-" + Slug(p.leg) + "-" + Slug(p.vessel) + ".csv";
        WritePoints(dir / file, p.points, (p.vessel + " in leg " + p.leg + ", x [AU], y [AU]").c_str());
        g << ", \\\n     '" << file << "' using 1:2 with lines linewidth 2.5 linecolor rgb '"
          << kLegColours[i % std::size(kLegColours)] << "' title "
          << Quoted(p.leg + (p.caption.empty() ? "" : ": " + p.caption));
    }
    // Curves are joined by a comma and a backslash that continues the line, written ahead of each
    // new curve, so the command can end cleanly here even with no orbits or paths.
    g << "\n";
    const std::filesystem::path gp = dir / "trajectory.gp";
    cli::WriteFileAtomically(gp, g.str());
    return gp;
}

} // namespace vantor::mission
