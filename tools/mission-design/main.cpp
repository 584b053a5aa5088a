// vantor-mission-design: derives the bundled mission's trajectory (launch date, departure
// state, burn attitude and timing, warp schedule) by flying the simulator, and writes the
// scenario and script of its first leg.
#include <fstream>
#include <iostream>

#include "design.h"
#include "runner.h"
#include "vantor/sim/simulation.h"

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    fs::path root = vantor::sim::cli::DefaultRoot(vantor::sim::cli::CurrentExecutable());
    fs::path out;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--root" || a == "--write") && i + 1 < argc) {
            (a == "--root" ? root : out) = argv[++i];
        } else {
            std::cerr
                << "vantor-sim: usage: vantor-mission-design [--root DIR] [--write SCENARIO_DIR], got \"" << a
                << "\"\n";
            return 2;
        }
    }
    try {
        const vantor::design::Requirements req;
        const vantor::design::Design d = vantor::design::Solve(root, req, std::cout);
        if (out.empty()) {
            std::cout << vantor::design::ScenarioText(d, req) << vantor::design::ScriptText(d, req);
            return 0;
        }
        std::ofstream(out / "Mission.scn") << vantor::design::ScenarioText(d, req);
        std::ofstream(out / "Mission.script") << vantor::design::ScriptText(d, req);
        std::cout << "wrote " << (out / "Mission.scn").string() << " and "
                  << (out / "Mission.script").string() << "\n";
    } catch (const vantor::sim::Error &e) {
        std::cerr << "vantor-sim: mission design: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
