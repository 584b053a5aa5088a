/*
 * Carries one sweep command from parsed options to results: RunSweep refuses clashing options,
 * settles the root tree and hands over to Local, Chunk, Collect or EmitFolder. Local and Chunk
 * share one path: a folder lock, a store of finished cases, the cases still to fly, the runner,
 * and a merge back into case order. EmitFolder prepares the folder whose chunks Chunk later flies
 * under a shared lock, and Collect joins their results under an exclusive one. Input is refused
 * with sim::Error before flights start; from then on WhileRunning turns such errors into
 * cli::Failure and appends what the folder still holds.
 */
#include "sweep/command.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <optional>
#include <ostream>

#include "cli/exit.h"
#include "cli/files.h"
#include "cli/gnuplot.h"
#include "cli/lock.h"
#include "cli/options.h"
#include "cli/progress.h"
#include "cli/subcommand.h"
#include "cli/text.h"
#include "cli/writers.h"
#include "run/run.h"
#include "run/script.h"
#include "sim/simulation.h"
#include "sweep/cases.h"
#include "sweep/emit.h"
#include "sweep/identity.h"
#include "sweep/preflight.h"
#include "sweep/publish.h"
#include "sweep/results.h"
#include "sweep/runner.h"
#include "sweep/store.h"

namespace vantor::sweep {

namespace fs = std::filesystem;
using cli::FolderLock;
using cli::Quote;
using sim::Error;

namespace {

// A local sweep's finished cases, kept in its folder.
constexpr const char *kStoreFile = ".vantor-sweep.csv";
// Above this many cases a sweep is said to be large before its table is checked.
constexpr size_t kLargeSweep = 100000;

// Every case's files made and its script parsed before anything runs, so that a bad
// template is refused with nothing written; a long table shows its progress.
std::vector<Case> CheckedCases(const Definition &d, bool quiet, std::ostream &err)
{
    // The whole table is expanded in memory first, so the warning below gives the true count.
    std::vector<Case> cases = ExpandCases(d);
    if (cases.size() > kLargeSweep && !quiet)
        err << "vantor-sim: warning: " << cases.size() << " cases (more than " << kLargeSweep
            << "), each a flight of its own; checking the case table takes a while\n";
    cli::ProgressBar bar(!quiet);
    for (const Case &c : cases) {
        // The index is tested first, so bar.Due() is asked once in 1024 cases; a sweep of 1023
        // cases or fewer passes through here without any update.
        if (c.index % 1024 == 0 && bar.Due())
            bar.Update(static_cast<double>(c.index) / static_cast<double>(cases.size()),
                       "checking case " + std::to_string(c.index) + " of " + std::to_string(cases.size()));
        // Made for a sweep without a script too: MakeCaseFiles throws when a setting cannot be
        // applied, and that is the check wanted here. The texts themselves are dropped at the end
        // of the turn.
        const CaseFiles f = MakeCaseFiles(d, c);
        if (d.script.empty()) continue;
        try {
            run::CheckCommandFiles(run::ParseScript(f.script, "script of case " + std::to_string(c.index)));
        } catch (const Error &e) {
            // The parser's message names the case; the sweep file goes in front because the
            // script's text is generated and has no file of its own to point to.
            throw Error(d.file.string() + ": " + e.what());
        }
    }
    return cases;
}

// An empty path stands for "no plots", while a gnuplot that was wanted and not found throws, so
// callers cannot mix up the two. Local asks before it makes its folder, so a missing gnuplot costs
// no flights.
fs::path Gnuplot(bool no_plots)
{
    if (no_plots) return {};
    const fs::path g = cli::FindGnuplot();
    if (g.empty())
        throw Error("the sweep's plots need gnuplot (Debian gnuplot-nox), which is not on the PATH: install "
                    "it, or pass --no-plots for results.csv alone");
    return g;
}

// A path that does not exist yet passes, as does one that cannot be examined, since the error_code
// overloads answer false instead of throwing.
void CheckFolder(const fs::path &dir, const char *what)
{
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
        throw Error(std::string(what) + " " + Quote(dir.string()) + " is a file, not a folder");
}

// A folder named on the command line, absolute, without a trailing "/" ("." included).
fs::path Folder(const fs::path &given)
{
    // Normalizing leaves an empty last part for "runs/" and for ".": in /work the latter becomes
    // "/work/", whose filename is empty, and its parent is "/work". The root "/" is its own parent
    // and stays as it is.
    fs::path p = fs::absolute(given).lexically_normal();
    if (p.filename().empty() && p.has_parent_path()) p = p.parent_path();
    return p;
}

// The folder and its parents made, or refused; true when it was not there before.
bool MakeFolder(const fs::path &dir, const std::string &what)
{
    // Whether the folder is there afterwards decides, not what create_directories returns, so a
    // folder that appears between the two steps is accepted. The error code just adds its reason
    // to the message.
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return false;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir))
        throw Error(what + ": cannot make the folder" + (ec ? ": " + ec.message() : std::string()));
    return true;
}

