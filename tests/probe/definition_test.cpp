// The probe's definition (mass, tank, thrusters, exhausts, airfoils, mesh) as the host records it.
#include <gtest/gtest.h>

#include <cmath>

#include "probe/core/airfoils.h"
#include "tests/probe/probe_test_util.h"

using namespace vantor::probe;
using probe_test::ProbeWith;

namespace {

TEST(Definition, MassPropellantAndThrusters)
{
    // Nothing is stepped before the sample, so the tank still holds its full load.
    auto sim = ProbeWith("");
    const auto sample = sim->Sample("Probe");
    EXPECT_DOUBLE_EQ(sample.mass, 610.0);
    EXPECT_DOUBLE_EQ(sample.propellant, 53.0);

    const auto th = sim->Thrusters("Probe");
    // Eight 25 N thrusters come first and the 1000 N one last. The indices are fixed by creation
    // order, and the group, exhaust and stream tests refer to thrusters by them.
    ASSERT_EQ(th.size(), 9u);
    const VECTOR3 rcs_pos[8] = {{0.65, 0.65, -0.582},   {-0.65, 0.65, -0.582},  {0.65, -0.65, -0.582},
                                {-0.65, -0.65, -0.582}, {0.652, -0.629, -1.57}, {-0.652, -0.629, -1.57},
                                {0.652, 0.629, -1.57},  {-0.652, 0.629, -1.57}};
    // These are directions of force, not of the exhaust: the first four push along y and the last
    // four along +z.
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
    // Exact equality holds because three equal components are scaled alike; only their size, about
    // 0.57735, needs a tolerance.
    EXPECT_EQ(th[8].dir.x, th[8].dir.y);
    EXPECT_EQ(th[8].dir.x, th[8].dir.z);
}

TEST(Definition, ThrusterGroups)
{
    auto sim = ProbeWith("");
    struct Case {
        THGROUP_TYPE group;
        std::vector<int> members;
    };
    // The members follow from position and direction. Thrusters 0 and 1 push down behind the
    // centre, which lifts the nose. 5 and 7 push forward on the left side, which yaws right. 0
    // pushes down on the right while 3 pushes up on the left, a pure roll. An empty list means the
    // group must have no thrusters.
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
        // A fresh probe for each group, so the propellant check starts from a full tank both
        // times.
        auto sim = ProbeWith("");
        sim->SetThrusterGroupLevel(group, 1.0);
        sim->Step();
        const auto th = sim->Thrusters("Probe");
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(th[i].level, i >= 4 && i <= 7 ? 1.0 : 0.0) << group << " thruster " << i;
        // 100 N along +z for 0.02 s from rest.
        EXPECT_GT(sim->Sample("Probe").propellant, 53.0 - 1e-3);
        // Four thrusters use 4 * 25 N / 2150 m/s * 0.02 s, about 0.00093 kg, just inside the 0.001
        // kg allowed. Firing the same thrusters twice over would go past it.
        EXPECT_LT(sim->Sample("Probe").propellant, 53.0);
    }
}

