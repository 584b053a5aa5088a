// The early design flown in the simulator: its make-up, deployables, keys and lines.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/early/early_test_util.h"

namespace {

using early_test::EarlyBlock;
using early_test::EarlyScenario;
using early_test::kAu;
using early_test::kFrame;
using early_test::ModuleValue;
using early_test::Read;
using vantor::sim::Simulation;

// Returns an owning pointer so that a test can reset() it and free the one permitted simulation
// before it builds another.
std::unique_ptr<Simulation> Load(const EarlyBlock &b)
{
    return vantor_test::LoadSim(EarlyScenario(b));
}

// Where a thruster sits and which way it pushes the vessel, in vessel coordinates with +z forward.
struct ThrusterPlace {
    VECTOR3 pos, dir;
};

// The checks are non-fatal, so one bad component does not hide the other two. With tol left at 0
// the match must be exact.
void ExpectVector(const VECTOR3 &got, const VECTOR3 &want, double tol = 0.0)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(EarlyDefinition, FreshVesselMassTankAndThrusters)
{
    auto sim = Load({});
    VESSEL *v = sim->Vessel("Early");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v->GetClassName()), "VantorEarly/vantor_early");
    // 612 kg empty plus 60 kg of propellant, compared with a small tolerance because it is a
    // computed sum.
    EXPECT_NEAR(v->GetMass(), 672.0, 1e-9);
    EXPECT_EQ(v->GetEmptyMass(), 612.0);
    EXPECT_EQ(v->GetPropellantMass(v->GetPropellantHandleByIndex(0)), 60.0);
    EXPECT_EQ(v->GetSize(), 6.0);
    EXPECT_EQ(sim->MeshVisibility("Early", 0), 1);

    const auto thrusters = sim->Thrusters("Early");
    // Stops the test here if the count is wrong, since the later loops index the list without
    // checking its size. The creation order matters too: groups, flames and the stream are checked
    // by index into it.
    ASSERT_EQ(thrusters.size(), 13u); // twelve attitude thrusters, then the dump thruster
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(thrusters[i].max_thrust, 25.0) << i;
        EXPECT_EQ(thrusters[i].isp, 2150.0) << i;
        EXPECT_EQ(thrusters[i].tank, 0) << i;
    }
    // At full level this thruster uses 1000 / 100 = 10 kg/s, against 25 / 2150, about 0.012 kg/s,
    // for an attitude thruster.
    EXPECT_EQ(thrusters[12].max_thrust, 1000.0);
    EXPECT_EQ(thrusters[12].isp, 100.0);
    EXPECT_EQ(thrusters[12].tank, 0);

    // Places and thrust directions, th_rcs 0 to 11 and the dump thruster.
    const ThrusterPlace places[13] = {
        {{0.265, -0.561, -1.347}, {0.7071, 0.7071, 0}},
        {{-0.265, -0.561, -1.347}, {-0.7071, 0.7071, 0}},
        {{0.265, 0.561, -1.347}, {0.7071, -0.7071, 0}},
        {{-0.265, 0.561, -1.347}, {-0.7071, -0.7071, 0}},
        {{0.352, -0.509, -1.347}, {-0.966, -0.259, 0}},
        {{-0.352, -0.509, -1.347}, {0.966, -0.259, 0}},
        {{0.352, 0.509, -1.347}, {-0.966, 0.259, 0}},
        {{-0.352, 0.509, -1.347}, {0.966, 0.259, 0}},
        {{0, -0.557, -1.429}, {0, 0, 1}},
        {{0, 0.557, -1.429}, {0, 0, 1}},
        {{-0.557, 0, -1.429}, {0, 0, 1}},
        {{0.557, 0, -1.429}, {0, 0, 1}},
        {{0.557, 0.3, -0.429}, {0.577, 0.577, 0.577}},
    };
    for (int i = 0; i < 13; ++i) {
        SCOPED_TRACE(i);
        // Positions must match exactly; directions cannot. The last row, 0.577 three times, has
        // length 0.9994, so each component becomes about 0.57735 after division.
        ExpectVector(thrusters[i].pos, places[i].pos);
        // The host keeps thrust directions as unit vectors.
        ExpectVector(thrusters[i].dir, places[i].dir / length(places[i].dir), 1e-12);
    }
    VECTOR3 pmi{};
    v->GetPMI(pmi);
    ExpectVector(pmi, {5.9, 5.9, 0.66});

    struct GroupCase {
        THGROUP_TYPE group;
        std::vector<int> members;
    };
    // The pitch and yaw pairs cancel their sideways parts and add up along one axis: 2 and 3 push
    // in -x and +x but both in -y. The bank pairs are diagonal and cancel completely, leaving
    // torque alone. Forward and main share the same four aft thrusters.
    const GroupCase cases[] = {
        {THGROUP_ATT_PITCHUP, {2, 3}},
        {THGROUP_ATT_PITCHDOWN, {0, 1}},
        {THGROUP_ATT_YAWRIGHT, {4, 6}},
        {THGROUP_ATT_YAWLEFT, {5, 7}},
        {THGROUP_ATT_BANKRIGHT, {1, 2}},
        {THGROUP_ATT_BANKLEFT, {0, 3}},
        {THGROUP_ATT_FORWARD, {8, 9, 10, 11}},
        {THGROUP_MAIN, {8, 9, 10, 11}},
        {THGROUP_RETRO, {}},
        {THGROUP_ATT_BACK, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sim->GroupMembers("Early", c.group), c.members) << "group " << c.group;

    const auto flames = sim->Exhausts("Early");
    // Twelve flames for thirteen thrusters: the dump thruster has no flame, only the stream
    // checked at the end.
    ASSERT_EQ(flames.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(flames[i].thruster, i);
        EXPECT_EQ(flames[i].texture, "exhaust_atrcs");
        EXPECT_EQ(flames[i].length, 0.5);
        EXPECT_EQ(flames[i].width, 0.05);
    }
    const auto streams = sim->Streams("Early");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].thruster, 12);
}

