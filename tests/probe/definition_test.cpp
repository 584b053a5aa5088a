// The probe's definition, airfoils and animations, as the host records them.
#include <gtest/gtest.h>

#include <cmath>

#include "probe/core/airfoils.h"
#include "tests/probe/probe_test_util.h"

using namespace vantor::probe;
using probe_test::kDeg;
using vantor::sim::Simulation;
using vantor_test::Rotate;

namespace {

std::unique_ptr<Simulation> FreshProbe()
{
    auto sim = probe_test::MakeSim();
    sim->LoadScenarioText(probe_test::Scenario(probe_test::ProbeBlock{}));
    return sim;
}

TEST(Definition, MassPropellantAndThrusters)
{
    auto sim = FreshProbe();
    const auto sample = sim->Sample("Probe");
    EXPECT_DOUBLE_EQ(sample.mass, 610.0);
    EXPECT_DOUBLE_EQ(sample.propellant, 53.0);

    const auto th = sim->Thrusters("Probe");
    ASSERT_EQ(th.size(), 9u);
    const VECTOR3 rcs_pos[8] = {{0.65, 0.65, -0.582},   {-0.65, 0.65, -0.582},  {0.65, -0.65, -0.582},
                                {-0.65, -0.65, -0.582}, {0.652, -0.629, -1.57}, {-0.652, -0.629, -1.57},
                                {0.652, 0.629, -1.57},  {-0.652, 0.629, -1.57}};
    const VECTOR3 rcs_dir[8] = {{0, -1, 0}, {0, -1, 0}, {0, 1, 0}, {0, 1, 0},
                                {0, 0, 1},  {0, 0, 1},  {0, 0, 1}, {0, 0, 1}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(th[i].creation_index, i);
        EXPECT_EQ(th[i].max_thrust, 25.0);
        EXPECT_EQ(th[i].isp, 2150.0);
        EXPECT_EQ(th[i].tank, 0);
        EXPECT_EQ(th[i].pos.x, rcs_pos[i].x);
        EXPECT_EQ(th[i].pos.y, rcs_pos[i].y);
        EXPECT_EQ(th[i].pos.z, rcs_pos[i].z);
        EXPECT_EQ(th[i].dir.y, rcs_dir[i].y);
        EXPECT_EQ(th[i].dir.z, rcs_dir[i].z);
    }
    EXPECT_EQ(th[8].max_thrust, 1000.0);
    EXPECT_EQ(th[8].isp, 100.0);
    EXPECT_EQ(th[8].tank, 0);
    EXPECT_EQ(th[8].pos.x, 0.557);
    EXPECT_NEAR(th[8].dir.x, std::sqrt(1.0 / 3), 1e-12); // (0.577, 0.577, 0.577) as a unit vector
    EXPECT_EQ(th[8].dir.x, th[8].dir.y);
    EXPECT_EQ(th[8].dir.x, th[8].dir.z);
}

TEST(Definition, ThrusterGroups)
{
    auto sim = FreshProbe();
    struct Case {
        THGROUP_TYPE group;
        std::vector<int> members;
    };
    const Case cases[] = {
        {THGROUP_ATT_PITCHUP, {0, 1}},
        {THGROUP_ATT_PITCHDOWN, {2, 3}},
        {THGROUP_ATT_YAWRIGHT, {5, 7}},
        {THGROUP_ATT_YAWLEFT, {4, 6}},
        {THGROUP_ATT_BANKRIGHT, {0, 3}},
        {THGROUP_ATT_BANKLEFT, {1, 2}},
        {THGROUP_ATT_FORWARD, {4, 5, 6, 7}},
        {THGROUP_MAIN, {4, 5, 6, 7}},
        {THGROUP_RETRO, {}},
        {THGROUP_HOVER, {}},
        {THGROUP_ATT_BACK, {}},
        {THGROUP_ATT_UP, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sim->GroupMembers("Probe", c.group), c.members) << c.group;
}

TEST(Definition, MainAndForwardFireTheSameFourThrusters)
{
    for (THGROUP_TYPE group : {THGROUP_MAIN, THGROUP_ATT_FORWARD}) {
        auto sim = FreshProbe();
        sim->SetThrusterGroupLevel(group, 1.0);
        sim->Step();
        const auto th = sim->Thrusters("Probe");
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(th[i].level, i >= 4 && i <= 7 ? 1.0 : 0.0) << group << " thruster " << i;
        // 100 N along +z for 0.02 s from rest.
        EXPECT_GT(sim->Sample("Probe").propellant, 53.0 - 1e-3);
        EXPECT_LT(sim->Sample("Probe").propellant, 53.0);
    }
}

TEST(Definition, ExhaustsStreamAirfoilsAndMesh)
{
    auto sim = FreshProbe();
    const auto ex = sim->Exhausts("Probe");
    ASSERT_EQ(ex.size(), 8u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ex[i].thruster, i);
        EXPECT_EQ(ex[i].length, 0.5);
        EXPECT_EQ(ex[i].width, 0.05);
        EXPECT_EQ(ex[i].texture, "exhaust_atrcs");
    }
    const auto streams = sim->Streams("Probe");
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0].thruster, 8);
    const PARTICLESTREAMSPEC &s = streams[0].spec;
    EXPECT_EQ(s.flags, 0u);
    EXPECT_EQ(s.srcsize, 2.0);
    EXPECT_EQ(s.srcrate, 5.0);
    EXPECT_EQ(s.v0, 10.0);
    EXPECT_EQ(s.srcspread, 0.7);
    EXPECT_EQ(s.lifetime, 15.0);
    EXPECT_EQ(s.growthrate, 20.0);
    EXPECT_EQ(s.atmslowdown, 1.0);
    EXPECT_EQ(s.ltype, PARTICLESTREAMSPEC::EMISSIVE);
    EXPECT_EQ(s.levelmap, PARTICLESTREAMSPEC::LVL_PSQRT);
    EXPECT_EQ(s.lmin, 0.0);
    EXPECT_EQ(s.lmax, 8.0);
    EXPECT_EQ(s.atmsmap, PARTICLESTREAMSPEC::ATM_FLAT);
    EXPECT_EQ(s.amin, 1.0);
    EXPECT_EQ(s.amax, 1.0);
    EXPECT_EQ(s.tex, nullptr);

    const auto af = sim->Airfoils("Probe");
    ASSERT_EQ(af.size(), 2u);
    EXPECT_EQ(af[0].align, LIFT_VERTICAL);
    EXPECT_EQ(af[1].align, LIFT_HORIZONTAL);
    for (const auto &a : af) {
        EXPECT_EQ(a.ref.z, 1.0);
        EXPECT_EQ(a.context, nullptr);
        EXPECT_EQ(a.chord, 1.0);
        EXPECT_EQ(a.area, 2.0);
        EXPECT_EQ(a.aspect, 1.0);
    }

    EXPECT_EQ(sim->MeshVisibility("Probe", 0), 1);
    const VECTOR3 ofs = sim->MeshOffset("Probe", 0);
    EXPECT_EQ(ofs.x, 0.0);
    EXPECT_EQ(ofs.y, 0.0);
    EXPECT_EQ(ofs.z, 0.0);
    ASSERT_NE(sim->MeshTemplate("Probe", 0), nullptr);
}

