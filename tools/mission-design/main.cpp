// vantor-mission-design: derives the bundled mission's trajectory (launch date, departure
// state, burn attitude and timing, warp schedule) by flying the simulator, and writes the
// scenario and script of its first leg.
#include <fstream>
#include <iostream>
#include <iterator>

#include "cli/files.h"
#include "run/run.h"
#include "sim/simulation.h"
#include "tools/mission-design/design.h"

namespace {

constexpr const char *kUsage = "usage: vantor-mission-design [--root DIR] [--write DIR | --check DIR]";

} // namespace

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    // Only the starting value: a --root argument replaces it.
    fs::path root = vantor::cli::DefaultRoot(vantor::cli::CurrentExecutable());
    // An empty path means the option was not given; the choice of mode below rests on that.
    fs::path out, check;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout
                << kUsage << "\n\n"
                << "Derives the bundled mission's first leg by flying the simulator (a Lambert scan for the\n"
                << "Earth-Venus window, then a differential corrector on the flyby's B vector) and prints\n"
                << "its scenario and script.\n\n"
                << "  --root DIR    installation tree (default: the one beside the executable)\n"
                << "  --write DIR   write Mission.scn and Mission.script into DIR\n"
                << "  --check DIR   exit 1 unless DIR's Mission.scn and Mission.script are the solution\n";
            return 0;
        }
        // The value is taken whatever it looks like. An option that comes last has none, so it
        // falls to the usage error with status 2. A repeated option keeps its last value.
        if ((a == "--root" || a == "--write" || a == "--check") && i + 1 < argc) {
            (a == "--root" ? root : a == "--write" ? out : check) = argv[++i];
        } else {
            std::cerr << "vantor-mission-design: " << kUsage << ", got \"" << a << "\" (see --help)\n";
            return 2;
        }
    }
    // A sim::Error from any step below ends as one message on stderr and status 1, the same status
    // as a failed --check.
    try {
        const vantor::design::Requirements req;
        // The design is solved in every mode, --check included, since the texts to print, write or
        // compare are all made from d. Solve gets std::cout, so whatever it prints there comes
        // ahead of the output below.
        const vantor::design::Design d = vantor::design::Solve(root, req, std::cout);
        // Tested before --write, so with both options given the files are compared and nothing is
        // written.
        if (!check.empty()) {
            // The bundled files must be what the design gives now.
            int status = 0;
            for (const auto &[name, text] :
                 {std::pair{"Mission.scn", vantor::design::ScenarioText(d, req)},
                  std::pair{"Mission.script", vantor::design::ScriptText(d, req)}}) {
                // A file that cannot be opened reads as empty and so counts as different from any
                // text that is not. The loop goes on after a mismatch, so one run names both files
                // if both differ.
                std::ifstream in(check / name, std::ios::binary);
                const std::string have{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
                if (have != text) {
                    std::cerr << "vantor-mission-design: " << (check / name).string()
                              << " is not the design's solution; write it again with --write\n";
                    status = 1;
                }
            }
            return status;
        }
        // With neither --write nor --check, the scenario and then the script go to standard output
        // and no file is touched.
        if (out.empty()) {
            std::cout << vantor::design::ScenarioText(d, req) << vantor::design::ScriptText(d, req);
            return 0;
        }
        std::ofstream(out / "Mission.scn") << vantor::design::ScenarioText(d, req);
        std::ofstream(out / "Mission.script") << vantor::design::ScriptText(d, req);
        std::cout << "wrote " << (out / "Mission.scn").string() << " and "
                  << (out / "Mission.script").string() << "\n";
    } catch (const vantor::sim::Error &e) {
        std::cerr << "vantor-mission-design: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