TEST(EarlyDefinition, MainAndForwardFireTheFourAftThrusters)
{
    for (THGROUP_TYPE group : {THGROUP_MAIN, THGROUP_ATT_FORWARD}) {
        SCOPED_TRACE(group);
        // Loaded inside the loop, so each group starts from zero levels and a full tank.
        auto sim = Load({});
        sim->SetThrusterGroupLevel(group, 1.0);
        sim->Step();
        const auto thrusters = sim->Thrusters("Early");
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(thrusters[i].level, (i >= 8 && i <= 11) ? 1.0 : 0.0) << i;
        // The full vessel weighs 672 kg, so a lower mass after one step shows that the burn draws
        // propellant.
        EXPECT_LT(sim->Vessel("Early")->GetMass(), 672.0);
    }
}

TEST(EarlyDefinition, AirfoilsUseTheModulesOwnDragOnlyFunctions)
{
    auto sim = Load({});
    const auto foils = sim->Airfoils("Early");
    ASSERT_EQ(foils.size(), 2u);
    EXPECT_EQ(foils[0].align, LIFT_VERTICAL);
    EXPECT_EQ(foils[1].align, LIFT_HORIZONTAL);
    for (const auto &f : foils) {
        EXPECT_EQ(f.ref.z, 1.0);
        EXPECT_EQ(f.chord, 1.0);
        EXPECT_EQ(f.area, 2.0);
        EXPECT_EQ(f.aspect, 1.0);
        // No context is registered, which is why the direct calls below can pass nullptr for it.
        EXPECT_EQ(f.context, nullptr);
    }
    EXPECT_NE(foils[0].func, foils[1].func);
    // Computed once at Mach 0, the same Mach number that the calls below pass, so it applies to
    // both airfoils at each angle.
    const double wave = oapiGetWaveDrag(0.0, 0.75, 1.0, 1.1, 0.04);
    for (double aoa : {-M_PI, -M_PI / 2, 0.0, 0.3, M_PI / 2, M_PI}) {
        // The starting values differ from the expected ones, so a first call that left them
        // untouched would fail.
        double cl = 1, cm = 1, cd = 0;
        foils[0].func(sim->Vessel("Early"), aoa, 0.0, 1e6, nullptr, &cl, &cm, &cd);
        EXPECT_EQ(cl, 0.0);
        EXPECT_EQ(cm, 0.0);
        // cd = 0.03 + 0.4 sin^2(a) + induced(0) + wave
        EXPECT_NEAR(cd, 0.03 + 0.4 * std::sin(aoa) * std::sin(aoa) + oapiGetInducedDrag(0.0, 1.5, 0.7) + wave,
                    1e-12);
        foils[1].func(sim->Vessel("Early"), aoa, 0.0, 1e6, nullptr, &cl, &cm, &cd);
        EXPECT_EQ(cl, 0.0);
        EXPECT_EQ(cm, 0.0);
        // The horizontal airfoil ignores the angle of attack: its base drag stays at 0.03 even
        // broadside to the flow.
        EXPECT_NEAR(cd, 0.03 + oapiGetInducedDrag(0.0, 1.5, 0.7) + wave, 1e-12);
    }
}