// --- Airfoils ----------------------------------------------------------------------------

TEST(Airfoils, SegmentSearch)
{
    LiftCurve vertical{kVerticalLift};
    struct Case {
        double angle_rad;
        int segment;
        double f;
    };
    const Case cases[] = {
        {-180 * kDeg, 0, 0.0}, // exactly -pi
        {-2 * kDeg, 2, 1.0},   // an inner breakpoint ends the segment below
        {10 * kDeg, 3, 1.0},
        {0.0, 3, 2.0 / 12.0},
        {180 * kDeg, 7, 1.0},
        {4.0, 7, (4.0 - 90 * kDeg) / (90 * kDeg)}, // beyond the table: the last segment
    };
    for (const Case &c : cases) {
        const LiftPoint p = InterpolateLift(vertical, c.angle_rad);
        EXPECT_EQ(p.segment, c.segment) << c.angle_rad;
        EXPECT_NEAR(p.f, c.f, 1e-12) << c.angle_rad;
        EXPECT_EQ(p.cl, 0.0) << c.angle_rad;
    }
    LiftCurve horizontal{kHorizontalLift};
    EXPECT_EQ(InterpolateLift(horizontal, -45 * kDeg).segment, 2);
    EXPECT_EQ(InterpolateLift(horizontal, 3.5).segment, 6);
}

