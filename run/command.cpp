/*
 * Turns the command line into two subcommands, one that flies and one that lists. Constructing a
 * command registers its options with CLI11, which on parsing writes the values straight into the
 * object's members; Parsed() then tells whether the command was chosen and Run() carries it out. A
 * command object has to stay alive and in place from registration until parsing and Run() are
 * done, because the options are bound to its members.
 */
#include "run/command.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <iterator>

#include "cli/exit.h"
#include "mission/leg_recorder.h"
#include "mission/report.h"
#include "run/list.h"
#include "run/run.h"

namespace vantor::run {

namespace {

// Collects the options of a flight in o_, with separate fields for values that need conversion or
// a test of whether they were given.
class RunCommand final : public cli::Subcommand {
public:
    explicit RunCommand(CLI::App &app)
    {
        app_ = app.add_subcommand("run", "Load a scenario, fly it and write what is asked for.");
        app_->add_option("SCENARIO", o_.scenario,
                         "Scenario file, or a name under <root>/Scenarios (.scn optional)");
        app_->add_option("--root", o_.root, "Installation tree (default: the one beside the executable)");
        app_->add_option("--frame", o_.frame_s, "Frame length in seconds")->default_val(o_.frame_s);
        // These handles are kept because Run() asks them whether the option occurred, which the
        // bound value can't tell.
        warp_ = app_->add_option("--warp", o_.warp, "Time acceleration")->default_val(o_.warp);
        steps_ = app_->add_option("--steps", steps_value_, "Number of frames (0: load, then save)");
        until_ = app_->add_option("--until", until_value_, "Run while t < T (seconds)");
        // One value per option, repeatable: a vector option would take every word that follows.
        app_->add_option("--do", do_line_,
                         "One command \"T COMMAND ARGS\" at simulated time T; repeat the option for more: "
                         "--do \"5 key B\" --do \"6 key G\"")
            ->type_name("\"T COMMAND ARGS\"")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->each([this](const std::string &line) { o_.do_lines.push_back(line); });
        app_->add_option("--script", o_.script, "File of command lines");
        app_->add_option("--save", o_.save, "Write the scenario here at the end");
        app_->add_option("--save-on-interrupt", o_.save_on_interrupt,
                         "Write the scenario here when SIGINT, SIGTERM or SIGHUP stops the run");
        app_->add_option("--hud", o_.hud, "Draw the focus vessel's HUD at the end (.txt or .png)");
        app_->add_option("--hud-size", hud_size_, "HUD size WxH in pixels")->default_val(hud_size_);
        app_->add_option("--telemetry", o_.telemetry, "Write one CSV per vessel into this directory");
        every_ =
            app_->add_option("--every", o_.every_s, "Telemetry interval in seconds")->default_val(o_.every_s);
        app_->add_option("--out", o_.report_dir,
                         "Write a report folder here (the default run writes one into out/ anyway)");
        app_->add_flag("--no-plots", o_.no_plots, "A report without plots (gnuplot not needed)");
        app_->add_flag("--quiet", o_.quiet, "Only errors and warnings: no progress bar, no summary");
    }

    bool Parsed() const override { return app_->parsed(); }

    // Works on a copy of o_. No scenario flies the mission legs as a report, a scenario with --out
    // makes a report of that one, and anything else is a plain run.
    int Run(std::ostream &out, std::ostream &err) override
    {
        RunOptions o = o_;
        // Filled only when given: --steps 0 must stay distinct from no --steps at all, as both
        // leave steps_value_ at 0.
        if (steps_->count() > 0) o.steps = steps_value_;
        if (until_->count() > 0) o.until_s = until_value_;
        // Tells an explicit value from an equal default. Execute() uses warp_set this way,
        // announcing a script's warp as an override only when --warp was given.
        o.every_set = every_->count() > 0;
        o.warp_set = warp_->count() > 0;
        const auto [w, h] = ParseHudSize(hud_size_);
        o.hud_width = w;
        o.hud_height = h;
        // Without a scenario the bundled mission flies in report mode, as any scenario given --out.
        if (o.scenario.empty())
            return mission::RunReport(o, {std::begin(kMissionLegs), std::end(kMissionLegs)}, out, err);
        if (!o.report_dir.empty()) return mission::RunReport(o, {o.scenario}, out, err);
        // The plain run gets the thermal warning through hooks, so run.cpp needs no mission
        // header; the report calls above take none.
        RunHooks hooks;
        hooks.warp_warning = mission::ThermalWarpWarning;
        hooks.warp_warning_from = mission::kThermalWarpStop;
        return run::Run(o, out, err, hooks);
    }

private:
    CLI::App *app_ = nullptr;
    RunOptions o_;
    CLI::Option *warp_ = nullptr, *steps_ = nullptr, *until_ = nullptr, *every_ = nullptr;
    std::int64_t steps_value_ = 0;
    double until_value_ = 0;
    // Gives add_option a target for --do; the commands themselves are gathered by the callback
    // into o_.do_lines.
    std::string do_line_;
    std::string hud_size_ = "1024x768";
};

// Needs just the root, and ListBundled takes an empty one as the default tree.
class ListCommand final : public cli::Subcommand {
public:
    explicit ListCommand(CLI::App &app)
    {
        app_ = app.add_subcommand("list", "The bundled scenarios with their descriptions.");
        app_->add_option("--root", root_, "Installation tree (default: the one beside the executable)");
    }

    bool Parsed() const override { return app_->parsed(); }
    int Run(std::ostream &out, std::ostream &err) override { return ListBundled(root_, out, err); }

private:
    CLI::App *app_ = nullptr;
    std::filesystem::path root_;
};

} // namespace

std::unique_ptr<cli::Subcommand> AddRunCommand(CLI::App &app)
{
    return std::make_unique<RunCommand>(app);
}

std::unique_ptr<cli::Subcommand> AddListCommand(CLI::App &app)
{
    return std::make_unique<ListCommand>(app);
}

} // namespace vantor::run