// Callers pass the merged list, so the summary covers cases kept from earlier runs as well as
// those flown now.
Tally TallyOf(const Definition &d, const std::vector<CaseResult> &results)
{
    Tally t;
    for (const CaseResult &r : results)
        t.Add(d, r);
    return t;
}

// Takes `kept` by value because it is extended in place. Kept cases 1 and 4 with flown cases 2 and
// 3 come out as 1, 2, 3, 4; ToFly puts a case in one list or the other, so no index is expected
// twice.
std::vector<CaseResult> Merged(std::vector<CaseResult> kept, const std::vector<CaseResult> &flown)
{
    kept.insert(kept.end(), flown.begin(), flown.end());
    std::sort(kept.begin(), kept.end(),
              [](const CaseResult &a, const CaseResult &b) { return a.index < b.index; });
    return kept;
}

// A sweep in which no case gave a result is no success, whatever each case says; its
// results.csv, already written, holds every case's message.
void RequireAResult(const std::vector<CaseResult> &results, const std::string &after)
{
    // A single "ok" is enough: a sweep with some failed cases still counts as a success.
    for (const CaseResult &r : results)
        if (r.status == "ok") return;
    // An empty list is not judged, and front() below needs an element.
    if (results.empty()) return;
    const CaseResult &first = results.front();
    throw cli::Failure("no case of the sweep gave a result; the first, case " + std::to_string(first.index) +
                       " (" + first.status + "): " + first.message + after);
}

// Once flights have started, a failure is one while running (status 1), not refused input;
// `after` says what the sweep leaves.
template <class F> auto WhileRunning(F &&f, const std::function<std::string()> &after = nullptr)
{
    // `after` is called when an exception is caught, not on entry, so it reports the counts as
    // they stand at the moment of failure.
    const auto said = [&] { return after ? after() : std::string(); };
    try {
        return f();
    } catch (const cli::Stopped &e) {
        // A stop keeps its signal number, from which the exit status 128+N is made. An exception
        // of a type not caught here passes through without the added text.
        throw cli::Stopped(e.Signal(), e.Detail() + said());
    } catch (const cli::Failure &e) {
        throw cli::Failure(e.what() + said());
    } catch (const Error &e) {
        throw cli::Failure(e.what() + said());
    }
}

// What a sweep that ends early leaves in its folder, for its last message.
struct Leftover {
    // The folder named in the message about earlier results.
    fs::path dir;
    std::string store;      // where the finished cases are kept, as named
    size_t total = 0;       // cases of the sweep (or chunk)
    size_t results = 0;     // of them with a result, kept
    bool earlier = false;   // earlier results in the folder, left as they were
    bool published = false; // the results are in place: nothing is left over
    std::string Text() const
    {
        // Once the results are in place a late failure, such as RequireAResult's, must not advise
        // running again; its own text already points to results.csv.
        if (published) return {};
        // Starts with "; " because it is appended to another message. With 4 of 10 cases done it
        // says "4 of 10 cases have a result" and offers to fly the other 6; with none done the
        // offer is left out, as there is nothing to resume.
        std::string t =
            "; " + std::to_string(results) + " of " + std::to_string(total) + " cases have a result";
        if (results > 0)
            t += ", kept in " + store + ": run the same command again to fly the other " +
                 std::to_string(total - results) + " (--fresh starts over)";
        if (earlier) t += "; the earlier results in " + Quote(dir.string()) + " are left as they were";
        return t;
    }
};