TEST(Airfoils, DragOnlyThroughTheModulesFunctions)
{
    // The module's own coefficient functions, as handed to the host.
    auto sim = FreshProbe();
    const auto af = sim->Airfoils("Probe");
    ASSERT_EQ(af.size(), 2u);
    VESSEL *v = sim->Vessel("Probe");
    const double pi = 3.141592653589793;
    for (double a = -pi; a <= pi; a += 0.05) {
        for (double mach : {0.0, 0.8, 1.05, 3.0}) {
            double cl = 1, cm = 1, cd = 0;
            af[0].func(v, a, mach, 1e6, nullptr, &cl, &cm, &cd);
            EXPECT_EQ(cl, 0.0);
            EXPECT_EQ(cm, 0.0);
            const double wave = oapiGetWaveDrag(mach, 0.75, 1.0, 1.1, 0.04);
            EXPECT_NEAR(cd, 0.03 + 0.4 * std::sin(a) * std::sin(a) + wave, 1e-12);
            // To the last bit: the profile term is 0.4 times the square of the sine.
            const double sin2 = std::sin(a) * std::sin(a);
            EXPECT_EQ(cd, 0.03 + 0.4 * sin2 + oapiGetInducedDrag(0.0, 1.5, 0.7) + wave) << a << " " << mach;
            af[1].func(v, a, mach, 1e6, nullptr, &cl, &cm, &cd);
            EXPECT_EQ(cl, 0.0);
            EXPECT_EQ(cm, 0.0);
            EXPECT_NEAR(cd, 0.03 + wave, 1e-12); // no angle term
        }
    }
    double cl, cm, cd;
    for (double a : {pi / 2, -pi / 2}) {
        af[0].func(v, a, 0.0, 1e6, nullptr, &cl, &cm, &cd);
        EXPECT_NEAR(cd, 0.43, 1e-12);
    }
    af[0].func(v, 0.0, 0.0, 1e6, nullptr, &cl, &cm, &cd);
    EXPECT_EQ(cd, 0.03);
}

// --- Animations --------------------------------------------------------------------------

struct Pose {
    double panels = 0, rotate = 0, boom = 0, cover = 0, antennas = 0;
};

std::unique_ptr<Simulation> ProbeAt(const Pose &p)
{
    auto sim = probe_test::MakeSim();
    probe_test::ProbeBlock b;
    char lines[256];
    std::snprintf(lines, sizeof lines, "  SOLP 0 %.4f 0 %.4f 0 %.4f\n  LDMA 0 %.4f 0 %.4f\n", p.panels,
                  p.rotate, p.boom, p.cover, p.antennas);
    b.extra = lines;
    sim->LoadScenarioText(probe_test::Scenario(b));
    return sim;
}

std::vector<VECTOR3> Rest(Simulation &sim, UINT group)
{
    std::vector<VECTOR3> out;
    for (const auto &v : sim.MeshTemplate("Probe", 0)->groups.at(group).vertices)
        out.push_back({v.x, v.y, v.z});
    return out;
}

using Transform = std::function<VECTOR3(const VECTOR3 &)>;

void ExpectPose(Simulation &sim, UINT group, const Transform &f, const char *what)
{
    const auto rest = Rest(sim, group);
    const auto moved = sim.AnimatedVertices("Probe", 0, group);
    ASSERT_EQ(rest.size(), moved.size()) << what;
    ASSERT_FALSE(rest.empty()) << what << ": group " << group << " has no vertices";
    double worst = 0;
    for (std::size_t i = 0; i < rest.size(); ++i)
        worst = std::max(worst, length(moved[i] - f(rest[i])));
    EXPECT_LT(worst, 1e-5) << what << ", group " << group;
}

const VECTOR3 kWing1Pivot{0.746, 0, 0.436}, kWing2Pivot{-0.746, 0, 0.436};
const VECTOR3 kBoomRoot{0.36, 0.608, -1.468}, kBoomSecond{0.356, 0.592, 0.392}, kBoomAxis{-0.866, 0.5, 0};

TEST(Animations, RestPoseAtStateZero)
{
    auto sim = ProbeAt({});
    for (UINT g = 0; g <= 24; ++g)
        ExpectPose(
            *sim, g, [](const VECTOR3 &v) { return v; }, "rest");
}

