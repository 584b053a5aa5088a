// The bundled mission's report through the vantor-sim command: the default run's event
// table, final scenarios, HUD images, plots and telemetry, and the perihelion peak against
// the thermal kernel.
#include <gtest/gtest.h>

#include <cairo.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/gnuplot.h"
#include "cli/text.h"
#include "mission/leg_recorder.h"
#include "probe/core/thermal.h"
#include "run/run.h"
#include "sim/simulation.h"
#include "tests/common/csv.h"
#include "tests/common/module_lines.h"
#include "tests/common/vantor_command.h"
#include "tests/common/vantor_test_util.h"
#include "tests/mission/report_files.h"

namespace fs = std::filesystem;
namespace cli = vantor::cli;
namespace run = vantor::run;
namespace mission = vantor::mission;
using vantor::sim::Simulation;

namespace {

const fs::path kRoot = VANTOR_TEST_ROOT;

using mission_test::EventRow;
using mission_test::Events;
using mission_test::Find;
using vantor::craft::LdmaLine;
using vantor::craft::SolpLine;
using vantor::probe::ModeLine;
using vantor::stage::EnstLine;
using vantor_test::CsvColumn;
using vantor_test::CsvFields;
using vantor_test::CsvRecords;
using vantor_test::ModuleRecord;
using vantor_test::ReadFile;
using vantor_test::RunSim;
using Result = vantor_test::CommandResult;

// The two default runs: from the ctest fixtures, or flown here when run directly.
const fs::path &RunDir(int n)
{
    static fs::path dirs[2];
    static bool ready = false;
    if (!ready) {
        ready = true;
        if (std::getenv("VANTOR_MISSION_FIXTURE")) {
            dirs[0] = MISSION_RUN1;
            dirs[1] = MISSION_RUN2;
        } else {
            const fs::path base = fs::temp_directory_path() / ("mission-runs-" + std::to_string(::getpid()));
            for (int i = 0; i < 2; ++i) {
                dirs[i] = base / ("run" + std::to_string(i + 1));
                fs::remove_all(dirs[i]);
                const Result r =
                    RunSim({"run", "--quiet", "--hud-size", MISSION_HUD, "--out", dirs[i].string()});
                EXPECT_EQ(r.status, 0) << r.err;
            }
        }
    }
    return dirs[n - 1];
}

} // namespace