// Two trees go to the runner: ro.root is what the user gave and stays empty without --root, while
// ro.tree is the one RunSweep settled on. default_jobs counts when --jobs was not given: the cores
// for Local, 1 for a chunk.
RunnerOptions Runner(const SweepOptions &o, const fs::path &root, int default_jobs)
{
    RunnerOptions ro;
    ro.executable = cli::CurrentExecutable();
    ro.root = o.root.empty() ? fs::path() : fs::absolute(o.root);
    ro.tree = fs::absolute(root).lexically_normal();
    ro.jobs = o.jobs > 0 ? o.jobs : default_jobs;
    ro.keep = o.keep;
    ro.quiet = o.quiet;
    return ro;
}

// The cases of `cases` the store has no result for; the kept ones into `kept`.
std::vector<Case> ToFly(const std::vector<Case> &cases, const CaseStore &store, std::vector<CaseResult> &kept)
{
    // The lookup goes by the case's index in the whole sweep, not by its place in `cases`, so a
    // chunk that starts at case 101 asks for 101. Cases left to fly keep the table's order.
    std::vector<Case> todo;
    for (const Case &c : cases) {
        const auto it = store.Kept().find(c.index);
        if (it != store.Kept().end())
            kept.push_back(it->second);
        else
            todo.push_back(c);
    }
    return todo;
}

void SayKept(const SweepOptions &o, const CaseStore &store, size_t kept, size_t total,
             const std::string &where, std::ostream &err)
{
    if (o.quiet) return;
    // Dropped() gives the reason as words that complete this sentence. With --fresh the user asked
    // for it, so no note is due.
    if (!store.Dropped().empty() && store.Dropped() != "--fresh")
        err << "vantor-sim: note: the finished cases in " << where << " are " << store.Dropped()
            << ": every case flies\n";
    if (kept > 0)
        err << "vantor-sim: kept " << kept << " of " << total << " cases of an earlier run in " << where
            << "; flying the other " << total - kept << " (--fresh flies every case again)\n";
}

// The definition, the case table, the preflight check, gnuplot and the folder's path are all
// checked before MakeFolder, so input refused by them leaves no folder behind. Later steps run
// under the folder's lock.
int Local(const SweepOptions &o, const fs::path &root, std::ostream &out, std::ostream &err)
{
    const Definition d = ReadDefinition(ResolveSweep(o.sweep, root), root);
    const std::vector<Case> cases = CheckedCases(d, o.quiet, err);
    CheckBeforeFlying(d, cases, root);
    const fs::path gnuplot = Gnuplot(o.no_plots);
    // Without --out, grid.toml gives the folder sweep-grid in the current directory.
    const fs::path dir = Folder(o.out.empty() ? fs::path("sweep-" + d.file.stem().string()) : o.out);
    CheckFolder(dir, "--out");
    const std::string what = "--out " + Quote(dir.string());
    // A folder made for a sweep that leaves nothing in it goes again.
    struct Tidy {
        // Declared before the lock, so its destructor runs after the lock is released, on every
        // way out of Local. `made` limits the removal to a folder this run created, and `keep` is
        // set as soon as there is a finished case worth resuming from.
        fs::path dir;
        bool made = false, keep = false;
        ~Tidy()
        {
            std::error_code ec;
            if (!made || keep) return;
            fs::remove(dir / kStoreFile, ec);
            // fs::remove takes a folder away only when it is empty, so whatever else is in it
            // stays, together with the folder.
            fs::remove(dir, ec);
        }
    } tidy{dir, MakeFolder(dir, what)};
    const FolderLock lock(dir / kLockFile, FolderLock::Mode::Exclusive, what);
    // Done after the lock is held; before it, these could be the temporaries of a sweep still at
    // work in the folder.
    RemoveStaleTemporaries(dir);
    // One text serves both the sweep's identity and the published table, so the two cannot differ.
    const std::string table = CaseTable(d, cases);
    std::error_code ec;
    // Whether results.csv exists is noted before anything is published, since publishing would
    // make every folder look as if it had earlier results.
    Leftover left{dir, Quote(dir.string()), cases.size(), 0, fs::exists(dir / "results.csv", ec)};
    return WhileRunning(
        [&] {
            // The store is opened inside WhileRunning, so trouble with it counts as a failure
            // while running, not as refused input.
            CaseStore store(dir / kStoreFile, d, cases, SweepIdentity(d, table), o.fresh);
            std::vector<CaseResult> kept;
            const std::vector<Case> todo = ToFly(cases, store, kept);
            SayKept(o, store, kept.size(), cases.size(), Quote(dir.string()), err);
            left.results = kept.size();
            // Cases kept from before must survive even if this run finishes none.
            tidy.keep = !kept.empty();
            RunnerOptions ro = Runner(o, root, AvailableCores());
            // Copied, not moved: `kept` is needed again for the merge below.
            ro.done_before = kept;
            // The case is stored before it is counted, so if storing throws, the last message does
            // not claim it. A failed case also keeps the folder, but just "ok" adds to the number
            // of results.
            ro.on_finished = [&](const CaseResult &r) {
                store.Add(r);
                tidy.keep = true;
                left.results += r.status == "ok";
            };
            const RunnerOutcome r = RunCases(d, todo, static_cast<int>(cases.size()), dir, ro);
            // Thrown before the merge, so a stopped sweep publishes nothing and an earlier
            // results.csv stays. The detail is empty because WhileRunning adds the leftover text.
            if (r.signal) throw cli::Stopped(r.signal, "");
            const std::vector<CaseResult> all = Merged(kept, r.results);
            PublishResults(d, all, table, dir, gnuplot);
            // Set between publishing and RequireAResult: a sweep without any result is then
            // reported with its results.csv and without advice to run again.
            left.published = true;
            RequireAResult(all, "; every case's status: " + (dir / "results.csv").string());
            if (!o.quiet) out << TallyOf(d, all).Text(d) << ": " << (dir / "results.csv").string() << "\n";
            return 0;
        },
        [&] { return left.Text(); });
}

