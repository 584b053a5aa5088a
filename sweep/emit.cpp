/*
 * Lays a sweep out as a folder whose chunks can run as separate tasks, then reads that folder back
 * and merges what the chunks wrote. Emit splits the cases into ranges, takes the folder's lock,
 * decides what an earlier emission may leave behind and writes the inputs, the identity file last.
 * ReadEmitted rebuilds the definition and cases from those files and refuses the folder when the
 * case table or identity no longer agrees. CollectChunks takes the result and checks the chunk
 * files against it. Chunks count from 1 in file names, table and commands.
 */
#include "sweep/emit.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>

#include "cli/lock.h"
#include "cli/text.h"
#include "cli/writers.h"
#include "sim/simulation.h"
#include "sweep/identity.h"
#include "sweep/publish.h"

namespace vantor::sweep {

namespace fs = std::filesystem;
using cli::Quote;
using sim::Error;

namespace {

// Paths relative to the emitted folder, shared by Emit and ReadEmitted. A new top-level file must
// also go into the list in OnlyEmitted, or the next emission into the same folder is refused.
constexpr const char *kSweepFile = "sweep.toml";
constexpr const char *kBaseScenario = "base/scenario.scn";
constexpr const char *kBaseScript = "base/script.script";
constexpr const char *kChunkTable = "chunks.csv";
constexpr const char *kIdentityFile = "sweep.id";

// `per` must be the chunk size after Emit has fitted it to the array limit, since the time limit
// grows with it: 16 cases of 600 s give 160 minutes, and 161 with the spare one. The array runs
// from 1 so that a task's ID is its chunk number.
std::string SlurmScript(const Definition &d, size_t chunks, int per, const std::string &command)
{
    // Wall time of a task: its cases one after the other at their limit, and a minute more.
    const long minutes = static_cast<long>(std::ceil(d.time_limit_s * per / 60.0)) + 1;
    std::ostringstream s;
    s << "#!/bin/sh\n"
      << "# The sweep's chunks as a Slurm job array, one task per chunk. From this folder, on a file\n"
      << "# system the nodes share:\n"
      << "#   sbatch sweep.sbatch\n"
      << "# and when the array has finished:\n"
      << "#   vantor-sim sweep --collect .\n"
      << "#SBATCH --job-name=vantor-sweep\n"
      << "#SBATCH --array=1-" << chunks << "\n"
      << "#SBATCH --ntasks=1\n"
      << "#SBATCH --cpus-per-task=1\n"
      << "#SBATCH --time=" << minutes << "\n"
      << "#SBATCH --output=logs/chunk-%a.log\n"
      << "cd \"${SLURM_SUBMIT_DIR:-.}\" || exit 1\n"
      << "exec " << command
      << " sweep . --chunk \"$SLURM_ARRAY_TASK_ID\" --jobs \"${SLURM_CPUS_PER_TASK:-1}\" --quiet\n";
    return s.str();
}

std::vector<std::vector<std::string>> ReadTable(const fs::path &file, const std::string &label)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw Error("no " + label + " " + Quote(file.string()));
    return ParseCsv(cli::ReadFile(file), file.string());
}

// Cuts cases 1 to `cases` into consecutive inclusive ranges; the last takes what is left. 40 cases
// by 16 give 1-16, 17-32 and 33-40, and no cases give no chunks. `per` must be positive, or the
// loop would not advance.
std::vector<ChunkRange> Chunks(size_t cases, int per)
{
    std::vector<ChunkRange> chunks;
    for (size_t first = 1; first <= cases; first += static_cast<size_t>(per))
        chunks.push_back({static_cast<int>(first),
                          static_cast<int>(std::min(cases, first + static_cast<size_t>(per) - 1))});
    return chunks;
}

// The text is compared whole with an earlier folder's table to tell whether it was chunked alike,
// and ReadEmitted checks the numbering and the ranges row by row.
std::string ChunkTable(const std::vector<ChunkRange> &chunks)
{
    std::string table = CsvRecord({"chunk", "first_case", "last_case"});
    for (size_t k = 0; k < chunks.size(); ++k)
        table += CsvRecord(
            {std::to_string(k + 1), std::to_string(chunks[k].first), std::to_string(chunks[k].last)});
    return table;
}

// What an existing folder holds of an earlier emission: its identity and chunk table, and
// the finished files that would go with it.
struct Earlier {
    // True on either the identity or the sweep file, so an emission cut short before its identity
    // was written still counts here.
    bool emitted = false;
    std::string identity, chunk_table;
    std::vector<fs::path> finished; // chunk files, results.csv, plots/
};

Earlier LookAt(const fs::path &dir)
{
    Earlier e;
    std::error_code ec;
    e.emitted = fs::is_regular_file(dir / kIdentityFile, ec) || fs::is_regular_file(dir / kSweepFile, ec);
    e.identity = cli::ReadFile(dir / kIdentityFile);
    // Emit ends the identity file with a newline; it has to go before the text can equal a
    // computed identity.
    while (!e.identity.empty() && (e.identity.back() == '\n' || e.identity.back() == '\r'))
        e.identity.pop_back();
    e.chunk_table = cli::ReadFile(dir / kChunkTable);
    // A missing chunks folder sets `ec` and the loop runs zero times. The extension test leaves
    // out the chunks' lock files, which end in .lock.
    for (const auto &entry : fs::directory_iterator(dir / "chunks", ec))
        if (entry.path().extension() == ".csv") e.finished.push_back(entry.path());
    for (const char *f : {"results.csv", "plots"})
        if (fs::exists(dir / f, ec)) e.finished.push_back(dir / f);
    return e;
}

// Only what emission writes, or an empty folder, may be written over.
bool OnlyEmitted(const fs::path &dir)
{
    static const char *const kOurs[] = {
        kSweepFile, kChunkTable, kIdentityFile, "base",  "cases.csv", "sweep.sbatch", "parallel.txt",
        "logs",     "chunks",    "results.csv", "plots", "cases",     kLockFile};
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        // Names are compared at the top level alone; what lies inside folders such as base or logs
        // is not looked at. One unknown name is enough to refuse the folder.
        const std::string name = entry.path().filename().string();
        bool ours = name.starts_with(".vantor-");
        for (const char *k : kOurs)
            ours = ours || name == k;
        if (!ours) return false;
    }
    return true;
}

} // namespace