TEST(MissionRun, EventTableHoldsEveryEventInOrder)
{
    const std::vector<EventRow> rows = Events(RunDir(1));
    // Leg one, in the order the script makes them happen.
    const std::vector<std::pair<std::string, std::string>> leg_one = {
        {"Stage", "motor lit"},
        {"Stage", "burn-out"},
        {"Stage", "probe released"},
        {"VantorCraft", "Sun pointing aligned"},
        {"VantorCraft", "wings deployed"},
        {"VantorCraft", "antennas out"},
        {"VantorCraft", "magnetometer boom out"},
        {"VantorCraft", "instrument cover open"},
    };
    double last = -1;
    for (const auto &[vessel, event] : leg_one) {
        const EventRow *r = Find(rows, "Mission", event);
        ASSERT_NE(r, nullptr) << event;
        EXPECT_EQ(r->vessel, vessel) << event;
        EXPECT_GT(r->t, last) << event;
        last = r->t;
    }
    // The solid motor burns 2011.8 kg at 68720 N and 2865.5 m/s: 83.9 s.
    EXPECT_NEAR(Find(rows, "Mission", "burn-out")->t - Find(rows, "Mission", "motor lit")->t, 83.9, 0.1);
    // Wings out to r / AU, at most fully: the probe leaves the Earth in August, 1.014 AU out.
    EXPECT_NEAR(Find(rows, "Mission", "wings deployed")->value, 1.0, 0.001);

    // The flyby between the deployments and the first perihelion, its altitude in km.
    const EventRow *flyby = Find(rows, "Mission", "Venus flyby");
    ASSERT_NE(flyby, nullptr);
    EXPECT_EQ(flyby->vessel, "VantorCraft");
    EXPECT_GT(flyby->t, last);
    EXPECT_GT(flyby->value, 300);
    EXPECT_LT(flyby->value, 2000);
    const EventRow *first = Find(rows, "Mission", "closest approach");
    ASSERT_NE(first, nullptr);
    EXPECT_GT(first->t, flyby->t);
    EXPECT_LE(first->value, 0.17);

    const EventRow *approach = Find(rows, "Perihelion", "closest approach");
    ASSERT_NE(approach, nullptr);
    EXPECT_NEAR(approach->value, 0.05, 0.0005);
    EXPECT_NEAR(approach->t, 2 * 86400, 600);
    const EventRow *tps = Find(rows, "Perihelion", "peak TPS temperature");
    ASSERT_NE(tps, nullptr);
    EXPECT_GT(tps->t, approach->t); // the shield lags the flux
    EXPECT_GT(tps->value, 1500);
    // The bus holds its temperature through the pass: it has no peak, and no leg's first value
    // counts as one.
    EXPECT_EQ(Find(rows, "Perihelion", "peak bus temperature"), nullptr);
    EXPECT_EQ(Find(rows, "Mission", "peak bus temperature"), nullptr);
    // The first perihelion's heat-shield peak is a turning point after it, not the release's value.
    const EventRow *first_tps = Find(rows, "Mission", "peak TPS temperature");
    ASSERT_NE(first_tps, nullptr);
    EXPECT_GT(first_tps->t, first->t);
    EXPECT_GT(first_tps->value, 293.5);
    EXPECT_EQ(tps->unit, "K");
    EXPECT_EQ(flyby->unit, "km");
    EXPECT_EQ(approach->unit, "AU");
    EXPECT_FALSE(Find(rows, "Mission", "motor lit")->has_value);
    for (const EventRow &r : rows)
        EXPECT_EQ(r.event.find("failure"), std::string::npos) << r.leg << " " << r.t;

    // The summary holds the same table, leg by leg in time order.
    const std::string summary = ReadFile(RunDir(1) / "summary.txt");
    size_t pos = summary.find("Events");
    ASSERT_NE(pos, std::string::npos);
    for (const EventRow &r : rows) {
        const size_t at = summary.find(r.event, pos);
        ASSERT_NE(at, std::string::npos) << r.event;
        pos = at;
    }
    EXPECT_NE(summary.find("Final state"), std::string::npos);
    // Under each event the orbit about the Sun; the flyby's line names both perihelia.
    // The event's line and the orbit's line under it.
    const size_t at_flyby = summary.find("Venus flyby");
    const std::string line =
        summary.substr(at_flyby, summary.find('\n', summary.find('\n', at_flyby) + 1) - at_flyby);
    EXPECT_NE(line.find("relative to Venus, perihelion 0.1"), std::string::npos) << line;
    // The speed it names is the one at closest approach, not the approach speed far out.
    EXPECT_NE(line.find(" up, speed at closest approach "), std::string::npos) << line;
    EXPECT_NE(line.find("\n" + std::string(49, ' ') + "orbit about the Sun: perihelion 0.13"),
              std::string::npos)
        << line;
    EXPECT_NE(summary.find("aphelion 1.0000 AU, period 138.9 days"), std::string::npos); // the later orbit
}

TEST(MissionRun, FinalScenariosReload)
{
    for (const char *leg : {"Mission", "Perihelion"}) {
        const fs::path file = RunDir(1) / leg / "final.scn";
        std::string text;
        {
            Simulation sim(kRoot);
            ASSERT_NO_THROW(sim.LoadScenario(file)) << file;
            text = sim.SaveScenarioText();
        }
        Simulation again(kRoot);
        again.LoadScenarioText(text);
        EXPECT_EQ(again.SaveScenarioText(), text) << leg;
    }
    Simulation sim(kRoot);
    sim.LoadScenario(RunDir(1) / "Mission" / "final.scn");
    EXPECT_EQ(sim.VesselNames(), (std::vector<std::string>{"Stage", "VantorCraft"}));
    EXPECT_EQ(ModuleRecord<EnstLine>(sim, "Stage"),
              (EnstLine{.motor_status = vantor::stage::kMotorBurntOut, .payload_released = 1}));
    // Every deployable out, Sun pointing on, healthy.
    const auto solp = ModuleRecord<SolpLine>(sim, "VantorCraft");
    EXPECT_EQ(solp.panel_status, vantor::craft::kPanelDeployed);
    EXPECT_EQ(solp.boom_status, vantor::craft::kOut);
    EXPECT_EQ(ModuleRecord<LdmaLine>(sim, "VantorCraft"), (LdmaLine{.cover_status = vantor::craft::kOut,
                                                                    .cover_proc = 1,
                                                                    .antenna_status = vantor::craft::kOut,
                                                                    .antenna_proc = 1}));
    const auto krot = ModuleRecord<ModeLine>(sim, "VantorCraft", "KROT");
    EXPECT_EQ(krot.failure_status, vantor::probe::kHealthy);
    EXPECT_EQ(krot.sunpoint_active, 1);
}