// Flies one slice of an emitted sweep and leaves its results in the chunk's own file, which serves
// as the store while flying; results.csv is left to Collect.
int Chunk(const SweepOptions &o, const fs::path &root, std::ostream &out, std::ostream &err)
{
    const fs::path dir = Folder(o.sweep);
    const Emitted e = ReadEmitted(dir, root);
    // RunSweep comes here with a chunk of at least 1, so the upper end is what remains to be
    // checked before the subtraction and indexing below.
    if (o.chunk > static_cast<int>(e.chunks.size()))
        throw Error("--chunk " + std::to_string(o.chunk) + ": " + Quote(dir.string()) + " has " +
                    std::to_string(e.chunks.size()) + " chunks");
    const ChunkRange c = e.chunks[static_cast<size_t>(o.chunk - 1)];
    // first and last are 1-based and both included: cases 11 to 20 are copied from begin() + 10 up
    // to, but not including, begin() + 20.
    const std::vector<Case> cases(e.cases.begin() + c.first - 1, e.cases.begin() + c.last);
    const std::string name = "chunk " + std::to_string(o.chunk) + " of " + Quote(dir.string());
    // Chunks run side by side; an emission or a collection of the folder runs alone.
    const FolderLock folder(dir / kLockFile, FolderLock::Mode::Shared,
                            "the emitted folder " + Quote(dir.string()));
    // The shared lock lets other chunks in; this one keeps the same chunk from being flown twice
    // at once into one file.
    const FolderLock mine(dir / ChunkLockFile(o.chunk), FolderLock::Mode::Exclusive, name);
    const std::string file = ChunkFile(o.chunk);
    // The last false says there are no earlier results to mention, since a chunk does not touch
    // results.csv.
    Leftover left{dir, file, cases.size(), 0, false};
    return WhileRunning(
        [&] {
            CaseStore store(dir / file, e.definition, cases, e.identity, o.fresh);
            std::vector<CaseResult> kept;
            const std::vector<Case> todo = ToFly(cases, store, kept);
            SayKept(o, store, kept.size(), cases.size(), file, err);
            left.results = kept.size();
            RunnerOptions ro = Runner(o, root, 1);
            ro.done_before = kept;
            ro.on_finished = [&](const CaseResult &r) {
                store.Add(r);
                left.results += r.status == "ok";
            };
            // The total is again that of the whole sweep, not of the chunk, to match the cases'
            // indexes.
            const RunnerOutcome r = RunCases(e.definition, todo, static_cast<int>(e.cases.size()), dir, ro);
            if (r.signal) throw cli::Stopped(r.signal, "");
            const std::vector<CaseResult> all = Merged(kept, r.results);
            store.Rewrite(all); // whole, in case order
            if (!o.quiet)
                out << TallyOf(e.definition, all).Text(e.definition) << ": " << (dir / file).string() << "\n";
            // A chunk whose cases all failed still ends with 0; whether the sweep gave any result
            // is judged over the merged cases in Collect.
            return 0;
        },
        [&] { return left.Text(); });
}

