// vantor-sim: the command line onto the runner's options.
#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <iostream>
#include <new>

#include "command.h"
#include "list.h"
#include "report.h"
#include "run.h"
#include "serve_command.h"
#include "watch.h"

// Registers the subcommands, parses argv once, then hands over to the one that was named. The try
// block wraps the whole body, so running out of memory anywhere below ends in the handler at the
// bottom.
int main(int argc, char **argv)
try {
    namespace cli = vantor::cli;
    CLI::App app{"Headless simulator that flies the Vantor vessel modules.", "vantor-sim"};
    // Exactly one subcommand has to be named. The dispatch below relies on it: once serve, list
    // and sweep are ruled out, what remains is run.
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string(VANTOR_VERSION), "Print the version and exit");

    cli::RunOptions o;
    // Plain targets for the parser. They reach o only after parsing, and steps and until_s only
    // when given, because 0 is a real value for both.
    std::int64_t steps = 0;
    double until_s = 0;
    std::string hud_size = "1024x768";
    CLI::App *run = app.add_subcommand("run", "Load a scenario, fly it and write what is asked for.");
    run->add_option("SCENARIO", o.scenario,
                    "Scenario file, or a name under <root>/Scenarios (.scn optional)");
    run->add_option("--root", o.root, "Installation tree (default: the one beside the executable)");
    run->add_option("--frame", o.frame_s, "Frame length in seconds")->default_val(o.frame_s);
    CLI::Option *warp_opt = run->add_option("--warp", o.warp, "Time acceleration")->default_val(o.warp);
    CLI::Option *steps_opt = run->add_option("--steps", steps, "Number of frames (0: load, then save)");
    CLI::Option *until_opt = run->add_option("--until", until_s, "Run while t < T (seconds)");
    // One value per option, repeatable: a vector option would take every word that follows.
    std::string do_line;
    // do_line is only something for the option to bind to and is not read afterwards. The lines
    // are collected by each(), so the two --do options of the help text leave two entries in
    // o.do_lines, in that order.
    run->add_option("--do", do_line,
                    "One command \"T COMMAND ARGS\" at simulated time T; repeat the option for more: "
                    "--do \"5 key B\" --do \"6 key G\"")
        ->type_name("\"T COMMAND ARGS\"")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->each([&o](const std::string &line) { o.do_lines.push_back(line); });
    run->add_option("--script", o.script, "File of command lines");
    run->add_option("--save", o.save, "Write the scenario here at the end");
    run->add_option("--save-on-interrupt", o.save_on_interrupt,
                    "Write the scenario here when SIGINT or SIGTERM stops the run");
    run->add_option("--hud", o.hud, "Draw the focus vessel's HUD at the end (.txt or .png)");
    run->add_option("--hud-size", hud_size, "HUD size WxH in pixels")->default_val(hud_size);
    run->add_option("--telemetry", o.telemetry, "Write one CSV per vessel into this directory");
    CLI::Option *every_opt =
        run->add_option("--every", o.every_s, "Telemetry interval in seconds")->default_val(o.every_s);
    run->add_option("--out", o.report_dir,
                    "Write a report folder here (the default run writes one into out/ anyway)");
    run->add_flag("--no-plots", o.no_plots, "A report without plots (gnuplot not needed)");
    run->add_flag("--quiet", o.quiet, "Only errors and warnings: no progress bar, no summary");

    std::filesystem::path list_root;
    CLI::App *list = app.add_subcommand("list", "The bundled scenarios with their descriptions.");
    list->add_option("--root", list_root, "Installation tree (default: the one beside the executable)");

    // Both add their options to app, so they have to come before app.parse, and they stay alive
    // until the dispatch reads them.
    const auto sweep = vantor::sweep::AddSweepCommand(app);
    const vantor::serve::ServeSubcommand serve(app);

    // Help and version requests are exceptions derived from ParseError. They are caught first, or
    // asking for help would be reported as an error with kExitRefused.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::cerr << "vantor-sim: " << e.what() << " (see vantor-sim " << (run->parsed() ? "run " : "")
                  << "--help)\n";
        return cli::kExitRefused;
    }
    if (serve.Parsed()) return serve.Run(std::cout, std::cerr);
    if (list->parsed()) return cli::ListBundled(list_root, std::cout, std::cerr);
    if (sweep->app->parsed()) return vantor::sweep::RunSweep(sweep->options, std::cout, std::cerr);
    // With --steps 0 the count is 1 and o.steps holds 0; without the option o.steps stays empty.
    if (steps_opt->count() > 0) o.steps = steps;
    // default_val fills the value without counting as a use, so "--every 1" and no --every both
    // leave 1 in every_s. Only the count tells them apart.
    o.every_set = every_opt->count() > 0;
    o.warp_set = warp_opt->count() > 0;
    if (until_opt->count() > 0) o.until_s = until_s;
    // Checked even when no --hud asks for a drawing; a bad size ends like a bad option, with the
    // same prefix and status.
    try {
        const auto [w, h] = cli::ParseHudSize(hud_size);
        o.hud_width = w;
        o.hud_height = h;
    } catch (const vantor::sim::Error &e) {
        std::cerr << "vantor-sim: " << e.what() << '\n';
        return cli::kExitRefused;
    }
    // Without a scenario the bundled mission flies in report mode, as any scenario given --out.
    if (o.scenario.empty()) {
        const std::vector<std::string> legs(std::begin(cli::kMissionLegs), std::end(cli::kMissionLegs));
        return vantor::mission::RunReport(o, legs, std::cout, std::cerr);
    }
    // A named scenario is reported as a list of one leg, through the same call as the mission.
    if (!o.report_dir.empty()) return vantor::mission::RunReport(o, {o.scenario}, std::cout, std::cerr);
    cli::RunHooks hooks;
    hooks.warp_warning = vantor::mission::ThermalWarpWarning;
    hooks.warp_warning_from = vantor::mission::kThermalWarpStop;
    return cli::Run(o, std::cout, std::cerr, hooks);
} catch (const std::bad_alloc &) {
    // The names declared in the body, the cli alias among them, are out of scope here, hence the
    // full vantor::cli.
    std::cerr << "vantor-sim: out of memory\n";
    return vantor::cli::kExitFailure;
}