// Distance from the Sun's centre at which its apparent radius is a_deg [m]. The radius is
// asked of a world of its own, since one simulation exists at a time.
double DistanceFor(double a_deg)
{
    // Runs on the first call only, and its world is gone when the lambda returns. The first call
    // must therefore come before the caller creates its own simulation.
    static const double radius_m = [] {
        Simulation world(VANTOR_TEST_ROOT);
        world.LoadScenarioText(EarlyScenario({}));
        return early_test::SunRadius();
    }();
    // At 14 degrees the tangent is 0.2493, giving about 4 Sun radii; at 0.2666 degrees it is
    // 0.00465, giving about 215.
    return radius_m / std::tan(a_deg * M_PI / 180.0);
}

// An apparent Sun radius and the travel fractions, 0 to 1, at which the three arms should settle
// for it.
struct TargetCase {
    double a_deg;
    double hga, fpi, efant;
};

TEST(EarlyDeployables, GAndKBringTheArmsToTheirTargets)
{
    const TargetCase cases[] = {{0.2666, 0.981, 0.9905, 0.6671}, {14.0, 0.0, 0.5, 1.0}};
    for (const TargetCase &c : cases) {
        SCOPED_TRACE(c.a_deg);
        EarlyBlock b;
        // Must be filled in before Load, as DistanceFor may need a world of its own. With the
        // other components zero, the vector's length is the distance.
        b.rpos = {DistanceFor(c.a_deg), 0.0, 0.0};
        auto sim = Load(b);
        EXPECT_EQ(sim->PressKey(OAPI_KEY_G), 1);
        EXPECT_EQ(sim->PressKey(OAPI_KEY_K), 1);
        // The boom needs about 10 s: status 1 is still expected at 9.9 s and status 2 at 10.2 s.
        // The arms are read after 2 s more, when they should be at their targets.
        sim->StepFor(9.9);
        EXPECT_EQ(Read(*sim).ants.at(2), 1) << "the boom is still extending";
        sim->StepFor(0.3);
        auto lines = Read(*sim);
        EXPECT_EQ(lines.ants.at(2), 2);
        EXPECT_EQ(lines.ants.at(3), 1.0);
        sim->StepFor(2.0);
        lines = Read(*sim);
        // Even indices of a line hold statuses and odd ones travel fractions. Status 1 means
        // tracking for these arms but extending for the boom.
        EXPECT_EQ(lines.ants.at(0), 1);
        EXPECT_NEAR(lines.ants.at(1), c.hga, 1e-4);
        EXPECT_EQ(lines.fpma.at(0), 1);
        EXPECT_NEAR(lines.fpma.at(1), c.fpi, 1e-4);
        EXPECT_EQ(lines.fpma.at(2), 1);
        EXPECT_NEAR(lines.fpma.at(3), c.efant, 1e-4);
    }
}

// The three timings have to run in this order, since each one advances the simulation through its
// state and leaves it at the start of the next. Two frames of tolerance allow for changes that are
// only seen at step boundaries.
TEST(EarlyDeployables, PeriscopeRaisesDwellsAndLowers)
{
    auto sim = Load({});
    EXPECT_EQ(sim->PressKey(OAPI_KEY_V), 1);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(*sim, 1), 10.0, 2 * kFrame);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(*sim, 2), 10.0, 2 * kFrame);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(*sim, 3), 10.0, 2 * kFrame);
    EXPECT_EQ(ModuleValue(*sim, "ANTS"), "0 0.0000 0 0.0000 0 0.0000");
}

// The dwell timer survives a lowering ordered by key: 4 s spent on the first rise leaves 10 - 4 =
// 6 s for the second.
TEST(EarlyDeployables, EarlyLoweringKeepsTheDwellAlreadySpent)
{
    auto sim = Load({});
    sim->PressKey(OAPI_KEY_V);
    early_test::TimeInPeriscopeState(*sim, 1);
    sim->StepFor(4.0);
    ASSERT_EQ(early_test::PeriscopeStatus(*sim), 2);
    // While the periscope is up, the same key lowers it at once, with no step needed before the
    // status changes.
    sim->PressKey(OAPI_KEY_V);
    EXPECT_EQ(early_test::PeriscopeStatus(*sim), 3);
    early_test::TimeInPeriscopeState(*sim, 3);
    sim->PressKey(OAPI_KEY_V);
    early_test::TimeInPeriscopeState(*sim, 1);
    EXPECT_NEAR(early_test::TimeInPeriscopeState(*sim, 2), 6.0, 2 * kFrame);
}