int Collect(const SweepOptions &o, const fs::path &root, std::ostream &out, std::ostream &err)
{
    const fs::path dir = Folder(o.collect);
    const Emitted e = ReadEmitted(dir, root);
    const fs::path gnuplot = Gnuplot(o.no_plots);
    const std::string what = "--collect " + Quote(dir.string());
    // Optional so that the lock can be taken inside the try block and still be held until Collect
    // returns.
    std::optional<FolderLock> lock;
    try {
        lock.emplace(dir / kLockFile, FolderLock::Mode::Exclusive, what);
    } catch (const Error &refused) {
        InUse(what, dir, refused);
    }
    RemoveStaleTemporaries(dir);
    const Collected c = CollectChunks(e, dir);
    // Nothing is published from an incomplete set, so an earlier results.csv stays as it was.
    if (!c.problems.empty()) {
        err << "vantor-sim: " << c.problems.size() << " of " << e.chunks.size() << " chunks of "
            << Quote(dir.string()) << " are missing or failed; run them again, then --collect:\n";
        for (const std::string &p : c.problems)
            err << "  " << p << "\n";
        // Returned, not thrown, because the list above is already the whole message.
        return 1;
    }
    std::error_code ec;
    const bool earlier = fs::exists(dir / "results.csv", ec);
    bool published = false;
    return WhileRunning(
        [&] {
            // Local passes its case table here; an emitted folder has had its own since --emit.
            PublishResults(e.definition, c.results, std::nullopt, dir, gnuplot);
            // Tells the closing lambda that the earlier results have been replaced, so a failure
            // from RequireAResult does not say they were left alone.
            published = true;
            RequireAResult(c.results, "; every case's status: " + (dir / "results.csv").string());
            if (!o.quiet)
                out << TallyOf(e.definition, c.results).Text(e.definition) << ": "
                    << (dir / "results.csv").string() << "\n";
            return 0;
        },
        [&] {
            return earlier && !published
                       ? "; the earlier results in " + Quote(dir.string()) + " are left as they were"
                       : std::string();
        });
}

// A path as one word of a POSIX shell.
std::string ShellWord(const std::string &s)
{
    // Text made of these characters alone needs no quotes. An empty string is sent on to the
    // quoting, since it would otherwise vanish as a word; it comes out as ''.
    if (!s.empty() &&
        s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:@%") ==
            std::string::npos)
        return s;
    std::string q = "'";
    // Inside single quotes a shell takes everything literally except the quote itself, so that one
    // closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the same checks as Local before anything is written, so a bad template is refused here and
// not on the nodes. No case is flown.
int EmitFolder(const SweepOptions &o, const fs::path &root, std::ostream &out, std::ostream &err)
{
    const Definition d = ReadDefinition(ResolveSweep(o.sweep, root), root);
    const std::vector<Case> cases = CheckedCases(d, o.quiet, err);
    CheckBeforeFlying(d, cases, root);
    CheckFolder(o.emit, "--emit");
    EmitOptions eo;
    // The command line wins over the sweep file; 0 can only mean "not given", since the option
    // refuses values below 1.
    eo.cases_per_chunk = o.cases_per_chunk > 0 ? o.cases_per_chunk : d.cases_per_chunk;
    eo.array_max = o.array_max;
    // The nodes run this very program unless told otherwise: from a build tree it is on no PATH.
    eo.command = o.emit_command.empty() ? ShellWord(cli::CurrentExecutable().string()) : o.emit_command;
    // Both hold the same text here: an --emit-command exactly as written, so it may be several
    // words, or this program's path made into one word.
    eo.shown = eo.command;
    if (!o.hosts.empty()) {
        std::error_code ec;
        if (!fs::is_regular_file(o.hosts, ec))
            throw Error("--hosts: no file " + Quote(o.hosts.string()) + " (one ssh login a line)");
        // Made absolute so that the command shown does not depend on the directory it is started
        // from.
        eo.hosts = ShellWord(fs::absolute(o.hosts).lexically_normal().string());
    }
    eo.fresh = o.fresh;
    eo.quiet = o.quiet;
    const fs::path dir = Folder(o.emit);
    const std::string told = Emit(d, cases, eo, dir);
    if (!o.quiet) out << told;
    return 0;
}

} // namespace