TEST(MissionRun, ReportHoldsImagesPlotsAndTelemetry)
{
    const fs::path dir = RunDir(1);
    const auto [hud_w, hud_h] = run::ParseHudSize(MISSION_HUD);
    // Each image is the page as drawn with the caption band below it.
    const int band = mission::LegRecorder::CaptionHeight(hud_h);
    EXPECT_EQ(band, 35);
    for (const char *name : {"01-Stage-start.png", "03-Stage-burn-out.png", "04-VantorCraft-appears.png",
                             "06-VantorCraft-Sun-pointing-aligned.png", "11-VantorCraft-Venus-flyby.png",
                             "13-VantorCraft-closest-approach.png", "14-VantorCraft-peak-TPS-temperature.png",
                             "17-VantorCraft-end.png"})
        EXPECT_EQ(vantor_test::PngSize(dir / "Mission" / "hud" / name),
                  std::make_pair(unsigned(hud_w), unsigned(hud_h + band)))
            << name;
    EXPECT_EQ(vantor_test::PngSize(dir / "Perihelion" / "hud" / "02-VantorCraft-closest-approach.png"),
              std::make_pair(unsigned(hud_w), unsigned(hud_h + band)));
    for (const char *leg : {"Mission", "Perihelion"}) {
        for (const char *plot : {"sun-distance", "solar-flux", "temperatures", "wings"}) {
            const fs::path png = dir / leg / "plots" / (std::string("VantorCraft-") + plot + ".png");
            EXPECT_EQ(vantor_test::PngSize(png), std::make_pair(960u, 540u)) << png;
            fs::path gp = png;
            gp.replace_extension(".gp");
            EXPECT_NE(ReadFile(gp).find("set output '" + png.filename().string() + "'"), std::string::npos)
                << gp;
        }
        EXPECT_TRUE(fs::is_regular_file(dir / leg / "telemetry" / "VantorCraft.csv")) << leg;
    }
    EXPECT_TRUE(fs::is_regular_file(dir / "Mission" / "telemetry" / "Stage.csv"));
    // The pass is sampled once a minute: four days and the first row.
    std::istringstream csv(ReadFile(dir / "Perihelion" / "telemetry" / "VantorCraft.csv"));
    EXPECT_EQ(std::count(std::istreambuf_iterator<char>(csv), {}, '\n'), 1 + 4 * 24 * 60 + 1);
}

// The page of a PNG's first `rows` rows as pixels, or empty when it cannot be read.
std::vector<uint32_t> PagePixels(const fs::path &png, int rows)
{
    cairo_surface_t *s = cairo_image_surface_create_from_png(png.c_str());
    std::vector<uint32_t> px;
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_height(s) >= rows) {
        cairo_surface_flush(s);
        const int w = cairo_image_surface_get_width(s), stride = cairo_image_surface_get_stride(s);
        const unsigned char *data = cairo_image_surface_get_data(s);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < w; ++x)
                px.push_back(reinterpret_cast<const uint32_t *>(data + y * stride)[x] & 0xFFFFFF);
    }
    cairo_surface_destroy(s);
    return px;
}

