// What the report says while and after it flies: the progress bar's phase follows what the
// vessels do in that frame, and the release event says what the probe does on its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "mission/leg_recorder.h"
#include "mission/report.h"
#include "mission/summary.h"
#include "run/run.h"
#include "sim/simulation.h"

namespace fs = std::filesystem;
namespace cli = vantor::cli;
namespace run = vantor::run;
namespace mission = vantor::mission;
using vantor::sim::Simulation;

TEST(ReportPhase, SaysWhatTheVesselsDoNowNotWhatTheyLastFinished)
{
    const fs::path dir = fs::temp_directory_path() / ("mission-phase-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    run::RunOptions o;
    o.scenario = "Vantor/Mission";
    o.root = VANTOR_TEST_ROOT;
    o.until_s = 600;
    o.quiet = true;
    o.hud_width = 64;
    o.hud_height = 48;
    const run::RunPlan plan = run::Prepare(o);
    Simulation sim(plan.root);
    sim.LoadScenario(plan.scenario);
    std::vector<mission::MissionEvent> events;
    mission::LegRecorder rec(sim, "Mission", dir, 60, o.hud_width, o.hud_height, events);
    // The phase at a few moments of the first ten minutes, by whole second.
    std::map<int, std::string> phase;
    run::RunHooks hooks;
    hooks.after_frame = [&](Simulation &s) {
        rec.AfterFrame();
        const double t = s.SimTime();
        for (int at : {100, 245, 265, 590})
            if (t >= at && !phase.count(at)) phase[at] = rec.Phase();
    };
    run::Execute(sim, plan, hooks);
    EXPECT_EQ(phase[100], "motor burning");
    EXPECT_NE(phase[245].find("deploying"), std::string::npos) << phase[245];
    EXPECT_NE(phase[265].find("deploying"), std::string::npos) << phase[265];
    // The last deployment ended at 281 s: nothing deploys any more.
    EXPECT_EQ(phase[590], "coasting");

    bool released = false;
    for (const mission::MissionEvent &e : events)
        if (e.event == "probe released") {
            released = true;
            EXPECT_EQ(e.detail, "VantorCraft flies on its own: healthy, Sun pointing on");
        }
    EXPECT_TRUE(released);
    fs::remove_all(dir);
}
