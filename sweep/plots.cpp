/*
 * Turns the results of a sweep into gnuplot scripts, each with a data file of the same stem beside
 * it. WritePlots chooses by the number of parameters: one goes to LinePlots, two go to HeatMaps.
 * Both ask Plotted which outputs have numbers to show, write the data before the script that reads
 * it, and append the script's path to the list handed back. Data rows carry values as the results
 * spell them; parsed numbers serve for ordering, ranges and grid positions. gnuplot itself is not
 * run here.
 */
#include "sweep/plots.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "cli/text.h"
#include "cli/writers.h"

namespace vantor::sweep {

namespace fs = std::filesystem;
using cli::Fmt;

namespace {

constexpr int kWidth = 960, kHeight = 720; // [px]

// The status is tested first, so a row that is not ok has no value even if its outputs hold text.
std::optional<double> Value(const CaseResult &r, size_t output)
{
    if (r.status != "ok") return std::nullopt;
    return cli::Number(r.outputs[output]);
}

// The outputs worth a plot: those with a number in at least one case.
std::vector<size_t> Plotted(const Definition &d, const std::vector<CaseResult> &results)
{
    std::vector<size_t> out;
    for (size_t k = 0; k < d.outputs.size(); ++k) {
        // The boundary output gets no plot of its own; HeatMaps draws it as a line over the other
        // outputs' maps.
        if (d.outputs[k].name == d.boundary) continue;
        for (const CaseResult &r : results)
            if (Value(r, k)) {
                // One number is enough. HeatMaps relies on this when it reads its range without
                // testing that one was found.
                out.push_back(k);
                break;
            }
    }
    return out;
}

std::string Header(const std::string &stem, const std::string &title)
{
    std::ostringstream g;
    // File names are given without a folder, so gnuplot has to run in the folder that holds the
    // script. With noenhanced, an underscore in a name is printed as it is instead of making a
    // subscript.
    g << "# " << title << ".\n# Re-plot from this folder with: gnuplot " << stem << ".gp\n"
      << "set terminal pngcairo size " << kWidth << "," << kHeight
      << " noenhanced rounded font 'DejaVu Sans,11'\n"
      << "set output '" << stem << ".png'\n"
      << "set title '" << title << "'\n";
    return g.str();
}

void LinePlots(const Definition &d, const std::vector<CaseResult> &results, const fs::path &dir,
               std::vector<fs::path> &scripts)
{
    const std::string &p = d.parameters[0].name;
    for (size_t k : Plotted(d, results)) {
        const std::string &name = d.outputs[k].name;
        std::vector<std::pair<double, std::string>> rows;
        // A case lacking a number on either axis adds no row, so the line joins its neighbours
        // directly across the gap.
        for (const CaseResult &r : results)
            if (Value(r, k))
                if (const auto x = cli::Number(r.values[0]))
                    rows.push_back({*x, r.values[0] + " " + r.outputs[k]});
        // Sorted by number because text order would put 10 before 9; rows with equal x keep the
        // order of the results.
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto &a, const auto &b) { return a.first < b.first; });
        std::string data = "# " + p + " " + name + "\n";
        for (const auto &row : rows)
            data += row.second + "\n";
        const std::string stem = cli::Slug(name);
        cli::WriteFileAtomically(dir / (stem + ".dat"), data);
        std::string g = Header(stem, name + " against " + p);
        double lo = 0, hi = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            // A row is "x y", so the text after the first space is the output: "2.5 130" gives
            // 130.
            const double v = *cli::Number(rows[i].second.substr(rows[i].second.find(' ') + 1));
            lo = i ? std::min(lo, v) : v;
            hi = i ? std::max(hi, v) : v;
        }
        // The tolerance scales with the values. For a constant 500 the spread 0 is below 5e-7, pad
        // is 5 and the range becomes 495 to 505; for a constant 0 pad is 1.
        if (hi - lo < 1e-9 * std::max(1.0, std::fabs(hi))) {
            // A flat line gets a range of its own; gnuplot cannot scale an empty one.
            const double pad = std::max(1.0, 0.01 * std::fabs(hi));
            g += "set yrange [" + Fmt("%.10g", lo - pad) + ":" + Fmt("%.10g", hi + pad) + "]\n";
        }
        // The rows are sorted, so equal ends mean a single x. A lone x of 3 gets the range 2 to 4.
        if (rows.front().first == rows.back().first)
            g += "set xrange [" + Fmt("%.10g", rows.front().first - 1) + ":" +
                 Fmt("%.10g", rows.front().first + 1) + "]\n";
        g += "set xlabel '" + p + "'\nset ylabel '" + name + "'\nset grid\n";
        g += "plot '" + stem + ".dat' using 1:2 with linespoints lw 2 pt 7 notitle\n";
        cli::WriteFileAtomically(dir / (stem + ".gp"), g);
        scripts.push_back(dir / (stem + ".gp"));
    }
}

