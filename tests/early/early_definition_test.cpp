// The early design's make-up as the host records it: mass, tank, thrusters and their groups,
// and airfoils whose drag comes only from the module's own functions.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/early/early_test_util.h"

namespace {

using early_test::LoadEarly;

// One expected mounting point and thrust direction in the vessel's own frame. The directions are
// written to three or four digits, so they are not quite unit length and have to be normalised
// before a comparison.
struct ThrusterPlace {
    VECTOR3 pos, dir;
};

// Compares by component, so a failure names the axis that is off. The default tolerance of 0
// demands exact equality, which suits values the host stores as given; pass a tolerance for
// anything the host computes.
void ExpectVector(const VECTOR3 &got, const VECTOR3 &want, double tol = 0.0)
{
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

TEST(EarlyDefinition, FreshVesselMassTankAndThrusters)
{
    auto sim = LoadEarly({});
    VESSEL *v = sim->Vessel("Early");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v->GetClassName()), "VantorEarly/vantor_early");
    // The total is a sum, 612 kg empty plus 60 kg of propellant, so it gets a tolerance while the
    // two stored parts are compared exactly.
    EXPECT_NEAR(v->GetMass(), 672.0, 1e-9);
    EXPECT_EQ(v->GetEmptyMass(), 612.0);
    EXPECT_EQ(v->GetPropellantMass(v->GetPropellantHandleByIndex(0)), 60.0);
    EXPECT_EQ(v->GetSize(), 6.0);
    EXPECT_EQ(sim->MeshVisibility("Early", 0), 1);

    const auto thrusters = sim->Thrusters("Early");
    // A fatal check, because the loops below index up to 12 and would run past the end of a
    // shorter list.
    ASSERT_EQ(thrusters.size(), 13u); // twelve attitude thrusters, then the dump thruster
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(thrusters[i].max_thrust, 25.0) << i;
        EXPECT_EQ(thrusters[i].isp, 2150.0) << i;
        EXPECT_EQ(thrusters[i].tank, 0) << i;
    }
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
        // Puts the thruster index into each failure message, since ExpectVector itself reports
        // only its own lines.
        SCOPED_TRACE(i);
        ExpectVector(thrusters[i].pos, places[i].pos);
        // The host keeps thrust directions as unit vectors.
        ExpectVector(thrusters[i].dir, places[i].dir / length(places[i].dir), 1e-12);
    }
    // The moments are per unit of mass [m^2], so they do not depend on how full the tank is.
    VECTOR3 pmi{};
    v->GetPMI(pmi);
    ExpectVector(pmi, {5.9, 5.9, 0.66});

    struct GroupCase {
        THGROUP_TYPE group;
        std::vector<int> members;
    };
    // Members are creation indices and are compared in order. Bank right pairs 1 and 2, whose
    // directions are opposite, so the sideways forces cancel and a torque remains. Retro and back
    // stay empty because none of the twelve attitude thrusters pushes towards -z.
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
    // One flame for each attitude thruster; the dump thruster shows a particle stream instead,
    // checked below.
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
        // A new world for each group, so a level set through the first group cannot satisfy the
        // check for the second.
        auto sim = LoadEarly({});
        sim->SetThrusterGroupLevel(group, 1.0);
        sim->Step();
        const auto thrusters = sim->Thrusters("Early");
        for (int i = 0; i < 13; ++i)
            EXPECT_EQ(thrusters[i].level, (i >= 8 && i <= 11) ? 1.0 : 0.0) << i;
        EXPECT_LT(sim->Vessel("Early")->GetMass(), 672.0);
    }
}

TEST(EarlyDefinition, AirfoilsUseTheModulesOwnDragOnlyFunctions)
{
    auto sim = LoadEarly({});
    const auto foils = sim->Airfoils("Early");
    ASSERT_EQ(foils.size(), 2u);
    EXPECT_EQ(foils[0].align, LIFT_VERTICAL);
    EXPECT_EQ(foils[1].align, LIFT_HORIZONTAL);
    for (const auto &f : foils) {
        EXPECT_EQ(f.ref.z, 1.0);
        EXPECT_EQ(f.chord, 1.0);
        EXPECT_EQ(f.area, 2.0);
        EXPECT_EQ(f.aspect, 1.0);
        EXPECT_EQ(f.context, nullptr);
    }
    // The two must differ because only the vertical one has a term that depends on the angle of
    // attack.
    EXPECT_NE(foils[0].func, foils[1].func);
    const double wave = oapiGetWaveDrag(0.0, 0.75, 1.0, 1.1, 0.04);
    // The angles cover both directions of flow: the sine term adds nothing at 0 and 0.4 at a
    // quarter turn, giving 0.43 before induced and wave drag.
    for (double aoa : {-M_PI, -M_PI / 2, 0.0, 0.3, M_PI / 2, M_PI}) {
        // Lift and moment start at 1, so the zeros expected after the first call must have been
        // written by it.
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
        // No angle term here: the same drag is expected at each of the six angles.
        EXPECT_NEAR(cd, 0.03 + oapiGetInducedDrag(0.0, 1.5, 0.7) + wave, 1e-12);
    }
}

} // namespace