TEST(Definition, ExhaustsStreamAirfoilsAndMesh)
{
    auto sim = ProbeWith("");
    const auto ex = sim->Exhausts("Probe");
    // One exhaust for each of the eight small thrusters, in the same order. Thruster 8 has none
    // and shows a particle stream instead.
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
    // The order counts: the drag test takes af[0] as the vertical airfoil, with the angle term,
    // and af[1] as the horizontal one.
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

// The airfoils: the lift table's segments, and drag only through the module's own functions.
TEST(Definition, AirfoilSegmentSearch)
{
    LiftCurve vertical{kVerticalLift};
    struct Case {
        double angle_rad;
        int segment;
        double f;
    };
    // Here f is the position within the segment. Segment 3 runs from -2 to 10 degrees, so angle 0
    // gives 2/12. Past the table f is not clamped: 4.0 rad in the segment from 90 to 180 degrees
    // gives about 1.55.
    const Case cases[] = {
        {-180 * kDegree, 0, 0.0}, // exactly -pi
        {-2 * kDegree, 2, 1.0},   // an inner breakpoint ends the segment below
        {10 * kDegree, 3, 1.0},
        {0.0, 3, 2.0 / 12.0},
        {180 * kDegree, 7, 1.0},
        {4.0, 7, (4.0 - 90 * kDegree) / (90 * kDegree)}, // beyond the table: the last segment
    };
    for (const Case &c : cases) {
        const LiftPoint p = InterpolateLift(vertical, c.angle_rad);
        EXPECT_EQ(p.segment, c.segment) << c.angle_rad;
        EXPECT_NEAR(p.f, c.f, 1e-12) << c.angle_rad;
        // The lift is zero at every angle, so only the segment and f can show that the search
        // worked.
        EXPECT_EQ(p.cl, 0.0) << c.angle_rad;
    }
    LiftCurve horizontal{kHorizontalLift};
    EXPECT_EQ(InterpolateLift(horizontal, -45 * kDegree).segment, 2);
    // 3.5 rad lies beyond half a turn and falls to the last segment, number 6 here against 7 in
    // the vertical table.
    EXPECT_EQ(InterpolateLift(horizontal, 3.5).segment, 6);
}

TEST(Definition, AirfoilDragOnlyThroughTheModulesFunctions)
{
    // The module's own coefficient functions, as handed to the host.
    auto sim = ProbeWith("");
    const auto af = sim->Airfoils("Probe");
    ASSERT_EQ(af.size(), 2u);
    VESSEL *v = sim->Vessel("Probe");
    const double pi = 3.141592653589793;
    for (double a = -pi; a <= pi; a += 0.05) {
        // One Mach number lies below the wave drag's onset at 0.75, one in each of the ranges
        // divided at 1.0 and 1.1, and one well above.
        for (double mach : {0.0, 0.8, 1.05, 3.0}) {
            // Lift and moment start at 1, so the zeros expected below must have been written by
            // the function.
            double cl = 1, cm = 1, cd = 0;
            af[0].func(v, a, mach, 1e6, nullptr, &cl, &cm, &cd);
            EXPECT_EQ(cl, 0.0);
            EXPECT_EQ(cm, 0.0);
            const double wave = oapiGetWaveDrag(mach, 0.75, 1.0, 1.1, 0.04);
            EXPECT_NEAR(cd, 0.03 + 0.4 * std::sin(a) * std::sin(a) + wave, 1e-12);
            // To the last bit: the profile term is 0.4 times the square of the sine.
            const double sin2 = std::sin(a) * std::sin(a);
            // An exact match needs the same grouping as the module, since 0.4 * sin * sin can
            // round differently from 0.4 times the finished square. The induced part takes zero
            // lift and adds nothing, which is why the check above can leave it out.
            EXPECT_EQ(cd, 0.03 + 0.4 * sin2 + oapiGetInducedDrag(0.0, 1.5, 0.7) + wave) << a << " " << mach;
            af[1].func(v, a, mach, 1e6, nullptr, &cl, &cm, &cd);
            EXPECT_EQ(cl, 0.0);
            EXPECT_EQ(cm, 0.0);
            EXPECT_NEAR(cd, 0.03 + wave, 1e-12); // no angle term
        }
    }
    double cl, cm, cd;
    // The sweep's steps of 0.05 need not land on a quarter turn, so both are taken directly: 0.03
    // + 0.4 = 0.43, the same for either sign.
    for (double a : {pi / 2, -pi / 2}) {
        af[0].func(v, a, 0.0, 1e6, nullptr, &cl, &cm, &cd);
        EXPECT_NEAR(cd, 0.43, 1e-12);
    }
    af[0].func(v, 0.0, 0.0, 1e6, nullptr, &cl, &cm, &cd);
    // With angle and Mach number both zero, the sine and wave terms vanish and the base drag
    // remains exactly.
    EXPECT_EQ(cd, 0.03);
}

} // namespace
