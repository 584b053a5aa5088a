#include "sweep/command.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <ostream>

#include "cli/exit.h"
#include "cli/gnuplot.h"
#include "cli/subcommand.h"
#include "cli/text.h"
#include "cli/writers.h"
#include "run/run.h"
#include "run/script.h"
#include "sim/simulation.h"
#include "sweep/cases.h"
#include "sweep/emit.h"
#include "sweep/plots.h"
#include "sweep/results.h"
#include "sweep/runner.h"

namespace vantor::sweep {

namespace fs = std::filesystem;
using cli::Quote;
using sim::Error;

namespace {

// Every case's files made and its script parsed before anything runs, so that a bad
// template is refused with nothing written.
std::vector<Case> CheckedCases(const Definition &d)
{
    std::vector<Case> cases = ExpandCases(d);
    for (const Case &c : cases) {
        const CaseFiles f = MakeCaseFiles(d, c);
        if (d.script.empty()) continue;
        try {
            run::CheckCommandFiles(run::ParseScript(f.script, "script of case " + std::to_string(c.index)));
        } catch (const Error &e) {
            throw Error(d.file.string() + ": " + e.what());
        }
    }
    return cases;
}

fs::path Gnuplot()
{
    const fs::path g = cli::FindGnuplot();
    if (g.empty())
        throw Error("the sweep's plots need gnuplot (Debian gnuplot-nox), which is not on the PATH");
    return g;
}

void Draw(const fs::path &gnuplot, const Definition &d, const std::vector<CaseResult> &results,
          const fs::path &dir)
{
    std::error_code ec;
    fs::remove_all(dir / "plots", ec); // no plot of an earlier sweep stays behind
    for (const fs::path &script : WritePlots(d, results, dir / "plots"))
        cli::RunGnuplot(gnuplot, script);
}

void CheckFolder(const fs::path &dir, const char *what)
{
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
        throw Error(std::string(what) + " " + Quote(dir.string()) + " is a file, not a folder");
}

std::string Summary(const std::vector<CaseResult> &results, const fs::path &file)
{
    size_t bad = 0;
    for (const CaseResult &r : results)
        bad += r.status != "ok";
    return std::to_string(results.size()) + " cases, " + std::to_string(bad) +
           " without a result: " + file.string() + "\n";
}

int StopStatus(int signal)
{
    return signal ? 128 + signal : cli::kExitFailure;
}

// Once flights have started, a failure is one while running (status 1), not refused input.
template <class F> auto WhileRunning(F &&f)
{
    try {
        return f();
    } catch (const Error &e) {
        throw cli::Failure(e.what());
    }
}

int Local(const SweepOptions &o, const fs::path &root, std::ostream &out)
{
    const Definition d = ReadDefinition(ResolveSweep(o.sweep, root), root);
    const std::vector<Case> cases = CheckedCases(d);
    const fs::path gnuplot = Gnuplot();
    const fs::path dir = fs::absolute(o.out.empty() ? fs::path("sweep-" + d.file.stem().string()) : o.out);
    CheckFolder(dir, "--out");
    return WhileRunning([&] {
        cli::MakeDirs(dir);
        // Results of an earlier sweep into this folder must not pass for this one's.
        std::error_code ec;
        fs::remove(dir / "results.csv", ec);
        fs::remove_all(dir / "plots", ec);
        cli::WriteFileAtomically(dir / "cases.csv", CaseTable(d, cases));
        RunnerOptions ro{cli::CurrentExecutable(),
                         o.root.empty() ? fs::path() : fs::absolute(o.root),
                         fs::absolute(root).lexically_normal(),
                         o.jobs > 0 ? o.jobs : AvailableCores(),
                         o.keep,
                         o.quiet};
        const RunnerOutcome r = RunCases(d, cases, static_cast<int>(cases.size()), dir, ro);
        fs::remove(dir / "cases", ec); // only when no case was kept
        if (r.signal) return StopStatus(r.signal);
        cli::WriteFileAtomically(dir / "results.csv", ResultsText(d, r.results));
        Draw(gnuplot, d, r.results, dir);
        out << Summary(r.results, dir / "results.csv");
        return 0;
    });
}

int Chunk(const SweepOptions &o, const fs::path &root, std::ostream &out)
{
    const fs::path dir = fs::absolute(o.sweep).lexically_normal();
    const Emitted e = ReadEmitted(dir, root);
    if (o.chunk > static_cast<int>(e.chunks.size()))
        throw Error("--chunk " + std::to_string(o.chunk) + ": " + Quote(dir.string()) + " has " +
                    std::to_string(e.chunks.size()) + " chunks");
    const ChunkRange c = e.chunks[static_cast<size_t>(o.chunk - 1)];
    const std::vector<Case> cases(e.cases.begin() + c.first - 1, e.cases.begin() + c.last);
    RunnerOptions ro{cli::CurrentExecutable(),
                     o.root.empty() ? fs::path() : fs::absolute(o.root),
                     fs::absolute(root).lexically_normal(),
                     o.jobs > 0 ? o.jobs : 1,
                     o.keep,
                     o.quiet};
    return WhileRunning([&] {
        const RunnerOutcome r = RunCases(e.definition, cases, static_cast<int>(e.cases.size()), dir, ro);
        if (r.signal) return StopStatus(r.signal);
        cli::MakeDirs(dir / "chunks");
        const fs::path file = dir / ChunkFile(o.chunk);
        cli::WriteFileAtomically(file, ResultsText(e.definition, r.results));
        out << Summary(r.results, file);
        return 0;
    });
}

int Collect(const SweepOptions &o, const fs::path &root, std::ostream &out, std::ostream &err)
{
    const fs::path dir = fs::absolute(o.collect).lexically_normal();
    const Emitted e = ReadEmitted(dir, root);
    const fs::path gnuplot = Gnuplot();
    const Collected c = CollectChunks(e, dir);
    if (!c.problems.empty()) {
        err << "vantor-sim: " << c.problems.size() << " of " << e.chunks.size() << " chunks of "
            << Quote(dir.string()) << " are missing or failed; run them again, then --collect:\n";
        for (const std::string &p : c.problems)
            err << "  " << p << "\n";
        return 1;
    }
    return WhileRunning([&] {
        cli::WriteFileAtomically(dir / "results.csv", ResultsText(e.definition, c.results));
        Draw(gnuplot, e.definition, c.results, dir);
        out << Summary(c.results, dir / "results.csv");
        return 0;
    });
}

} // namespace

namespace {

class SweepCommand final : public cli::Subcommand {
public:
    explicit SweepCommand(CLI::App &app);
    bool Parsed() const override { return app_->parsed(); }
    int Run(std::ostream &out, std::ostream &err) override { return RunSweep(options_, out, err); }

private:
    CLI::App *app_ = nullptr;
    SweepOptions options_;
};

SweepCommand::SweepCommand(CLI::App &app)
{
    SweepOptions &o = options_;
    CLI::App *s =
        app.add_subcommand("sweep", "Fly one scenario over a grid of parameters and tabulate the results.");
    s->add_option(
        "SWEEP", o.sweep,
        "Sweep file, or a name under <root>/Sweeps (.toml optional); with --chunk, the emitted folder");
    s->add_option("--root", o.root, "Installation tree (default: the one beside the executable)");
    s->add_option("--jobs", o.jobs, "Flights at a time (default: every core; a chunk: 1)")
        ->check(CLI::PositiveNumber);
    s->add_option("--out", o.out, "Folder of the results (default: sweep-<name>)");
    s->add_option("--emit", o.emit,
                  "Write the case table, a Slurm array script and a GNU parallel command file here");
    s->add_option("--per-chunk", o.cases_per_chunk, "Cases per chunk with --emit (default: the sweep file's)")
        ->check(CLI::PositiveNumber);
    s->add_option("--chunk", o.chunk, "Run chunk K of the emitted folder SWEEP")->check(CLI::PositiveNumber);
    s->add_option("--collect", o.collect, "Merge the chunks' results of an emitted folder");
    s->add_flag("--keep", o.keep, "Keep each case's folder (its files, log and telemetry)");
    s->add_flag("--quiet", o.quiet, "No progress bar");
    app_ = s;
}

} // namespace

std::unique_ptr<cli::Subcommand> AddSweepCommand(CLI::App &app)
{
    return std::make_unique<SweepCommand>(app);
}

int RunSweep(const SweepOptions &o, std::ostream &out, std::ostream &err)
{
    return cli::Guarded(err, [&] {
        const int modes = !o.emit.empty() + (o.chunk > 0) + !o.collect.empty();
        if (modes > 1) throw Error("--emit, --chunk and --collect exclude each other");
        if (o.collect.empty() == o.sweep.empty())
            throw Error(o.sweep.empty() ? "name a sweep: vantor-sim sweep SWEEP"
                                        : "--collect takes no SWEEP");
        if (!o.out.empty() && modes > 0)
            throw Error("--out is for a local sweep; --emit names its own folder");
        if (o.cases_per_chunk > 0 && o.emit.empty()) throw Error("--per-chunk needs --emit");
        std::error_code ec;
        const fs::path root = o.root.empty() ? cli::DefaultRoot(cli::CurrentExecutable()) : o.root;
        if (!fs::is_directory(root, ec))
            throw Error("root directory " + Quote(root.string()) + " does not exist (give one with --root)");
        if (!o.collect.empty()) return Collect(o, root, out, err);
        if (o.chunk > 0) return Chunk(o, root, out);
        if (!o.emit.empty()) {
            const Definition d = ReadDefinition(ResolveSweep(o.sweep, root), root);
            const std::vector<Case> cases = CheckedCases(d);
            CheckFolder(o.emit, "--emit");
            const int per = o.cases_per_chunk > 0 ? o.cases_per_chunk : d.cases_per_chunk;
            out << Emit(d, cases, per, fs::absolute(o.emit));
            return 0;
        }
        return Local(o, root, out);
    });
}

} // namespace vantor::sweep
