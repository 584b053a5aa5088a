// The bundled connected mission flown frame by frame through the runner: the Venus flyby
// in its altitude band, the first perihelion close enough, and the probe healthy and
// pointed at the Sun from its first alignment to the end.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "probe/core/thermal.h"
#include "run/run.h"
#include "sim/simulation.h"
#include "sim/units.h"
#include "tests/common/module_lines.h"

namespace cli = vantor::cli;
namespace run = vantor::run;
using vantor::sim::kAu;
using vantor::sim::kDegree;
using vantor::sim::Simulation;

namespace {

constexpr double kGmVenus = 3.24858592e14, kRVenus = 6.0518e6;

TEST(ConnectedMission, FlybyAndPerihelionHoldWithTheProbeHealthyAndSunPointed)
{
    run::RunOptions o;
    o.root = VANTOR_TEST_ROOT;
    o.scenario = "Vantor/Mission";
    o.quiet = true;
    const run::RunPlan plan = run::Prepare(o);
    Simulation sim(plan.root);
    sim.LoadScenario(plan.scenario);
    OBJHANDLE venus = oapiGetGbodyByName(const_cast<char *>("Venus"));
    OBJHANDLE earth = oapiGetGbodyByName(const_cast<char *>("Earth"));
    OBJHANDLE sun = oapiGetGbodyByName(const_cast<char *>("Sun"));
    double flyby_periapsis = INFINITY, flyby_dist = INFINITY, perihelion = INFINITY, worst_pointing = 0;
    double min_earth_line = M_PI, max_warp_inside = 0, worst_step_ratio = 0;
    bool aligned = false, healthy = true, met_venus = false, ever_sun_ref = false;
    std::int64_t frames = 0;
    run::RunHooks hooks;
    hooks.after_frame = [&](Simulation &s) {
        ++frames;
        VESSEL *v = s.Vessel("VantorCraft");
        if (v == nullptr) return;
        VECTOR3 pos{}, vel{}, vp{}, vv{}, ep{}, sp{}, sv{};
        v->GetGlobalPos(pos);
        v->GetGlobalVel(vel);
        oapiGetGlobalPos(venus, &vp);
        oapiGetGlobalVel(venus, &vv);
        oapiGetGlobalPos(earth, &ep);
        // About the Sun: the global frame's origin is the barycentre.
        oapiGetGlobalPos(sun, &sp);
        oapiGetGlobalVel(sun, &sv);
        pos -= sp, vel -= sv, vp -= sp, vv -= sv, ep -= sp;
        const auto krot = vantor_test::ModuleRecord<vantor::probe::ModeLine>(s, "VantorCraft", "KROT");
        const double tps_k = krot.tps_temp;
        healthy = healthy && krot.failure_status == vantor::probe::kHealthy;
        // The step stays under a tenth of the heat shield's time constant C / (4 k T^3).
        const vantor::probe::ThermalParams &th = vantor::probe::kProbeThermal;
        const double tau = th.tps_heat_capacity / (4 * -th.tps_radiation * tps_k * tps_k * tps_k);
        worst_step_ratio = std::max(worst_step_ratio, s.FrameLength() * s.TimeAcceleration() / tau);
        // The heat shield (+z) on the Sun target once the first alignment is reached.
        const VECTOR3 target = VECTOR3{1, 1, 1} * 7e7 - pos;
        VECTOR3 z{};
        v->GlobalRot(_V(0, 0, 1), z);
        const double off = std::acos(std::min(1.0, dotp(z, target) / length(target)));
        if (off < 0.2 * kDegree) aligned = true;
        if (aligned) {
            worst_pointing = std::max(worst_pointing, off);
            EXPECT_EQ(krot.sunpoint_active, 1) << s.SimTime();
        }
        // Near the Earth, well away from the line through the probe, the Earth and the target.
        if (s.SimTime() < 86400) {
            const VECTOR3 to_e = ep - pos;
            const double a = std::acos(dotp(to_e, target) / (length(to_e) * length(target)));
            min_earth_line = std::min(min_earth_line, std::min(a, M_PI - a));
        }
        // Closest approach to Venus from the osculating hyperbola of the nearest frame.
        const VECTOR3 r = pos - vp, w = vel - vv;
        const double d = length(r);
        if (s.Sample("VantorCraft").ref == "Venus" && d < flyby_dist) {
            met_venus = true;
            flyby_dist = d;
            const VECTOR3 h = crossp(r, w);
            const double p = dotp(h, h) / kGmVenus, a = 1 / (2 / d - dotp(w, w) / kGmVenus);
            const double e = std::sqrt(1 - p / a);
            flyby_periapsis = a * (1 - e);
        }
        if (met_venus && s.Sample("VantorCraft").ref == "Sun") ever_sun_ref = true;
        if (met_venus) perihelion = std::min(perihelion, length(pos));
        if (length(pos) < 0.3 * kAu) max_warp_inside = std::max(max_warp_inside, s.TimeAcceleration());
        EXPECT_LT(s.TimeAcceleration(), 10001) << s.SimTime();
    };
    run::Execute(sim, plan, hooks);
    ASSERT_TRUE(met_venus);
    EXPECT_TRUE(ever_sun_ref); // back about the Sun after the flyby
    const double alt = flyby_periapsis - kRVenus;
    EXPECT_GT(alt, 300e3);
    EXPECT_LT(alt, 2000e3);
    EXPECT_LE(perihelion, 0.17 * kAu);
    EXPECT_GT(perihelion, 0.10 * kAu);
    EXPECT_TRUE(healthy);
    EXPECT_TRUE(aligned);
    EXPECT_LT(worst_pointing, 0.2 * kDegree);
    EXPECT_GT(min_earth_line, 30 * kDegree);
    EXPECT_LE(max_warp_inside, 999);
    EXPECT_LT(worst_step_ratio, 0.1);
    EXPECT_LT(frames, 400000);
}

} // namespace