namespace {

// The parser writes straight into options_ by reference, so the object must stay at one address
// from construction until Run; it is therefore made on the heap and handed out by pointer.
class SweepCommand final : public cli::Subcommand {
public:
    explicit SweepCommand(CLI::App &app);
    bool Parsed() const override { return app_->parsed(); }
    int Run(std::ostream &out, std::ostream &err) override { return RunSweep(options_, out, err); }

private:
    // Owned by the parser's app, not by this class.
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
    // The lower bound of 1, here and on the other counts, leaves 0 free to mean "not given", which
    // the modes test for.
    s->add_option("--jobs", o.jobs, "Flights at a time (default: every core; a chunk: 1)")
        ->check(cli::AtLeast(1));
    s->add_option("--out", o.out, "Folder of the results (default: sweep-<name>)");
    s->add_option("--emit", o.emit,
                  "Write the case table, a Slurm array script and a GNU parallel command file here");
    s->add_option("--per-chunk", o.cases_per_chunk, "Cases per chunk with --emit (default: the sweep file's)")
        ->check(cli::AtLeast(1));
    s->add_option("--array-max", o.array_max,
                  "With --emit: the most tasks of the Slurm array; chunks grow to fit (default 1000, for "
                  "Slurm's default MaxArraySize 1001)")
        ->check(cli::AtLeast(1));
    s->add_option("--emit-command", o.emit_command,
                  "With --emit: how the nodes run vantor-sim (default: this one's absolute path)");
    s->add_option("--hosts", o.hosts, "With --emit: the GNU parallel --sshloginfile to show");
    s->add_option("--chunk", o.chunk, "Run chunk K of the emitted folder SWEEP")->check(cli::AtLeast(1));
    s->add_option("--collect", o.collect, "Merge the chunks' results of an emitted folder");
    s->add_flag(
        "--fresh", o.fresh,
        "Start over: forget the cases (or the chunks of --emit) an earlier run of the folder finished");
    s->add_flag("--no-plots", o.no_plots, "Results without plots (gnuplot not needed)");
    s->add_flag("--keep", o.keep, "Keep each case's folder (its files, log and telemetry)");
    s->add_flag("--quiet", o.quiet, "Errors only: no progress bar, no notes, no summary");
    app_ = s;
}

} // namespace

// The caller must keep the returned object alive until parsing and Run are over, because the app
// holds references into it.
std::unique_ptr<cli::Subcommand> AddSweepCommand(CLI::App &app)
{
    return std::make_unique<SweepCommand>(app);
}

int RunSweep(const SweepOptions &o, std::ostream &out, std::ostream &err)
{
    cli::InstallSignalHandlers();
    return cli::Guarded(err, [&] {
        // The three tests add up as 0 or 1 each, so --emit together with --chunk gives 2.
        const int modes = !o.emit.empty() + (o.chunk > 0) + !o.collect.empty();
        if (modes > 1) throw Error("--emit, --chunk and --collect exclude each other");
        // One comparison catches two mistakes: equal means both are empty, with nothing to do, or
        // both are given. The message then depends on which it was.
        if (o.collect.empty() == o.sweep.empty())
            throw Error(o.sweep.empty() ? "name a sweep: vantor-sim sweep SWEEP"
                                        : "--collect takes no SWEEP");
        if (!o.out.empty() && modes > 0)
            throw Error("--out is for a local sweep; --emit names its own folder");
        if (o.fresh && !o.collect.empty())
            throw Error("--fresh is for a sweep, a chunk or --emit, not --collect");
        if (o.emit.empty()) {
            if (o.cases_per_chunk > 0) throw Error("--per-chunk needs --emit");
            if (!o.emit_command.empty()) throw Error("--emit-command needs --emit");
            if (!o.hosts.empty()) throw Error("--hosts needs --emit");
        }
        std::error_code ec;
        const fs::path root = o.root.empty() ? cli::DefaultRoot(cli::CurrentExecutable()) : o.root;
        // Checked once here, since each of the four modes goes on to use the root.
        if (!fs::is_directory(root, ec))
            throw Error("root directory " + Quote(root.string()) + " does not exist (give one with --root)");
        // At most one mode is left by now, so the order of these tests does not matter; a sweep
        // without any of them is flown locally.
        if (!o.collect.empty()) return Collect(o, root, out, err);
        if (o.chunk > 0) return Chunk(o, root, out, err);
        if (!o.emit.empty()) return EmitFolder(o, root, out, err);
        return Local(o, root, out, err);
    });
}

} // namespace vantor::sweep
