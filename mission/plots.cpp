#include "plots.h"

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

#include "csv.h"
#include "files.h"
#include "params.h"
#include "text.h"
#include "writers.h"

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

struct PlotSpec {
    const char *stem;  // file name after the vessel's
    const char *title; // after the vessel's name
    const char *ylabel;
    std::vector<std::pair<int, const char *>> columns; // data column (1-based), title
    bool logscale;
};

std::string PlotScript(const PlotSpec &p, const std::string &vessel, const std::string &leg,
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
    if (range.second - range.first < 1e-9 * std::max(1.0, std::fabs(range.second))) {
        // A flat line: a range of its own around it, as gnuplot cannot scale an empty one.
        const double pad = std::max(1.0, 0.01 * std::fabs(range.second));
        g << "set yrange [" << Fmt("%.10g", range.first - pad) << ":" << Fmt("%.10g", range.second + pad)
          << "]\n";
    }
    g << "plot ";
    for (size_t i = 0; i < p.columns.size(); ++i) {
        if (i) g << ", \\\n     ";
        g << "'" << data_file << "' using " << (hours ? "($1/3600)" : "1") << ":" << p.columns[i].first
          << " with lines linewidth 2 title '" << p.columns[i].second << "'";
    }
    g << "\n";
    return g.str();
}

// Smallest and largest value of the plotted columns.
std::pair<double, double> Range(const Watch &w, const PlotSpec &p)
{
    double lo = INFINITY, hi = -INFINITY;
    for (const SeriesRow &r : w.series)
        for (const auto &[column, title] : p.columns) {
            const double values[] = {r.t_s, r.mjd, r.r_au, r.flux, r.bus_k, r.tps_k, r.wings};
            const double v = values[column - 1];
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
    const bool hours = leg_s > kReport.long_leg_s;
    for (const auto &w : rec.Watches()) {
        if (!w->state.thermal || w->series.empty()) continue;
        MakeDirs(dir);
        const std::string data = Slug(w->name) + "-series.csv";
        WriteSeries(dir / data, *w);
        std::vector<PlotSpec> specs = {
            {"sun-distance", "distance from the Sun", "distance [AU]", {{3, "Sun distance"}}, false},
            {"solar-flux", "solar flux", "flux [W/m^2]", {{4, "solar flux"}}, false},
            {"temperatures", "bus and TPS temperatures", "temperature [K]", {{5, "bus"}, {6, "TPS"}}, false},
        };
        if (w->state.kind == Kind::Probe)
            specs.push_back({"wings", "solar wing extension", "extension [-]", {{7, "wings"}}, false});
        for (const PlotSpec &p : specs) {
            const fs::path gp = dir / (Slug(w->name) + "-" + p.stem + ".gp");
            WriteText(gp, PlotScript(p, w->name, leg, data, hours, Range(*w, p)));
            scripts.push_back(gp);
        }
    }
    return scripts;
}

fs::path FindGnuplot()
{
    const char *env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(start, end - start);
        if (!dir.empty()) {
            const fs::path candidate = fs::path(dir) / "gnuplot";
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

void RunGnuplot(const fs::path &gnuplot, const fs::path &script)
{
    const std::string dir = script.parent_path().empty() ? std::string(".") : script.parent_path().string();
    const std::string exe = gnuplot.string();
    const std::string name = script.filename().string();
    std::vector<char *> argv = {const_cast<char *>(exe.c_str()), const_cast<char *>(name.c_str()), nullptr};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw cli::Failure("cannot start gnuplot for " + Quote(script.string()) + ": " +
                           std::strerror(errno));
    if (pid == 0) {
        // The script names its files relative to its own folder.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw cli::Failure("lost gnuplot for " + Quote(script.string()));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        throw cli::Failure("cannot run gnuplot " + Quote(exe) + " for " + Quote(script.string()));
    throw cli::Failure("gnuplot failed on " + Quote(script.string()) +
                       (WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                          : std::string(" (killed by a signal)")));
}

} // namespace vantor::mission