TEST(EarlyDeployables, RaisedPeriscopeReloadedStaysUpTheFullDwell)
{
    auto sim = Load({});
    sim->PressKey(OAPI_KEY_V);
    early_test::TimeInPeriscopeState(*sim, 1);
    sim->StepFor(7.0); // 7 s of the dwell spent; the timer is not saved
    const std::string saved = sim->SaveScenarioText();
    sim.reset(); // one simulation at a time

    Simulation again(VANTOR_TEST_ROOT);
    again.LoadScenarioText(saved);
    // This world is not made through Load, and the tolerance of two frames below only makes sense
    // if it steps by kFrame.
    again.SetFrameLength(kFrame);
    ASSERT_EQ(early_test::PeriscopeStatus(again), 2);
    // If the spent time had been saved, only 3 s would remain here.
    EXPECT_NEAR(early_test::TimeInPeriscopeState(again, 2), 10.0, 2 * kFrame);
}

TEST(EarlyScenario, FreshLinesAndOnlyFourAnimationsSetOnLoading)
{
    auto fresh = Load({});
    EXPECT_EQ(ModuleValue(*fresh, "ANTS"), "0 0.0000 0 0.0000 0 0.0000");
    EXPECT_EQ(ModuleValue(*fresh, "FPMA"), "0 0.0000 0 0.0000");
    EXPECT_EQ(ModuleValue(*fresh, "KRTP"), "0 0 0 293.0000 293.0000");
    const auto keys = fresh->ModuleLines("Early");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].first, "ANTS");
    EXPECT_EQ(keys[1].first, "FPMA");
    EXPECT_EQ(keys[2].first, "KRTP");
    // Frees the first world before the second is loaded.
    fresh.reset();

    EarlyBlock b;
    // The lower-case key shows that matching ignores case. With the statuses at 0 nothing is
    // moving, so the fractions stay as loaded and each animation can be traced to its field.
    b.extra = "  ants 0 0.3000 0 0.4000 0 0.5000\n  FPMA 0 0.6000 0 0.7000\n";
    auto sim = Load(b);
    VESSEL *v = sim->Vessel("Early");
    // Animation ids in definition order: HGA, boom, FPI, antennas, periscope.
    EXPECT_DOUBLE_EQ(v->GetAnimation(0), 0.3);
    EXPECT_DOUBLE_EQ(v->GetAnimation(1), 0.4);
    EXPECT_DOUBLE_EQ(v->GetAnimation(2), 0.6);
    EXPECT_DOUBLE_EQ(v->GetAnimation(3), 0.7);
    EXPECT_EQ(v->GetAnimation(4), 0.0); // a stowed periscope is never shown
    sim->Step();
    EXPECT_EQ(v->GetAnimation(4), 0.0);
    // The periscope's 0.5 is kept and saved again although its animation stays at 0.
    EXPECT_EQ(ModuleValue(*sim, "ANTS"), "0 0.3000 0 0.4000 0 0.5000");
}

TEST(EarlyScenario, UnreadableAndNonFiniteFieldsKeepTheirValues)
{
    // One line as typed in a scenario, then the key and text the module should give back for it.
    struct Case {
        std::string line;
        std::string key, expected;
    };
    // Reading stops at the first missing or non-finite field, and the rest keep their defaults:
    // after "nan" the valid 1 and 0.25 are dropped too, and after "inf" so is 300. Temperatures
    // are limited to 0 to 1000000. "ANTS2 0.25" matches on its first four letters, so the 2 is
    // read as the status.
    const Case cases[] = {
        {"ANTS 1 0.5 2", "ANTS", "1 0.5000 2 0.0000 0 0.0000"},
        {"FPMA 1 nan 1 0.25", "FPMA", "1 0.0000 0 0.0000"},
        {"KRTP 0 0 0 inf 300", "KRTP", "0 0 0 293.0000 293.0000"},
        {"KRTP 0 0 0 -50 2e7", "KRTP", "0 0 0 0.0000 1000000.0000"},
        {"ANTS2 0.25", "ANTS", "2 0.2500 0 0.0000 0 0.0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EarlyBlock b;
        b.extra = "  " + c.line + "\n";
        auto sim = Load(b);
        EXPECT_EQ(ModuleValue(*sim, c.key), c.expected);
    }
}

TEST(EarlyScenario, SaveLoadSaveIsIdenticalMidDeployment)
{
    auto sim = Load({});
    sim->PressKey(OAPI_KEY_G);
    sim->PressKey(OAPI_KEY_K);
    sim->PressKey(OAPI_KEY_V);
    sim->PressKey(OAPI_KEY_B);
    // Less than the 10 s the boom and periscope take, so the save catches them partly moved.
    sim->StepFor(4.3);
    const auto lines = sim->ModuleLines("Early");
    const std::string first = sim->SaveScenarioText();
    sim.reset();

    // The module's lines come back exactly; the whole text is stable from the first reload
    // on (the host's own lines may print a tiny negative value as "-0.000" the first time).
    std::string second;
    {
        // The block ends this world before the third one is created.
        Simulation again(VANTOR_TEST_ROOT);
        again.LoadScenarioText(first);
        EXPECT_EQ(again.ModuleLines("Early"), lines);
        second = again.SaveScenarioText();
    }
    Simulation third(VANTOR_TEST_ROOT);
    third.LoadScenarioText(second);
    EXPECT_EQ(third.SaveScenarioText(), second);
}

} // namespace

