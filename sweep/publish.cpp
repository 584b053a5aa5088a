#include "sweep/publish.h"

#include "cli/files.h"
#include "cli/gnuplot.h"
#include "sweep/plots.h"

namespace vantor::sweep {

namespace fs = std::filesystem;

void PublishResults(const Definition &d, const std::vector<CaseResult> &results,
                    const std::optional<std::string> &case_table, const fs::path &dir,
                    const fs::path &gnuplot)
{
    std::optional<cli::TempDir> plots;
    std::vector<fs::path> scripts;
    if (!gnuplot.empty()) {
        plots.emplace(dir / "plots");
        scripts = WritePlots(d, results, plots->Path());
        cli::RunGnuplotScripts(gnuplot, scripts);
    }
    cli::TempFile csv(dir / "results.csv");
    csv.Write(ResultsText(d, results));
    std::optional<cli::TempFile> table;
    if (case_table) {
        table.emplace(dir / "cases.csv");
        table->Write(*case_table);
    }
    if (const int signo = cli::StopSignal())
        throw cli::Stopped(signo, " before the results were put in place");
    // Every part is whole: the plots first, the table, and results.csv last.
    std::error_code ec;
    if (!scripts.empty())
        plots->Commit();
    else
        fs::remove_all(dir / "plots", ec); // no plot of earlier results stays with these
    if (table) table->Commit();
    csv.Commit();
}

void RemoveStaleTemporaries(const fs::path &dir)
{
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        // ".vantor-" and mkstemp's six characters; the sweep's own files have longer names.
        const std::string name = entry.path().filename().string();
        if (name.size() == 14 && name.starts_with(".vantor-")) fs::remove_all(entry.path(), ec);
    }
}

} // namespace vantor::sweep
