// vantor-sim: the command line dispatched to its subcommands.
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <vector>

#include "cli/exit.h"
#include "cli/options.h"
#include "cli/subcommand.h"
#include "run/command.h"
#include "serve/command.h"
#include "sweep/command.h"

// Turns the command line into one run of one subcommand and returns its exit code. Each subcommand
// registers itself with the parser first; after parsing, the one that was named runs with the
// standard streams. Parse errors become refusals that are thrown on to the guard around the whole
// body.
int main(int argc, char **argv)
{
    namespace cli = vantor::cli;
    return cli::Guarded(std::cerr, [&] {
        CLI::App app{"Headless simulator that flies the Vantor vessel modules.", "vantor-sim"};
        app.require_subcommand(1);
        app.set_version_flag("--version", std::string(VANTOR_VERSION), "Print the version and exit");
        std::vector<std::unique_ptr<cli::Subcommand>> subcommands;
        subcommands.push_back(vantor::run::AddRunCommand(app));
        subcommands.push_back(vantor::run::AddListCommand(app));
        subcommands.push_back(vantor::sweep::AddSweepCommand(app));
        subcommands.push_back(vantor::serve::AddServeCommand(app));
        try {
            // Help and version requests arrive as exceptions derived from ParseError, so their
            // handlers must stand before the general one or they would be reported as errors.
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp &e) {
            return app.exit(e);
        } catch (const CLI::CallForAllHelp &e) {
            return app.exit(e);
        } catch (const CLI::CallForVersion &e) {
            return app.exit(e);
        } catch (const CLI::ParseError &e) {
            // A misspelt word is named with the nearest one the command knows.
            const std::string unknown = cli::UnknownWord(app, argc, argv);
            if (!unknown.empty()) throw cli::Refused(unknown);
            std::string help = "vantor-sim ";
            // Without arguments this lists just the subcommands parsed so far, so the hint points
            // at the help of the command in use.
            for (const CLI::App *sub : app.get_subcommands())
                help += sub->get_name() + " ";
            throw cli::Refused(std::string(e.what()) + " (see " + help + "--help)");
        }
        for (const auto &s : subcommands)
            if (s->Parsed()) return s->Run(std::cout, std::cerr);
        return cli::kExitRefused; // require_subcommand(1) leaves none unparsed
    });
}