namespace {

using early_test::EarlyBlock;

// Angle [deg] by which the point p has turned from p0 about the axis through ref.
double TurnedDeg(VECTOR3 p0, VECTOR3 p, VECTOR3 ref, VECTOR3 axis)
{
    // The axis must have unit length for the projections below to be right. After them a and b lie
    // in the plane of rotation, and their lengths scale both arguments of atan2 alike, so they
    // need no normalising. A quarter turn from x to y about z gives atan2(1, 0), or 90. The result
    // is signed and lies within -180 to 180.
    axis = axis / length(axis);
    VECTOR3 a = p0 - ref, b = p - ref;
    a = a - axis * dotp(a, axis);
    b = b - axis * dotp(b, axis);
    return std::atan2(dotp(crossp(a, b), axis), dotp(a, b)) * 180.0 / M_PI;
}

TEST(EarlyAnimations, FullyOutBoomStandsAftAndAntennasTurn165Degrees)
{
    std::vector<VECTOR3> boom0, ant0;
    {
        // The stowed shape is taken from a fresh vessel. The vertices are copied into the outer
        // vectors, and the block frees this world before the deployed one is built.
        Simulation sim(VANTOR_TEST_ROOT);
        sim.LoadScenarioText(early_test::EarlyScenario({}));
        boom0 = sim.AnimatedVertices("Early", 0, 7);
        ant0 = sim.AnimatedVertices("Early", 0, 22);
    }
    EarlyBlock b;
    // Full travel is set through the scenario, so the deployed shape can be read without stepping.
    b.extra = "  ANTS 0 1.0 0 1.0 0 0.0\n  FPMA 0 1.0 0 1.0\n";
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(early_test::EarlyScenario(b));
    const auto boom1 = sim.AnimatedVertices("Early", 0, 7);
    const auto ant1 = sim.AnimatedVertices("Early", 0, 22);
    ASSERT_FALSE(boom0.empty());
    ASSERT_EQ(boom1.size(), boom0.size());
    for (std::size_t i = 0; i < boom0.size(); ++i) {
        EXPECT_NEAR(boom1[i].x - boom0[i].x, 0.0, 1e-9);
        // Each vertex must shift by the same 2.4 m towards -z, so the boom slides aft and does not
        // swing.
        EXPECT_NEAR(boom1[i].z - boom0[i].z, -2.4, 1e-9);
    }
    ASSERT_FALSE(ant0.empty());
    ASSERT_EQ(ant1.size(), ant0.size());
    const VECTOR3 ref{0.681, 0.023, -1.287}, axis{-0.259, 0.966, 0};
    for (std::size_t i = 0; i < ant0.size(); ++i) {
        VECTOR3 off = ant0[i] - ref;
        // The distance from the hinge line, found by removing the part of the offset along the
        // axis. Within 1 mm of it a vertex hardly moves, and rounding would decide the measured
        // angle.
        if (length(off - axis / length(axis) * dotp(off, axis / length(axis))) < 1e-3)
            continue; // on the hinge
        // The sense of turning is the host frame's (left-handed); the opening is 165 degrees.
        EXPECT_NEAR(std::fabs(TurnedDeg(ant0[i], ant1[i], ref, axis)), 165.0, 1e-3);
    }
}

} // namespace