std::string ChunkFile(int k)
{
    return "chunks/chunk-" + std::to_string(k) + ".csv";
}

// RunningChunks takes the number back out of this name by position, so the two must change
// together.
std::string ChunkLockFile(int k)
{
    return "chunks/.chunk-" + std::to_string(k) + ".lock";
}

std::string Emit(const Definition &d, const std::vector<Case> &cases, const EmitOptions &o,
                 const fs::path &dir)
{
    // Chunks large enough that the Slurm array fits its limit.
    int per = o.cases_per_chunk;
    std::string resized;
    // Division rounded up, as a last, partly filled chunk still needs a task.
    const size_t wanted = (cases.size() + static_cast<size_t>(per) - 1) / static_cast<size_t>(per);
    if (wanted > static_cast<size_t>(o.array_max)) {
        // The smallest chunk size that fits the limit, again rounded up. With 16001 cases, 16 a
        // chunk and a limit of 1000, 1001 chunks are wanted; the size becomes 17 and 942 tasks
        // remain.
        per = static_cast<int>((cases.size() + static_cast<size_t>(o.array_max) - 1) /
                               static_cast<size_t>(o.array_max));
        const size_t tasks = (cases.size() + static_cast<size_t>(per) - 1) / static_cast<size_t>(per);
        resized = "  chunks of " + std::to_string(per) + " cases, not " + std::to_string(o.cases_per_chunk) +
                  ", so that the Slurm array's " + std::to_string(tasks) + " tasks (not " +
                  std::to_string(wanted) + ") fit its limit of " + std::to_string(o.array_max) +
                  " (Slurm's default MaxArraySize 1001; --array-max N for another)\n";
    }
    const std::vector<ChunkRange> chunks = Chunks(cases.size(), per);
    const std::string case_table = CaseTable(d, cases), chunk_table = ChunkTable(chunks);
    // The digest takes in the case table but not the chunk size in the options, which is why the
    // chunk table is compared separately below.
    const std::string identity = SweepIdentity(d, case_table);

    const std::string what = "--emit " + Quote(dir.string());
    std::error_code ec;
    // Remembered so that a failed lock removes the folder just when this call made it.
    const bool existed = fs::exists(dir, ec);
    if (existed && !OnlyEmitted(dir))
        throw Error(what + " holds files and is not an emitted sweep: it is left alone (name a new folder)");
    if (!existed) {
        fs::create_directories(dir, ec);
        std::error_code is;
        if (!fs::is_directory(dir, is))
            throw Error(what + ": cannot make the folder" + (ec ? ": " + ec.message() : std::string()));
    }
    // Held until Emit returns, so that looking at the earlier files, deleting them and writing the
    // new ones happen under one lock.
    std::unique_ptr<cli::FolderLock> lock;
    try {
        lock = std::make_unique<cli::FolderLock>(dir / kLockFile, cli::FolderLock::Mode::Exclusive, what);
    } catch (const Error &e) {
        // fs::remove deletes a folder only if it is empty, so files that someone else has put
        // there meanwhile survive. InUse does not return, so nothing below runs without the lock.
        if (!existed) fs::remove(dir, ec);
        InUse(what, dir, e);
    }

    RemoveStaleTemporaries(dir);
    // An earlier emission: its finished chunks stay when they are this sweep's, chunked alike.
    const Earlier earlier = LookAt(dir);
    // Finished chunks can stay only if both agree: an equal identity with another chunk table
    // means that chunk 2, say, now covers other cases than its file holds.
    const bool same = earlier.emitted && earlier.identity == identity && earlier.chunk_table == chunk_table;
    std::string kept;
    // Nothing has been overwritten or deleted among the finished files at this point, so a refusal
    // leaves them as they were.
    if (!same && !earlier.finished.empty()) {
        if (!o.fresh)
            throw Error(what + " holds " + std::to_string(earlier.finished.size()) +
                        " finished chunk files and results of " +
                        (earlier.identity == identity ? std::string("this sweep chunked otherwise")
                         : earlier.identity.empty()
                             ? std::string("a sweep without an identity (emitted by an earlier vantor-sim)")
                             : "another sweep (" + ShortIdentity(earlier.identity) + ")") +
                        ": they are left alone (--fresh replaces them, or name a new folder)");
    }
    // A differing sweep gets here either with --fresh or with no finished files. Logs are cleared
    // in both cases, since they belong to the chunks of the earlier emission.
    if (!same || o.fresh) {
        for (const fs::path &f : earlier.finished)
            fs::remove_all(f, ec);
        for (const auto &entry : fs::directory_iterator(dir / "logs", ec))
            fs::remove(entry.path(), ec);
    } else {
        size_t n = 0;
        for (const fs::path &f : earlier.finished)
            n += f.parent_path().filename() == "chunks";
        if (n > 0) kept = "  kept the " + std::to_string(n) + " chunk files already there (this sweep's)\n";
    }

    // The identity last: a folder whose emission was cut short reads as no emitted sweep.
    fs::remove(dir / kIdentityFile, ec);
    cli::MakeDirs(dir / "base");
    cli::MakeDirs(dir / "logs");
    cli::MakeDirs(dir / "chunks");
    cli::WriteFileAtomically(dir / kSweepFile, d.text);
    cli::WriteFileAtomically(dir / kBaseScenario, d.scenario_text);
    // ReadEmitted takes the presence of this file to mean that the sweep has a script, so one left
    // by an earlier emission must go before a sweep without a script is written.
    fs::remove(dir / kBaseScript, ec);
    if (!d.script.empty()) cli::WriteFileAtomically(dir / kBaseScript, d.script_text);
    // The same string that went into the identity; ReadEmitted compares the file with a freshly
    // built table character by character.
    cli::WriteFileAtomically(dir / "cases.csv", case_table);
    std::string commands;
    // One command a line, each a job for GNU parallel. The sweep is given as `.`, so the commands
    // must run from within the folder.
    for (size_t k = 1; k <= chunks.size(); ++k)
        commands += o.command + " sweep . --chunk " + std::to_string(k) + " --jobs 1 --quiet\n";
    cli::WriteFileAtomically(dir / kChunkTable, chunk_table);
    cli::WriteFileAtomically(dir / "sweep.sbatch", SlurmScript(d, chunks.size(), per, o.command));
    cli::WriteFileAtomically(dir / "parallel.txt", commands);
    cli::WriteFileAtomically(dir / kIdentityFile, identity + "\n");

    std::ostringstream out;
    out << cases.size() << " cases in " << chunks.size() << " chunks of up to " << per << ": " << dir.string()
        << "\n"
        << resized << kept << "  Slurm:         cd " << dir.string() << " && sbatch sweep.sbatch\n"
        << "  GNU parallel:  cd " << dir.string() << " && parallel --workdir . --sshloginfile "
        << (o.hosts.empty() ? "HOSTS-FILE" : o.hosts) << " < parallel.txt\n";
    if (o.hosts.empty())
        out << "                 (HOSTS-FILE: a file of your own, one ssh login a line; or emit with "
               "--hosts FILE)\n";
    out << "  then:          " << o.shown << " sweep --collect " << dir.string() << "\n";
    return out.str();
}

