// vantor-platform-compare OURS.scn PLATFORM.scn [--position M] [--velocity M/S] ...: the fields
// of two saves of one flight that lie beyond their tolerances, one line each. Exit status 0
// when none does, 1 when some do, 2 for input it cannot read.
#include <CLI/CLI.hpp>

#include <iostream>

#include "cli/exit.h"
#include "cli/text.h"
#include "tools/platform-compare/compare.h"

int main(int argc, char **argv)
{
    namespace cli = vantor::cli;
    namespace compare = vantor::compare;
    // The errors thrown below, Refused here and sim::Error from ReadSaved, all leave through
    // Guarded; otherwise the lambda returns the exit status.
    return cli::Guarded(std::cerr, [&] {
        CLI::App app{"Two saves of one flight, ours and the real simulator's, field by field.",
                     "vantor-platform-compare"};
        std::string ours, theirs;
        // The struct's initial values serve as the defaults: each option writes into its own field
        // and takes that field's value as its default. The date's tolerance has no option and
        // stays at 1e-9 days.
        compare::Tolerances tol;
        app.add_option("OURS", ours, "The save of vantor-sim")->required();
        app.add_option("PLATFORM", theirs, "The save of the platform")->required();
        app.add_option("--position", tol.position_m, "RPOS [m]")->default_val(tol.position_m);
        app.add_option("--velocity", tol.velocity_m_s, "RVEL [m/s]")->default_val(tol.velocity_m_s);
        app.add_option("--attitude", tol.attitude_deg, "AROT, the angle between [deg]")
            ->default_val(tol.attitude_deg);
        app.add_option("--rate", tol.rate_deg_s, "VROT [deg/s]")->default_val(tol.rate_deg_s);
        app.add_option("--propellant", tol.propellant, "PRPLEVEL [-]")->default_val(tol.propellant);
        app.add_option("--fraction", tol.fraction, "the modules' sequence states [-]")
            ->default_val(tol.fraction);
        app.add_option("--turn", tol.turn, "the wings' angle, modulo a turn [turn]")->default_val(tol.turn);
        app.add_option("--temperature", tol.temperature_k, "the modules' temperatures [K]")
            ->default_val(tol.temperature_k);
        try {
            // CallForHelp derives from ParseError, so its handler has to come first; the other way
            // round, --help would be refused as bad input.
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp &e) {
            // Prints the help text and gives status 0.
            return app.exit(e);
        } catch (const CLI::ParseError &e) {
            throw cli::Refused(std::string(e.what()) + " (see vantor-platform-compare --help)");
        }
        // Swapping the two paths swaps the labels "ours" and "platform" in the report; the sizes
        // stay the same.
        const auto a = compare::ReadSaved(cli::ReadFile(ours), ours);
        const auto b = compare::ReadSaved(cli::ReadFile(theirs), theirs);
        const std::vector<compare::Difference> d = compare::Compare(a, b, tol);
        // Prints nothing when the list is empty, so a run without differences is silent.
        std::cout << compare::Report(d);
        return d.empty() ? 0 : 1;
    });
}
