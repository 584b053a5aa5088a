/*
 * Loads the scenario texts into short-lived simulators and compares what the definition asks for
 * with what they report. CheckBeforeFlying loads the base first, then the first case in a second
 * simulator, which supplies the start time for the step check and the vessels for CheckOutputs.
 * CheckOutputs looks up saved outputs through SavedLines and telemetry outputs through Columns.
 * The first problem found is thrown as an Error and ends the checks.
 */
#include "sweep/preflight.h"

#include <algorithm>
#include <map>
#include <string>

#include "cli/telemetry.h"
#include "cli/text.h"
#include "run/run.h"
#include "run/script.h"
#include "sim/simulation.h"

namespace vantor::sweep {

namespace fs = std::filesystem;
using cli::Quote;
using sim::Error;

namespace {

// The telemetry columns of a vessel as its first row would have them.
std::vector<std::string> Columns(sim::Simulation &sim, const std::string &vessel)
{
    std::vector<std::string> columns;
    std::string_view header = cli::kTelemetryHeader;
    // The test is <= so that an empty name after a final comma would still count. For "a,b" start
    // goes 0, 2, 4 and the loop ends past the length 3.
    for (size_t start = 0; start <= header.size();) {
        const size_t comma = header.find(',', start);
        const size_t end = comma == std::string_view::npos ? header.size() : comma;
        columns.emplace_back(header.substr(start, end - start));
        start = end + 1;
    }
    // Numbered per key in the order written, as the telemetry numbers them.
    std::map<std::string, size_t> counts;
    // The count runs on across lines with the same key: two lines keyed K with two words and one
    // word give K_1, K_2 and K_3.
    for (const auto &line : sim.ModuleLines(vessel)) {
        size_t &n = counts[line.first];
        for (size_t w = 0; w < cli::Words(line.second).size(); ++w)
            columns.push_back(line.first + "_" + std::to_string(++n));
    }
    return columns;
}

// The number of values after each key of the vessel's block in a saved scenario.
std::vector<std::pair<std::string, size_t>> SavedLines(const std::string &text, const std::string &vessel)
{
    std::vector<std::pair<std::string, size_t>> lines;
    bool in = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::vector<std::string_view> w = cli::Words(std::string_view(text).substr(start, end - start));
        start = end + 1;
        if (w.empty()) continue;
        // The colon is part of the match, so looking for A does not stop at the block of AB. Lines
        // before the block are skipped.
        if (!in) {
            in = w[0].rfind(vessel + ":", 0) == 0;
            continue;
        }
        // Reading stops at the end of the first matching block, so later vessels' lines are not
        // mixed in.
        if (w[0] == "END") break;
        // The key itself is not counted: "KEY 1 2" is stored as KEY with 2 values.
        lines.emplace_back(cli::Upper(w[0]), w.size() - 1);
    }
    return lines;
}

std::string Hint(const std::string &word, const std::vector<std::string> &known)
{
    // An empty answer means no known word is offered, and the message then goes without a hint.
    const std::string near = cli::Nearest(word, known);
    return near.empty() ? "" : " (did you mean " + near + "?)";
}

void CheckOutputs(const Definition &d, sim::Simulation &sim)
{
    const std::vector<std::string> vessels = sim.VesselNames();
    // Saved once and searched again for each saved output.
    const std::string saved = sim.SaveScenarioText();
    for (const Output &o : d.outputs) {
        // A vessel the flight makes (a probe the stage releases) is seen only when it flies.
        if (std::find(vessels.begin(), vessels.end(), o.vessel) == vessels.end()) continue;
        if (o.kind == OutputKind::Saved) {
            const auto lines = SavedLines(saved, o.vessel);
            std::vector<std::string> keys;
            for (const auto &[k, n] : lines)
                keys.push_back(k);
            // Both sides are put in upper case, so the case of a saved key does not matter; a
            // telemetry column below must match exactly. If a key occurs on several lines, the
            // first one decides.
            const std::string key = cli::Upper(o.key);
            const auto it =
                std::find_if(lines.begin(), lines.end(), [&](const auto &l) { return l.first == key; });
            if (it == lines.end())
                throw Error(o.where + ": output " + o.name + ": vessel " + o.vessel + " saves no " + key +
                            " line" + Hint(key, keys));
            // Fields count from 1 after the key: on a line with 2 values, field 2 passes and field
            // 3 is refused.
            if (static_cast<size_t>(o.field) > it->second)
                throw Error(o.where + ": output " + o.name + ": the " + key + " line of " + o.vessel +
                            " has " + std::to_string(it->second) + " fields, not " + std::to_string(o.field));
            continue;
        }
        const std::vector<std::string> columns = Columns(sim, o.vessel);
        if (std::find(columns.begin(), columns.end(), o.column) == columns.end())
            throw Error(o.where + ": output " + o.name + ": the telemetry of " + o.vessel +
                        " has no column " + Quote(o.column) + Hint(o.column, columns));
    }
}

} // namespace

void CheckBeforeFlying(const Definition &d, const std::vector<Case> &cases, const fs::path &root)
{
    {
        // The base as it is, so that what is wrong is named at its own line.
        sim::Simulation sim(root);
        // Set before loading, so that warnings raised by the load are dropped as well.
        sim.SetWarningSink([](const std::string &) {});
        sim.LoadScenarioText(d.scenario_text, d.scenario.string());
    }
    // Without cases there are no settings to apply, and the check of the base stands alone.
    if (cases.empty()) return;
    const CaseFiles files = MakeCaseFiles(d, cases.front());
    // A fresh simulator, so nothing loaded from the base carries over. The name given to the text
    // tells errors caused by a case's settings from errors in the base.
    sim::Simulation sim(root);
    sim.SetWarningSink([](const std::string &) {});
    sim.LoadScenarioText(files.scenario, d.scenario.string() + " with the settings of case 1");
    // The flights' steps, as each run will check them.
    run::RunPlan plan;
    // These are the values the runner passes to each flight as --frame, --warp and --until; the
    // two places must stay in step for this check to hold.
    plan.options.frame_s = d.frame_s;
    plan.options.warp = d.warp;
    plan.options.until_s = d.until_s;
    if (!d.script.empty())
        plan.commands = run::Schedule(run::ParseScript(files.script, d.script.string()), {});
    try {
        run::CheckPlanSteps(plan, sim.Mjd());
    } catch (const Error &e) {
        // The definition's file is put in front because the steps are set there, not in the
        // scenario.
        throw Error(d.file.string() + ": " + e.what());
    }
    CheckOutputs(d, sim);
}

} // namespace vantor::sweep