// Trusts no stored result of the emission: cases and identity are computed again from the sweep
// and base files, then compared with what the folder records. The chunk ranges are read from the
// table, as the chunk size may have come from the options.
Emitted ReadEmitted(const fs::path &dir, const fs::path &root)
{
    std::error_code ec;
    if (!fs::is_regular_file(dir / kSweepFile, ec) || !fs::is_regular_file(dir / kChunkTable, ec) ||
        !fs::is_regular_file(dir / kIdentityFile, ec))
        throw Error(Quote(dir.string()) + " is no emitted sweep (no " + kSweepFile + ", " + kChunkTable +
                    " and " + kIdentityFile + "; make one with vantor-sim sweep SWEEP --emit DIR)");
    // An empty script path stands for a sweep emitted without a script.
    BaseOverride base{dir / kBaseScenario,
                      fs::is_regular_file(dir / kBaseScript, ec) ? dir / kBaseScript : fs::path()};
    Emitted e;
    e.definition = ReadDefinition(dir / kSweepFile, root, base);
    e.cases = ExpandCases(e.definition);
    const std::string table = CaseTable(e.definition, e.cases);
    if (cli::ReadFile(dir / "cases.csv") != table)
        throw Error((dir / "cases.csv").string() + ": the case table is not that of " +
                    (dir / kSweepFile).string());
    e.identity = SweepIdentity(e.definition, table);
    std::string emitted = cli::ReadFile(dir / kIdentityFile);
    while (!emitted.empty() && (emitted.back() == '\n' || emitted.back() == '\r'))
        emitted.pop_back();
    if (emitted != e.identity)
        throw Error((dir / kIdentityFile).string() +
                    ": the folder's sweep file or base files changed since it was "
                    "emitted (sweep " +
                    ShortIdentity(e.identity) + ", emitted as " + ShortIdentity(emitted) +
                    "): emit the sweep again (--fresh)");
    // The first row is the header and is skipped, so row k is chunk k and sits on line k + 1 of
    // the file, the number given in the message.
    const auto rows = ReadTable(dir / kChunkTable, "chunk table");
    const std::string where = (dir / kChunkTable).string();
    // The case the next chunk must start at, which rules out gaps and overlaps. For 1-16, 17-32
    // and 33-40 it goes 1, 17, 33, 41, and the final 41 shows that all 40 cases are covered.
    int expect = 1;
    for (size_t k = 1; k < rows.size(); ++k) {
        const auto &r = rows[k];
        std::optional<double> n, a, b;
        if (r.size() == 3) n = cli::Number(r[0]), a = cli::Number(r[1]), b = cli::Number(r[2]);
        if (!n || !a || !b || *n != static_cast<double>(k) || *a != expect || *b < *a ||
            *b > static_cast<double>(e.cases.size()))
            throw Error(where + ":" + std::to_string(k + 1) + ": not a chunk of this sweep");
        e.chunks.push_back({static_cast<int>(*a), static_cast<int>(*b)});
        expect = static_cast<int>(*b) + 1;
    }
    if (expect != static_cast<int>(e.cases.size()) + 1)
        throw Error(where + ": the chunks do not cover every case");
    return e;
}

