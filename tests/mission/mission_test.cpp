// The bundled mission flown through the vantor-sim command: the default run's event table,
// final scenarios, HUD images, plots and telemetry; the perihelion peak against the thermal
// kernel; the overheat pass; the list command and the bundled scripts.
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
#include "run/list.h"
#include "run/run.h"
#include "sim/simulation.h"
#include "tests/common/vantor_command.h"
#include "tests/common/vantor_test_util.h"

namespace fs = std::filesystem;
namespace cli = vantor::cli;
namespace run = vantor::run;
namespace mission = vantor::mission;
using vantor::sim::Simulation;

namespace {

const fs::path kRoot = VANTOR_TEST_ROOT;

using vantor_test::ReadFile;
using Result = vantor_test::CommandResult;

// The command with an argument vector; a PATH, when given, replaces the process's own.
Result RunSim(const std::vector<std::string> &args, const std::string &path_env = "")
{
    vantor_test::CommandOptions o;
    if (!path_env.empty()) o.env = {{"PATH", path_env}};
    return vantor_test::RunSim(args, o);
}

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

struct EventRow {
    std::string leg;
    double t = 0;
    std::string vessel, event;
    double value = 0; // 0 when the field is empty
    std::string unit;
    bool has_value = false;
};

// RFC 4180 fields of one line (no line breaks inside fields in these files).
std::vector<std::string> CsvFields(const std::string &line)
{
    std::vector<std::string> f(1);
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            f.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            f.emplace_back();
        } else {
            f.back() += c;
        }
    }
    return f;
}

