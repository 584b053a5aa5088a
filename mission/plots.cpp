/*
 * Writes, for each thermal vessel of a leg that has samples, one CSV of its series and a gnuplot
 * script per plot, and returns the script paths for the caller to draw later. WritePlots chooses
 * the layouts, Range measures the columns a layout shows, and PlotScript turns both into text.
 * Columns are known only by number, so the header and rows in WriteSeries, the value array in
 * Range and the layouts must keep the same order.
 */
#include "mission/plots.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <system_error>

#include "cli/csv.h"
#include "cli/files.h"
#include "cli/text.h"
#include "cli/writers.h"
#include "mission/params.h"

namespace vantor::mission {

using cli::Fmt;
using cli::MakeDirs;
using cli::Quote;
using cli::Slug;
using sim::Error;

namespace {

void WriteText(const fs::path &file, std::string_view text)
{
    cli::WriteFileAtomically(file, text);
}

void WriteSeries(const fs::path &file, const Watch &w)
{
    // A comment line for a header, as gnuplot reads the file.
    std::string text = "# t [s],MJD,Sun distance [AU],solar flux [W/m^2],bus temperature [K],"
                       "TPS temperature [K],wing extension [-]\n";
    for (const SeriesRow &r : w.series)
        text += cli::CsvRow()
                    .Number(r.t_s)
                    .Number(r.mjd, "%.10f")
                    .Number(r.r_au)
                    .Number(r.flux)
                    .Number(r.bus_k, "%.4f")
                    .Number(r.tps_k, "%.4f")
                    .Number(r.wings, "%.6g")
                    .Line();
    WriteText(file, text);
}

struct PlotLayout {
    const char *stem;  // file name after the vessel's
    const char *title; // after the vessel's name
    const char *ylabel;
    std::vector<std::pair<int, const char *>> columns; // data column (1-based), title
    bool logscale;
};

// The range serves only to spot a flat line; otherwise gnuplot scales the axis itself. Data and
// image are named without a folder, so the script must be run from the one it lies in.
std::string PlotScript(const PlotLayout &p, const std::string &vessel, const std::string &leg,
                       const std::string &data_file, bool hours, std::pair<double, double> range)
{
    std::ostringstream g;
    g << "# " << vessel << ", leg " << leg << ": " << p.title << ".\n"
      << "# Re-plot from this folder with: gnuplot " << Slug(vessel) << "-" << p.stem << ".gp\n"
      << "set terminal pngcairo size " << kReport.plot_width << "," << kReport.plot_height
      << " enhanced font 'DejaVu Sans,11'\n"
      << "set output '" << Slug(vessel) << "-" << p.stem << ".png'\n"
      << "set datafile separator ','\n"
      << "set title '" << Slug(vessel) << " (" << Slug(leg) << "): " << p.title << "'\n"
      << "set xlabel '"
      << (hours ? "time since the start of the leg [h]" : "time since the start of the leg [s]") << "'\n"
      << "set ylabel '" << p.ylabel << "'\n"
      << "set grid\nset key top right\n";
    if (p.logscale) g << "set logscale y\n";
    // The tolerance is relative, but at least 1e-9: at 300 K a spread under 3e-7 counts as flat.
    // Curves of one plot share the range, so a constant 300 K beside a constant 400 K is not flat.
    // An empty series would arrive as infinity and minus infinity and pass this test; WritePlots
    // skips those beforehand.
    if (range.second - range.first < 1e-9 * std::max(1.0, std::fabs(range.second))) {
        // A flat line: a range of its own around it, as gnuplot cannot scale an empty one.
        const double pad = std::max(1.0, 0.01 * std::fabs(range.second));
        // A constant 300 is padded by 3 and drawn from 297 to 303; a constant 0 gets the least
        // pad, 1, and runs from -1 to 1.
        g << "set yrange [" << Fmt("%.10g", range.first - pad) << ":" << Fmt("%.10g", range.second + pad)
          << "]\n";
    }
    g << "plot ";
    for (size_t i = 0; i < p.columns.size(); ++i) {
        if (i) g << ", \\\n     ";
        // Only the drawing changes to hours; the CSV stays in seconds. The parentheses make
        // gnuplot compute from column 1, where a bare 1 just selects it.
        g << "'" << data_file << "' using " << (hours ? "($1/3600)" : "1") << ":" << p.columns[i].first
          << " with lines linewidth 2 title '" << p.columns[i].second << "'";
    }
    g << "\n";
    return g.str();
}

// Smallest and largest value of the plotted columns.
std::pair<double, double> Range(const Watch &w, const PlotLayout &p)
{
    double lo = INFINITY, hi = -INFINITY;
    for (const SeriesRow &r : w.series)
        for (const auto &[column, title] : p.columns) {
            // Same order as the CSV row: column 5 reads index 4, the bus temperature. Layout
            // columns must stay within 1 to 7.
            const double values[] = {r.t_s, r.mjd, r.r_au, r.flux, r.bus_k, r.tps_k, r.wings};
            const double v = values[column - 1];
            // A NaN compares false here and leaves both limits as they were.
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    return {lo, hi};
}

} // namespace

// The plot scripts and data of a leg's thermal vessels; returns the scripts written.
std::vector<fs::path> WritePlots(const fs::path &dir, const std::string &leg, const LegRecorder &rec,
                                 double leg_s)
{
    std::vector<fs::path> scripts;
    // Strictly longer: a leg of exactly 7200 s is still plotted in seconds.
    const bool hours = leg_s > kReport.long_leg_s;
    for (const auto &w : rec.Watches()) {
        if (!w->state.thermal || w->series.empty()) continue;
        // Made only once a vessel qualifies, so a leg without thermal samples gets no plots folder
        // from here.
        MakeDirs(dir);
        const std::string data = Slug(w->name) + "-series.csv";
        WriteSeries(dir / data, *w);
        std::vector<PlotLayout> specs = {
            {"sun-distance", "distance from the Sun", "distance [AU]", {{3, "Sun distance"}}, false},
            {"solar-flux", "solar flux", "flux [W/m^2]", {{4, "solar flux"}}, false},
            {"temperatures", "bus and TPS temperatures", "temperature [K]", {{5, "bus"}, {6, "TPS"}}, false},
        };
        if (w->state.kind == Kind::Probe)
            specs.push_back({"wings", "solar wing extension", "extension [-]", {{7, "wings"}}, false});
        for (const PlotLayout &p : specs) {
            const fs::path gp = dir / (Slug(w->name) + "-" + p.stem + ".gp");
            WriteText(gp, PlotScript(p, w->name, leg, data, hours, Range(*w, p)));
            scripts.push_back(gp);
        }
    }
    return scripts;
}

} // namespace vantor::mission