TEST(Animations, WingsDeployAndTurnCarriedByTheirArms)
{
    struct Case {
        Pose pose;
        double deploy, turn; // fractions
    };
    const Case cases[] = {{{1, 0, 0, 0, 0}, 1, 0},
                          {{1, 0.5, 0, 0, 0}, 1, 0.5},
                          {{1, 1, 0, 0, 0}, 1, 0},
                          {{0.5, 0.25, 0, 0, 0}, 0.5, 0.25},
                          {{0, 0.5, 0, 0, 0}, 0, 0.5}};
    for (const Case &c : cases) {
        auto sim = ProbeAt(c.pose);
        const double d1 = -90 * kDeg * c.deploy, d2 = 90 * kDeg * c.deploy;
        const double t1 = -360 * kDeg * c.turn, t2 = 360 * kDeg * c.turn;
        auto arm1 = [&](const VECTOR3 &v) { return Rotate(v, kWing1Pivot, {0, 1, 0}, d1); };
        auto arm2 = [&](const VECTOR3 &v) { return Rotate(v, kWing2Pivot, {0, 1, 0}, d2); };
        ExpectPose(*sim, 9, arm1, "wing 1 arm");
        ExpectPose(*sim, 13, arm2, "wing 2 arm");
        for (UINT g : {8u, 10u, 11u})
            ExpectPose(
                *sim, g,
                [&](const VECTOR3 &v) {
                    return arm1(Rotate(v, kWing1Pivot, {0, 0, 1}, t1));
                },
                "wing 1 panel");
        for (UINT g : {12u, 14u, 15u})
            ExpectPose(
                *sim, g,
                [&](const VECTOR3 &v) {
                    return arm2(Rotate(v, kWing2Pivot, {0, 0, 1}, t2));
                },
                "wing 2 panel");
    }
}

TEST(Animations, BoomUnfoldsInTwoHinges)
{
    struct Case {
        double state, root, second; // animation state, hinge fractions
    };
    const Case cases[] = {{0.25, 0.5, 0}, {0.5, 1, 0}, {0.75, 1, 0.5}, {1, 1, 1}};
    for (const Case &c : cases) {
        auto sim = ProbeAt({0, 0, c.state, 0, 0});
        auto root = [&](const VECTOR3 &v) { return Rotate(v, kBoomRoot, kBoomAxis, 200 * kDeg * c.root); };
        for (UINT g : {3u, 4u})
            ExpectPose(*sim, g, root, "boom root");
        for (UINT g : {2u, 5u})
            ExpectPose(
                *sim, g,
                [&](const VECTOR3 &v) {
                    return root(Rotate(v, kBoomSecond, kBoomAxis, 160 * kDeg * c.second));
                },
                "boom outer");
    }
}

TEST(Animations, CoverAndAntennas)
{
    auto sim = ProbeAt({0, 0, 0, 1, 1});
    ExpectPose(
        *sim, 16,
        [](const VECTOR3 &v) {
            return Rotate(v, {-0.328, -0.935, 0.079}, {0, -0.1045, 0.9945}, -270 * kDeg);
        },
        "cover");
    struct Antenna {
        UINT group;
        VECTOR3 pivot, axis;
    };
    const Antenna antennas[] = {{21, {0.96, 0.96, 2.247}, {0.7071, -0.7071, 0}},
                                {22, {-0.96, -0.96, 2.247}, {-0.7071, 0.7071, 0}},
                                {23, {-0.96, 0.96, 2.247}, {0.7071, 0.7071, 0}},
                                {24, {0.96, -0.96, 2.247}, {-0.7071, -0.7071, 0}}};
    for (const Antenna &a : antennas)
        ExpectPose(
            *sim, a.group, [&](const VECTOR3 &v) { return Rotate(v, a.pivot, a.axis, 105 * kDeg); },
            "antenna");
    // The body does not move.
    for (UINT g : {0u, 1u, 6u, 7u, 17u, 18u, 19u, 20u})
        ExpectPose(
            *sim, g, [](const VECTOR3 &v) { return v; }, "body");
}

TEST(Animations, SecondProbeHasItsOwnAnimations)
{
    auto sim = probe_test::MakeSim();
    probe_test::ProbeBlock a, b;
    b.name = "Second";
    b.rpos = {1e9, 0, -probe_test::kAu};
    a.extra = "  SOLP 0 1.0000 0 0.0000 0 0.0000\n";
    sim->LoadScenarioText(probe_test::Scenario({a, b}));
    const auto first = sim->AnimatedVertices("Probe", 0, 9);
    const auto second = sim->AnimatedVertices("Second", 0, 9);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    EXPECT_GT(length(first[0] - second[0]), 1e-3); // only the first is deployed
    const auto rest = sim->MeshTemplate("Second", 0)->groups.at(9).vertices;
    EXPECT_NEAR(second[0].x, rest[0].x, 1e-12);
}

} // namespace