// A chunk counts as running when its lock file names a holder; a lock file without one is passed
// over.
std::vector<std::string> RunningChunks(const fs::path &dir)
{
    std::vector<std::pair<int, std::string>> running;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(dir / "chunks", ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(".chunk-") || !name.ends_with(".lock")) continue;
        const std::string holder = cli::FolderLock::Holder(entry.path());
        // Drops the 7 characters of ".chunk-" and the 5 of ".lock": ".chunk-12.lock" has 14, which
        // leaves 2, "12".
        const std::optional<double> k = cli::Number(name.substr(7, name.size() - 12));
        if (!holder.empty() && k) running.emplace_back(static_cast<int>(*k), holder);
    }
    // Sorts by number rather than by text, so that chunk 2 comes before chunk 10.
    std::sort(running.begin(), running.end());
    std::vector<std::string> out;
    for (const auto &[k, holder] : running)
        out.push_back("chunk " + std::to_string(k) + " (" + holder + ")");
    return out;
}

// What an emission or a collection says of a folder whose chunks are running.
[[noreturn]] void InUse(const std::string &what, const fs::path &dir, const Error &e)
{
    const std::vector<std::string> running = RunningChunks(dir);
    if (running.empty()) throw e;
    std::string list;
    for (const std::string &r : running)
        list += (list.empty() ? "" : ", ") + r;
    throw Error(what + ": chunks are running: " + list + "; wait for them to finish");
}