// Every event has its image, drawn at the event's own frame: for one known only after its
// frame (a peak, a closest approach) the frame it names; for a flyby, whose closest approach
// falls between frames, the frame nearest it. The page is the one a run to that time draws.
TEST(MissionRun, EveryEventsImageIsTakenAtTheEventsOwnFrame)
{
    const fs::path dir = RunDir(1);
    const std::vector<EventRow> rows = Events(dir);
    // The images of each leg by vessel and moment, with their times.
    std::map<std::string, std::pair<std::string, double>> images; // "leg/vessel/moment": file, t
    for (const char *leg : {"Mission", "Perihelion"}) {
        std::istringstream in(ReadFile(dir / leg / "hud" / "images.csv"));
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, "image,vessel,moment,t_s,mjd");
        while (std::getline(in, line)) {
            const std::vector<std::string> f = CsvFields(line);
            ASSERT_EQ(f.size(), 5u) << line;
            EXPECT_TRUE(fs::is_regular_file(dir / leg / "hud" / f[0])) << f[0];
            images[std::string(leg) + "/" + f[1] + "/" + f[2]] = {f[0], std::stod(f[3])};
        }
    }
    for (const EventRow &e : rows) {
        SCOPED_TRACE(e.leg + " " + e.vessel + " " + e.event);
        const auto it = images.find(e.leg + "/" + e.vessel + "/" + e.event);
        ASSERT_NE(it, images.end()) << "no image of the event";
        if (e.event.ends_with(" flyby"))
            // The Mission leg's flyby frames are 200 s.
            EXPECT_LE(std::fabs(it->second.second - e.t), 200.0 / 2 + 1e-6);
        else
            EXPECT_EQ(it->second.second, e.t);
    }
    // The page of the perihelion's peak is that of a run flown to its time.
    const auto [hud_w, hud_h] = run::ParseHudSize(MISSION_HUD);
    const auto peak = images.find("Perihelion/VantorCraft/peak TPS temperature");
    ASSERT_NE(peak, images.end());
    char at[64];
    std::snprintf(at, sizeof at, "%.17g", peak->second.second);
    const fs::path hud = fs::temp_directory_path() / ("mission-peak-" + std::to_string(::getpid()) + ".png");
    const Result r = RunSim({"run", "Vantor/Perihelion", "--root", kRoot.string(), "--until", at, "--quiet",
                             "--hud", hud.string(), "--hud-size", MISSION_HUD});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint32_t> page = PagePixels(hud, hud_h);
    fs::remove(hud);
    ASSERT_EQ(page.size(), static_cast<size_t>(hud_w * hud_h));
    EXPECT_TRUE(PagePixels(dir / "Perihelion" / "hud" / peak->second.first, hud_h) == page);
}

TEST(MissionRun, PlotsCanBeRedrawnFromTheirFolder)
{
    // The scripts name their data and image relative to their folder.
    const fs::path copy = fs::temp_directory_path() / ("mission-replot-" + std::to_string(::getpid()));
    fs::remove_all(copy);
    fs::copy(RunDir(1) / "Perihelion" / "plots", copy, fs::copy_options::recursive);
    const fs::path png = copy / "VantorCraft-temperatures.png";
    fs::remove(png);
    const fs::path gnuplot = cli::FindGnuplot();
    ASSERT_FALSE(gnuplot.empty());
    cli::RunGnuplot(gnuplot, copy / "VantorCraft-temperatures.gp");
    EXPECT_EQ(ReadFile(png), ReadFile(RunDir(1) / "Perihelion" / "plots" / "VantorCraft-temperatures.png"));
    fs::remove_all(copy);
}

TEST(MissionRun, TrajectoryPlotShowsTheLegsPlanetsAndMarkers)
{
    const fs::path dir = RunDir(1) / "plots";
    EXPECT_EQ(vantor_test::PngSize(dir / "trajectory.png"), std::make_pair(900u, 900u));
    const std::string gp = ReadFile(dir / "trajectory.gp");
    for (const char *part :
         {"'Mercury''s orbit'", "'Venus''s orbit'", "'Earth''s orbit'", "title 'Sun'",
          "'trajectory-Mission-VantorCraft.csv'", "'trajectory-Perihelion-VantorCraft.csv'", "'burn' at",
          "'release' at", "'Venus flyby' at", "'perihelion 0.140 AU' at", "'perihelion 0.050 AU' at",
          "set size ratio -1"})
        EXPECT_NE(gp.find(part), std::string::npos) << part;
    // The flyby marker sits on Venus's orbit, the burn on the Earth's.
    auto marker = [&](const std::string &label) {
        const size_t at = gp.find("'" + label + "' at ") + label.size() + 6;
        double x = 0, y = 0;
        std::sscanf(gp.c_str() + at, "%lf,%lf", &x, &y);
        return std::hypot(x, y);
    };
    EXPECT_NEAR(marker("Venus flyby"), 0.72, 0.01);
    EXPECT_NEAR(marker("burn"), 1.014, 0.01);
    // The path is in the ecliptic plane seen from the north: it runs anticlockwise.
    const auto rows = CsvRecords(ReadFile(dir / "trajectory-Mission-VantorCraft.csv"));
    ASSERT_GT(rows.size(), 2u);
    double turn = 0;
    for (std::size_t i = 2; i < rows.size(); ++i) {
        const double x0 = std::stod(rows[i - 1].at(0)), y0 = std::stod(rows[i - 1].at(1));
        const double x1 = std::stod(rows[i].at(0)), y1 = std::stod(rows[i].at(1));
        turn += x0 * y1 - y0 * x1;
    }
    EXPECT_GT(turn, 0);
}

