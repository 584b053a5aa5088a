#include "sweep/emit.h"

#include <cmath>
#include <sstream>

#include "cli/text.h"
#include "cli/writers.h"
#include "sim/simulation.h"

namespace vantor::sweep {

namespace fs = std::filesystem;
using cli::Quote;
using sim::Error;

namespace {

constexpr const char *kSweepFile = "sweep.toml";
constexpr const char *kBaseScenario = "base/scenario.scn";
constexpr const char *kBaseScript = "base/script.script";
constexpr const char *kChunkTable = "chunks.csv";

std::string SlurmScript(const Definition &d, size_t chunks, int per)
{
    // Wall time of a task: its cases one after the other at their limit, and a minute more.
    const long minutes = static_cast<long>(std::ceil(d.time_limit_s * per / 60.0)) + 1;
    std::ostringstream s;
    s << "#!/bin/sh\n"
      << "# The sweep's chunks as a Slurm job array, one task per chunk. From this folder, on a file\n"
      << "# system the nodes share and with vantor-sim on their PATH:\n"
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
      << "exec vantor-sim sweep . --chunk \"$SLURM_ARRAY_TASK_ID\" --jobs \"${SLURM_CPUS_PER_TASK:-1}\" "
         "--quiet\n";
    return s.str();
}

std::vector<std::vector<std::string>> ReadTable(const fs::path &file, const std::string &label)
{
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) throw Error("no " + label + " " + Quote(file.string()));
    return ParseCsv(cli::ReadFile(file), file.string());
}

} // namespace

std::string ChunkFile(int k)
{
    return "chunks/chunk-" + std::to_string(k) + ".csv";
}

std::string Emit(const Definition &d, const std::vector<Case> &cases, int per, const fs::path &dir)
{
    cli::MakeDirs(dir / "base");
    cli::MakeDirs(dir / "logs");
    cli::MakeDirs(dir / "chunks");
    cli::WriteFileAtomically(dir / kSweepFile, d.text);
    cli::WriteFileAtomically(dir / kBaseScenario, d.scenario_text);
    std::error_code ec;
    fs::remove(dir / kBaseScript, ec);
    if (!d.script.empty()) cli::WriteFileAtomically(dir / kBaseScript, d.script_text);
    cli::WriteFileAtomically(dir / "cases.csv", CaseTable(d, cases));
    std::string table = CsvRecord({"chunk", "first_case", "last_case"});
    std::string commands;
    size_t chunks = 0;
    for (size_t first = 1; first <= cases.size(); first += static_cast<size_t>(per)) {
        const size_t last = std::min(cases.size(), first + static_cast<size_t>(per) - 1);
        ++chunks;
        table += CsvRecord({std::to_string(chunks), std::to_string(first), std::to_string(last)});
        commands += "vantor-sim sweep . --chunk " + std::to_string(chunks) + " --jobs 1 --quiet\n";
    }
    cli::WriteFileAtomically(dir / kChunkTable, table);
    cli::WriteFileAtomically(dir / "sweep.sbatch", SlurmScript(d, chunks, per));
    cli::WriteFileAtomically(dir / "parallel.txt", commands);
    // Results of an earlier emission of the same folder would be collected with these.
    for (const auto &entry : fs::directory_iterator(dir / "chunks", ec))
        fs::remove(entry.path(), ec);
    fs::remove(dir / "results.csv", ec);
    fs::remove_all(dir / "plots", ec);
    std::ostringstream out;
    out << cases.size() << " cases in " << chunks << " chunks of up to " << per << ": " << dir.string()
        << "\n"
        << "  Slurm:         cd " << dir.string() << " && sbatch sweep.sbatch\n"
        << "  GNU parallel:  cd " << dir.string()
        << " && parallel --workdir . --sshloginfile HOSTS < parallel.txt\n"
        << "  then:          vantor-sim sweep --collect " << dir.string() << "\n";
    return out.str();
}

Emitted ReadEmitted(const fs::path &dir, const fs::path &root)
{
    std::error_code ec;
    if (!fs::is_regular_file(dir / kSweepFile, ec) || !fs::is_regular_file(dir / kChunkTable, ec))
        throw Error(Quote(dir.string()) + " is no emitted sweep (no " + kSweepFile + " and " + kChunkTable +
                    "; make one with vantor-sim sweep SWEEP --emit DIR)");
    BaseOverride base{dir / kBaseScenario,
                      fs::is_regular_file(dir / kBaseScript, ec) ? dir / kBaseScript : fs::path()};
    Emitted e;
    e.definition = ReadDefinition(dir / kSweepFile, root, base);
    e.cases = ExpandCases(e.definition);
    if (cli::ReadFile(dir / "cases.csv") != CaseTable(e.definition, e.cases))
        throw Error((dir / "cases.csv").string() + ": the case table is not that of " +
                    (dir / kSweepFile).string());
    const auto rows = ReadTable(dir / kChunkTable, "chunk table");
    const std::string where = (dir / kChunkTable).string();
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
        try {
            std::vector<CaseResult> rows = ReadResults(e.definition, cli::ReadFile(dir / file), file);
            const ChunkRange r = e.chunks[k];
            bool match = rows.size() == static_cast<size_t>(r.last - r.first + 1);
            for (size_t i = 0; match && i < rows.size(); ++i) {
                const Case &want = e.cases[static_cast<size_t>(r.first - 1) + i];
                match = rows[i].index == want.index && rows[i].values == want.values;
            }
            if (!match) throw Error(file + ": its cases are not those of chunk " + std::to_string(n));
            for (CaseResult &row : rows)
                c.results.push_back(std::move(row));
        } catch (const Error &err) {
            c.problems.push_back("chunk " + std::to_string(n) + ": failed: " + err.what() + again);
        }
    }
    if (!c.problems.empty()) c.results.clear();
    return c;
}

} // namespace vantor::sweep