// Goes on after a bad chunk, so that one collection reports the trouble of every chunk, each with
// the command that runs it again where that would help.
Collected CollectChunks(const Emitted &e, const fs::path &dir)
{
    Collected c;
    std::error_code ec;
    for (size_t k = 0; k < e.chunks.size(); ++k) {
        const int n = static_cast<int>(k) + 1;
        const std::string file = ChunkFile(n);
        const std::string again =
            " (vantor-sim sweep " + dir.string() + " --chunk " + std::to_string(n) + ")";
        if (!fs::is_regular_file(dir / file, ec)) {
            c.problems.push_back("chunk " + std::to_string(n) + ": missing" + again);
            continue;
        }
        const std::string text = cli::ReadFile(dir / file);
        const std::string id = IdentityOf(text);
        // Checked before the rows are read, so that a file from another sweep is reported as such
        // and not as a mismatch of its cases.
        if (!id.empty() && id != e.identity) {
            c.problems.push_back("chunk " + std::to_string(n) + ": failed: " + file +
                                 " is of another sweep (" + ShortIdentity(id) + "), not this folder's (" +
                                 ShortIdentity(e.identity) + ")" + again);
            continue;
        }
        try {
            std::vector<CaseResult> rows = ReadIdentified(e.definition, text, file);
            const ChunkRange r = e.chunks[k];
            const size_t want = static_cast<size_t>(r.last - r.first + 1);
            // Asked before the rows are counted: a chunk still running may have fewer rows than
            // its range and would otherwise be reported as cut short.
            const std::string holder = cli::FolderLock::Holder(dir / ChunkLockFile(n));
            if (!holder.empty()) {
                c.problems.push_back("chunk " + std::to_string(n) + ": running (" + holder + "), " +
                                     std::to_string(rows.size()) + " of " + std::to_string(want) +
                                     " cases done; collect when it has finished");
                continue;
            }
            // The count comes first and the loop stops at the first difference. Both the case
            // number and the parameter values must agree, in the order of the range; case r.first
            // sits at index r.first - 1.
            bool match = rows.size() == want;
            for (size_t i = 0; match && i < rows.size(); ++i) {
                const Case &expected = e.cases[static_cast<size_t>(r.first - 1) + i];
                match = rows[i].index == expected.index && rows[i].values == expected.values;
            }
            // Caught just below, so it becomes a line in `problems` like a failure to read the
            // rows.
            if (!match)
                throw Error(file + ": " +
                            (rows.size() < want ? "it was cut short: " + std::to_string(rows.size()) +
                                                      " of its " + std::to_string(want) + " cases"
                                                : "its cases are not those of chunk " + std::to_string(n)));
            // Chunks are visited in order and their ranges follow on from each other, so appending
            // keeps the results in case order.
            for (CaseResult &row : rows)
                c.results.push_back(std::move(row));
        } catch (const Error &err) {
            c.problems.push_back("chunk " + std::to_string(n) + ": failed: " + err.what() + again);
        }
    }
    // All or nothing: a caller gets either the full set of cases or the problems, not a partial
    // set that could pass for the whole.
    if (!c.problems.empty()) c.results.clear();
    return c;
}

} // namespace vantor::sweep