TEST(MissionRun, TelemetryNamesEachReferenceBodyInTurn)
{
    // The probe starts in the Earth's sphere, crosses the Sun's to Venus's and back out.
    const auto rows = CsvRecords(ReadFile(RunDir(1) / "Mission" / "telemetry" / "VantorCraft.csv"));
    ASSERT_FALSE(rows.empty());
    ASSERT_EQ(CsvColumn(rows[0], "ref"), 2);
    std::vector<std::string> refs;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::string &ref = rows[i].at(2);
        if (refs.empty() || refs.back() != ref) refs.push_back(ref);
    }
    EXPECT_EQ(refs, (std::vector<std::string>{"Earth", "Sun", "Venus", "Sun"}));
}

TEST(MissionRun, SameRunTwiceGivesIdenticalReports)
{
    std::vector<fs::path> files;
    for (const auto &e : fs::recursive_directory_iterator(RunDir(1)))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), RunDir(1)));
    std::sort(files.begin(), files.end());
    std::vector<fs::path> other;
    for (const auto &e : fs::recursive_directory_iterator(RunDir(2)))
        if (e.is_regular_file()) other.push_back(fs::relative(e.path(), RunDir(2)));
    std::sort(other.begin(), other.end());
    EXPECT_EQ(files, other);
    EXPECT_GE(files.size(), 40u);
    for (const fs::path &f : files)
        EXPECT_TRUE(ReadFile(RunDir(1) / f) == ReadFile(RunDir(2) / f)) << f; // PNGs included
}

// The peak of the heat shield in the pass is what the thermal kernel gives on the same
// Sun geometry, step by step.
TEST(MissionRun, PerihelionPeakTpsIsTheThermalKernels)
{
    using namespace vantor::probe;
    run::RunOptions o;
    o.scenario = "Vantor/Perihelion";
    o.root = kRoot;
    o.quiet = true;
    const run::RunPlan plan = run::Prepare(o); // with its bundled script
    ASSERT_FALSE(plan.script.empty());

    Simulation sim(kRoot);
    sim.LoadScenario(plan.scenario);
    VESSEL *probe = sim.Vessel("VantorCraft");
    ASSERT_NE(probe, nullptr);
    const auto krot = ModuleRecord<ModeLine>(sim, "VantorCraft", "KROT");
    ThermalState st{};
    st.SetThermalDefaults();
    st.bus_temp = st.bus_temp_prev = krot.bus_temp;
    st.tps_temp = st.tps_temp_prev = krot.tps_temp;

    // The module's thermal step sees the Sun where the last frame left it.
    auto sun_local = [&] {
        char name[] = "Sun";
        VECTOR3 sun{}, local{};
        oapiGetGlobalPos(oapiGetGbodyByName(name), &sun);
        probe->Global2Local(sun, local);
        return local;
    };
    VECTOR3 pending = sun_local();
    double peak = st.tps_temp;
    run::RunHooks hooks;
    hooks.after_frame = [&](Simulation &) {
        ASSERT_TRUE(AdvanceThermal(st, kProbeThermal, oapiGetSimStep(), pending, oapiGetTimeAcceleration()));
        peak = std::max(peak, st.tps_temp);
        pending = sun_local();
    };
    run::Execute(sim, plan, hooks);
    const auto end = ModuleRecord<ModeLine>(sim, "VantorCraft", "KROT");
    EXPECT_NEAR(end.tps_temp, st.tps_temp, 6e-5);
    EXPECT_NEAR(end.bus_temp, st.bus_temp, 6e-5);

    const std::vector<EventRow> events = Events(RunDir(1)); // Find points into it
    const EventRow *reported = Find(events, "Perihelion", "peak TPS temperature");
    ASSERT_NE(reported, nullptr);
    EXPECT_NEAR(reported->value, peak, 6e-5); // the saved value has four decimals
}