// Tics at the cells' centres naming the parameter's values, so that uneven steps still give
// cells of one size each.
std::string Tics(const char *axis, const std::vector<std::string> &names)
{
    // For the values 10 and 25 on x this gives: set xtics ('10' 0, '25' 1).
    std::string t = std::string("set ") + axis + "tics (";
    for (size_t i = 0; i < names.size(); ++i)
        t += (i ? ", '" : "'") + names[i] + "' " + std::to_string(i);
    return t + ")\n";
}

void HeatMaps(const Definition &d, const std::vector<CaseResult> &results, const fs::path &dir,
              std::vector<fs::path> &scripts)
{
    // The distinct values of each parameter become the grid's columns and rows. A case's cell is
    // the rank of its values, not their size: x values 0, 5 and 20 fall in columns 0, 1 and 2.
    std::vector<double> xs, ys;
    std::vector<std::pair<int, int>> at(results.size(), {-1, -1});
    for (const CaseResult &r : results) {
        const auto x = cli::Number(r.values[0]), y = cli::Number(r.values[1]);
        if (!x || !y) return; // words, not numbers: no map
        xs.push_back(*x);
        ys.push_back(*y);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    const size_t nx = xs.size(), ny = ys.size();
    std::vector<std::string> xnames(nx), ynames(ny);
    for (size_t k = 0; k < results.size(); ++k) {
        const double x = *cli::Number(results[k].values[0]), y = *cli::Number(results[k].values[1]);
        // The search finds an exact match, since the same text was parsed into the list above.
        at[k] = {static_cast<int>(std::lower_bound(xs.begin(), xs.end(), x) - xs.begin()),
                 static_cast<int>(std::lower_bound(ys.begin(), ys.end(), y) - ys.begin())};
        // When two spellings give the same number, such as 1 and 1.0, they share a cell and the
        // later case names the tic.
        xnames[static_cast<size_t>(at[k].first)] = results[k].values[0];
        ynames[static_cast<size_t>(at[k].second)] = results[k].values[1];
    }
    // Cell (i, j) is the square around (i, j).
    auto cell = [&](size_t k) {
        // Gives the first four columns of a data row; the output's value follows as the fifth,
        // which the plot command reads as $5.
        const auto [i, j] = at[k];
        return std::to_string(i) + " " + std::to_string(j) + " " + results[k].values[0] + " " +
               results[k].values[1];
    };

    // Failed: -1 no result, 0 no, 1 yes; the boundary runs between a 0 and a 1 cell.
    std::vector<int> failed(nx * ny, -1);
    std::string unfinished;
    // An index equal to the number of outputs means that no output is the boundary.
    size_t boundary_k = d.outputs.size();
    for (size_t k = 0; k < d.outputs.size(); ++k)
        if (d.outputs[k].name == d.boundary) boundary_k = k;
    for (size_t k = 0; k < results.size(); ++k) {
        const auto [i, j] = at[k];
        if (results[k].status != "ok") {
            unfinished += std::to_string(i) + " " + std::to_string(j) + "\n";
            continue;
        }
        if (boundary_k < d.outputs.size())
            if (const auto v = cli::Number(results[k].outputs[boundary_k]))
                failed[static_cast<size_t>(j) * nx + static_cast<size_t>(i)] = *v != 0;
    }
    std::string boundary;
    auto seg = [&](double x0, double y0, double x1, double y1) {
        // The blank line after each pair of points ends the line in gnuplot; without it, separate
        // segments would be joined.
        boundary +=
            Fmt("%.1f", x0) + " " + Fmt("%.1f", y0) + "\n" + Fmt("%.1f", x1) + " " + Fmt("%.1f", y1) + "\n\n";
    };
    for (size_t j = 0; j < ny; ++j)
        for (size_t i = 0; i < nx; ++i) {
            // Looking only right and up meets each shared edge once. If cell (2, 1) is 0 and (3,
            // 1) is 1, the segment runs from (2.5, 0.5) to (2.5, 1.5).
            const int f = failed[j * nx + i];
            if (f < 0) continue;
            const double x = static_cast<double>(i), y = static_cast<double>(j);
            if (i + 1 < nx && failed[j * nx + i + 1] >= 0 && failed[j * nx + i + 1] != f)
                seg(x + 0.5, y - 0.5, x + 0.5, y + 0.5);
            if (j + 1 < ny && failed[(j + 1) * nx + i] >= 0 && failed[(j + 1) * nx + i] != f)
                seg(x - 0.5, y + 0.5, x + 0.5, y + 0.5);
        }
    // Both files are shared by all the maps. They are written only when they have content, and the
    // scripts below name them under the same conditions.
    if (!unfinished.empty()) cli::WriteFileAtomically(dir / "unfinished.dat", unfinished);
    if (!boundary.empty()) cli::WriteFileAtomically(dir / "boundary.dat", boundary);

    const std::string &px = d.parameters[0].name, &py = d.parameters[1].name;
    for (size_t k : Plotted(d, results)) {
        const std::string &name = d.outputs[k].name;
        std::string data = "# column row " + px + " " + py + " " + name + "\n";
        // Starting empty lets the first value set both ends, so that 0 does not enter a range it
        // is not part of.
        std::optional<double> lo, hi;
        for (size_t r = 0; r < results.size(); ++r)
            if (const auto v = Value(results[r], k)) {
                data += cell(r) + " " + results[r].outputs[k] + "\n";
                lo = lo ? std::min(*lo, *v) : *v;
                hi = hi ? std::max(*hi, *v) : *v;
            }
        const std::string stem = cli::Slug(name);
        cli::WriteFileAtomically(dir / (stem + ".dat"), data);
        std::ostringstream g;
        g << Header(stem, name + " over " + px + " and " + py) << "set xlabel '" << px << "'\nset ylabel '"
          << py << "'\nset cblabel '" << name << "'\n"
          << "set xrange [-0.5:" << nx - 0.5 << "]\nset yrange [-0.5:" << ny - 0.5 << "]\n"
          << Tics("x", xnames) << Tics("y", ynames) << "set tics out nomirror\n"
          << "set palette defined (0 '#2c7bb6', 0.5 '#ffffbf', 1 '#d7191c')\n"
          << "set style fill solid 1.0 noborder\n";
        // The same widening of a flat range as in LinePlots, here for the colour scale.
        if (*hi - *lo < 1e-9 * std::max(1.0, std::fabs(*hi))) {
            const double pad = std::max(1.0, 0.01 * std::fabs(*hi));
            g << "set cbrange [" << Fmt("%.10g", *lo - pad) << ":" << Fmt("%.10g", *hi + pad) << "]\n";
        }
        // Boxes reach 0.505 from their centre, slightly over half a cell, so neighbours overlap
        // and leave no seam. The empty file name reads the same data again for the labels.
        g << "set key outside bottom center horizontal\nset bmargin 6\n"
          << "plot '" << stem
          << ".dat' using 1:2:(0.505):(0.505):5 with boxxyerror fillcolor palette notitle, \\\n"
          << "     '' using 1:2:(sprintf('%.4g', $5)) with labels font ',9' notitle";
        // Later parts of a plot command are drawn over earlier ones, so the boundary and the
        // crosses stay visible on the filled cells.
        if (!boundary.empty())
            g << ", \\\n     'boundary.dat' using 1:2 with lines lw 4 lc rgb 'black' title 'failure boundary "
                 "("
              << d.boundary << ")'";
        if (!unfinished.empty())
            g << ", \\\n     'unfinished.dat' using 1:2 with points pt 2 ps 2 lc rgb 'black' title 'no "
                 "result'";
        g << "\n";
        cli::WriteFileAtomically(dir / (stem + ".gp"), g.str());
        scripts.push_back(dir / (stem + ".gp"));
    }
}

} // namespace

std::vector<fs::path> WritePlots(const Definition &d, const std::vector<CaseResult> &results,
                                 const fs::path &dir)
{
    std::vector<fs::path> scripts;
    // Returns before the folder is made, so a sweep without plots leaves no empty one.
    if (d.parameters.size() > 2 || results.empty()) return scripts;
    cli::MakeDirs(dir);
    if (d.parameters.size() == 1)
        LinePlots(d, results, dir, scripts);
    else
        HeatMaps(d, results, dir, scripts);
    return scripts;
}

} // namespace vantor::sweep