std::vector<EventRow> Events(const fs::path &dir)
{
    std::vector<EventRow> rows;
    std::istringstream in(ReadFile(dir / "events.csv"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "leg,t_s,mjd,vessel,event,value,unit");
    while (std::getline(in, line)) {
        const std::vector<std::string> f = CsvFields(line);
        if (f.size() != 7) {
            ADD_FAILURE() << "bad events.csv line " << line;
            continue;
        }
        // No value is an empty field, and then no unit either.
        EXPECT_EQ(f[5].empty(), f[6].empty() && f[4] != "wings deployed") << line;
        rows.push_back(
            {f[0], std::stod(f[1]), f[3], f[4], f[5].empty() ? 0.0 : std::stod(f[5]), f[6], !f[5].empty()});
    }
    return rows;
}

const EventRow *Find(const std::vector<EventRow> &rows, const std::string &leg, const std::string &event)
{
    for (const EventRow &r : rows)
        if (r.leg == leg && r.event == event) return &r;
    return nullptr;
}

// Width and height from a PNG's IHDR chunk, or (0, 0) when the file is no PNG.
std::pair<unsigned, unsigned> PngSize(const fs::path &file)
{
    const std::string d = ReadFile(file);
    if (d.size() < 33 || d.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || d.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be = [&](size_t i) {
        return (static_cast<unsigned>(static_cast<unsigned char>(d[i])) << 24) |
               (static_cast<unsigned>(static_cast<unsigned char>(d[i + 1])) << 16) |
               (static_cast<unsigned>(static_cast<unsigned char>(d[i + 2])) << 8) |
               static_cast<unsigned>(static_cast<unsigned char>(d[i + 3]));
    };
    // The file must end with the IEND chunk: a truncated image is no image.
    if (d.compare(d.size() - 8, 4, "IEND") != 0) return {0, 0};
    return {be(16), be(20)};
}

std::string ModuleLine(Simulation &sim, const std::string &vessel, const std::string &key)
{
    for (const auto &[k, v] : sim.ModuleLines(vessel))
        if (k == key) return v;
    return "";
}

std::vector<double> Numbers(const std::string &text)
{
    std::vector<double> v;
    std::istringstream in(text);
    double x;
    while (in >> x)
        v.push_back(x);
    return v;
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
    EXPECT_EQ(ModuleLine(sim, "Stage", "ENST"), "2 1");
    // Every deployable out, Sun pointing on, healthy.
    EXPECT_EQ(Numbers(ModuleLine(sim, "VantorCraft", "SOLP"))[0], 2);
    EXPECT_EQ(Numbers(ModuleLine(sim, "VantorCraft", "SOLP"))[4], 2);
    EXPECT_EQ(ModuleLine(sim, "VantorCraft", "LDMA"), "2 1.0000 2 1.0000");
    EXPECT_EQ(Numbers(ModuleLine(sim, "VantorCraft", "KROT"))[0], 0);
    EXPECT_EQ(Numbers(ModuleLine(sim, "VantorCraft", "KROT"))[2], 1);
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
        EXPECT_EQ(PngSize(dir / "Mission" / "hud" / name),
                  std::make_pair(unsigned(hud_w), unsigned(hud_h + band)))
            << name;
    EXPECT_EQ(PngSize(dir / "Perihelion" / "hud" / "02-VantorCraft-closest-approach.png"),
              std::make_pair(unsigned(hud_w), unsigned(hud_h + band)));
    for (const char *leg : {"Mission", "Perihelion"}) {
        for (const char *plot : {"sun-distance", "solar-flux", "temperatures", "wings"}) {
            const fs::path png = dir / leg / "plots" / (std::string("VantorCraft-") + plot + ".png");
            EXPECT_EQ(PngSize(png), std::make_pair(960u, 540u)) << png;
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
    EXPECT_EQ(PngSize(dir / "trajectory.png"), std::make_pair(900u, 900u));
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
    std::ifstream in(dir / "trajectory-Mission-VantorCraft.csv");
    std::string line;
    std::getline(in, line);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0, turn = 0;
    std::getline(in, line);
    std::sscanf(line.c_str(), "%lf,%lf", &x0, &y0);
    while (std::getline(in, line)) {
        std::sscanf(line.c_str(), "%lf,%lf", &x1, &y1);
        turn += x0 * y1 - y0 * x1;
        x0 = x1, y0 = y1;
    }
    EXPECT_GT(turn, 0);
}

TEST(MissionRun, TelemetryNamesEachReferenceBodyInTurn)
{
    // The probe starts in the Earth's sphere, crosses the Sun's to Venus's and back out.
    std::ifstream in(RunDir(1) / "Mission" / "telemetry" / "VantorCraft.csv");
    std::string line;
    std::getline(in, line);
    ASSERT_EQ(line.substr(0, 12), "t_s,mjd,ref,");
    std::vector<std::string> refs;
    while (std::getline(in, line)) {
        const size_t a = line.find(',') + 1, b = line.find(',', a) + 1;
        const std::string ref = line.substr(b, line.find(',', b) - b);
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
    const std::vector<double> krot = Numbers(ModuleLine(sim, "VantorCraft", "KROT"));
    ThermalState st{};
    st.SetThermalDefaults();
    st.bus_temp = st.bus_temp_prev = krot[3];
    st.tps_temp = st.tps_temp_prev = krot[4];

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
    const std::vector<double> end = Numbers(ModuleLine(sim, "VantorCraft", "KROT"));
    EXPECT_NEAR(end[4], st.tps_temp, 6e-5);
    EXPECT_NEAR(end[3], st.bus_temp, 6e-5);

    const std::vector<EventRow> events = Events(RunDir(1)); // Find points into it
    const EventRow *reported = Find(events, "Perihelion", "peak TPS temperature");
    ASSERT_NE(reported, nullptr);
    EXPECT_NEAR(reported->value, peak, 6e-5); // the saved value has four decimals
}

TEST(BundledScenarios, OverheatEndsWithTheProbeFailed)
{
    const fs::path dir = fs::temp_directory_path() / ("mission-overheat-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const Result r = RunSim({"run", "Vantor/Overheat", "--quiet", "--save", (dir / "end.scn").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, ""); // no report without --out
    // As saved (loading turns a stored failure into one pending again).
    const std::string text = ReadFile(dir / "end.scn");
    const size_t at = text.find("  KROT ");
    ASSERT_NE(at, std::string::npos) << text;
    const std::vector<double> krot = Numbers(text.substr(at + 7, text.find('\n', at) - at - 7));
    ASSERT_EQ(krot.size(), 5u);
    EXPECT_EQ(krot[0], 1);                                          // failed
    EXPECT_GT(krot[3], 573);                                        // the bus overheated
    EXPECT_NE(text.find("Date MJD 61102.0000"), std::string::npos); // the whole scripted pass
    fs::remove_all(dir);
}

TEST(BundledScenarios, ListShowsEveryScenarioWithItsDescription)
{
    const Result r = RunSim({"list", "--root", kRoot.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto &b : run::BundledScenarios(kRoot)) {
        EXPECT_NE(r.out.find(b.name + "  (script "), std::string::npos) << b.name;
        EXPECT_NE(r.out.find(b.description.substr(0, b.description.find('\n'))), std::string::npos) << b.name;
    }
    EXPECT_EQ(run::BundledScenarios(kRoot).size(), 4u);
}

TEST(BundledScenarios, OnlyBundledScenariosBringTheirScript)
{
    const fs::path dir = fs::temp_directory_path() / ("mission-script-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Bundled: the early design's script flies an hour.
    Result r = RunSim({"run", "Vantor/EarlyDesign", "--quiet", "--save", (dir / "a.scn").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    {
        Simulation a(kRoot);
        a.LoadScenario(dir / "a.scn");
        EXPECT_NEAR(a.Mjd(), 61050.0 + 3600.0 / 86400, 0.5 / 86400); // to within a step
    }
    // A copy elsewhere, with its script beside it, is flown without it: no commands, no frames.
    fs::copy_file(kRoot / "Scenarios/Vantor/EarlyDesign.scn", dir / "EarlyDesign.scn");
    fs::copy_file(kRoot / "Scenarios/Vantor/EarlyDesign.script", dir / "EarlyDesign.script");
    // Nothing to fly then: refused, nothing written.
    r = RunSim({"run", (dir / "EarlyDesign.scn").string(), "--quiet", "--save", (dir / "b.scn").string()});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("vantor-sim: nothing to fly"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "b.scn"));
    fs::remove_all(dir);
}

TEST(BundledScenarios, ReportOfANamedScenarioOnlyWithOut)
{
    const fs::path dir = fs::temp_directory_path() / ("mission-named-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const Result r = RunSim({"run", "Vantor/Overheat", "--hud-size", "320x240", "--out", dir.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("failure: bus overheated"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAILED"), std::string::npos);
    const std::vector<EventRow> rows = Events(dir);
    const EventRow *failure = Find(rows, "Overheat", "failure: bus overheated");
    ASSERT_NE(failure, nullptr);
    EXPECT_GT(failure->value, 573);
    bool hud = false;
    for (const auto &e : fs::directory_iterator(dir / "Overheat" / "hud"))
        if (e.path().filename().string().find("failure") != std::string::npos) {
            hud = true;
            // The page keeps its size; the caption band grows the image.
            EXPECT_EQ(PngSize(e.path()), std::make_pair(320u, 240u + 24u));
        }
    EXPECT_TRUE(hud);
    fs::remove_all(dir);
}

TEST(BundledScenarios, MissingGnuplotIsAClearErrorBeforeAnythingIsFlown)
{
    const fs::path dir = fs::temp_directory_path() / ("mission-nognuplot-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const fs::path empty = dir.string() + "-path";
    fs::create_directories(empty);
    const Result r = RunSim({"run", "--quiet", "--out", dir.string()}, empty.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("gnuplot"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("gnuplot-nox"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir));
    fs::remove_all(empty);
}

TEST(BundledScenarios, DefaultRunRejectsPerRunControls)
{
    for (const std::vector<std::string> &args : {std::vector<std::string>{"run", "--until", "10"},
                                                 {"run", "--save", "x.scn"},
                                                 {"run", "--do", "1 key G"}}) {
        const Result r = RunSim(args);
        EXPECT_EQ(r.status, 2) << args[1];
        EXPECT_NE(r.err.find("needs a scenario"), std::string::npos) << r.err;
    }
}

TEST(BundledScenarios, ReportOfABadScenarioWritesNothing)
{
    const fs::path dir = fs::temp_directory_path() / ("mission-bad-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string text = ReadFile(kRoot / "Scenarios" / "Vantor" / "Perihelion.scn");
    const size_t rpos = text.find("RPOS ");
    ASSERT_NE(rpos, std::string::npos);
    text.replace(rpos, text.find('\n', rpos) - rpos, "RPOS nan 0 0");
    const fs::path bad = dir / "bad.scn";
    std::ofstream(bad, std::ios::binary) << text;
    const fs::path report = dir / "report";

    const Result r = RunSim({"run", bad.string(), "--quiet", "--until", "10", "--out", report.string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("bad.scn:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"nan 0 0\""), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(report));

    // A report folder that is a file is refused before anything is flown.
    const fs::path file = dir / "file";
    std::ofstream(file) << "x";
    const Result f = RunSim({"run", "Vantor/Perihelion", "--quiet", "--out", file.string()});
    EXPECT_EQ(f.status, 2);
    EXPECT_NE(f.err.find("--out: \"" + file.string() + "\" is not a directory"), std::string::npos) << f.err;
    fs::remove_all(dir);
}
