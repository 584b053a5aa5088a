// Flight behaviour through the real host: the rocket equation, and the attitude, rotation,
// torque and Euler conventions against each other.
#include <functional>

#include "tests/sim/sim_test_util.h"

namespace vantor::sim::testing {
namespace {

// A point 1 AU from the Sun on the far side from the Earth at the current date.
VECTOR3 FarFromEarth(Simulation &sim)
{
    VECTOR3 e{};
    oapiGetGlobalPos(oapiGetGbodyByName(const_cast<char *>("Earth")), &e);
    (void)sim;
    return e * (-kAu / length(e));
}

VECTOR3 Axis(Simulation &sim, const std::string &v, VECTOR3 local)
{
    VECTOR3 g{};
    sim.Vessel(v)->GlobalRot(local, g);
    return g;
}

TEST(Dynamics, FullBurnMatchesTheRocketEquationAndEmptiesTheTankExactly)
{
    Simulation sim(kRoot);
    sim.SetFrameLength(0.7); // the tank runs dry inside a frame
    const VECTOR3 p = FarFromEarth(sim);
    sim.CreateVessel("Burn", kTestClass, SunStatus(p, {0, 0, 0}));
    sim.CreateVessel("Ghost", kTestClass, SunStatus(p, {0, 0, 0}));
    VESSEL *burn = sim.Vessel("Burn");
    burn->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    const double m0 = burn->GetMass();
    sim.StepFor(800); // 750 s of propellant
    const double m1 = burn->GetMass();
    EXPECT_EQ(burn->GetPropellantMass(burn->GetPropellantHandleByIndex(0)), 0.0);
    EXPECT_DOUBLE_EQ(m1, 1000.0);
    VECTOR3 vb{}, vg{};
    burn->GetGlobalVel(vb);
    sim.Vessel("Ghost")->GetGlobalVel(vg);
    // dv = isp ln(m0 / m1)
    const double expected = 3000.0 * std::log(m0 / m1);
    EXPECT_NEAR(length(vb - vg), expected, expected * 1e-4);
    // Along the vessel's +z, which was global +z.
    EXPECT_NEAR((vb - vg).z, expected, expected * 1e-4);
}

TEST(Dynamics, PositiveRatesTurnTheAxesAsTheEulerMatricesDo)
{
    struct Case {
        VECTOR3 omega;    // [rad/s] for one second
        VECTOR3 axis;     // vessel axis watched
        VECTOR3 expected; // where it points afterwards, global
        VECTOR3 euler;    // GetGlobalOrientation afterwards
    };
    const double a = 0.1, c = std::cos(a), s = std::sin(a);
    const Case cases[] = {
        {{a, 0, 0}, {0, 0, 1}, {0, s, c}, {a, 0, 0}},  // +z towards +y
        {{0, a, 0}, {0, 0, 1}, {-s, 0, c}, {0, a, 0}}, // +z towards -x
        {{0, 0, a}, {1, 0, 0}, {c, -s, 0}, {0, 0, a}}, // +x towards -y
    };
    for (const Case &k : cases) {
        Simulation sim(kRoot);
        sim.SetFrameLength(0.01);
        sim.CreateVessel("R", kTestClass, SunStatus(FarFromEarth(sim), {0, 0, 0}));
        sim.Vessel("R")->SetPMI(_V(1, 1, 1)); // no Euler coupling for a single axis anyway
        sim.Vessel("R")->SetAngularVel(k.omega);
        sim.StepFor(1.0);
        ExpectNear(Axis(sim, "R", k.axis), k.expected, 1e-9);
        VECTOR3 e{};
        sim.Vessel("R")->GetGlobalOrientation(e);
        ExpectNear(e, k.euler, 1e-9);
        // SetGlobalOrientation of the same angles gives the same matrix.
        MATRIX3 before{}, after{};
        sim.Vessel("R")->GetRotationMatrix(before);
        sim.Vessel("R")->SetGlobalOrientation(e);
        sim.Vessel("R")->GetRotationMatrix(after);
        EXPECT_NEAR(before.m23, after.m23, 1e-12);
        EXPECT_NEAR(before.m12, after.m12, 1e-12);
    }
}

TEST(Dynamics, ThrusterTorqueTurnsTheNoseTowardsItsPush)
{
    Simulation sim(kRoot);
    sim.SetFrameLength(0.01);
    sim.CreateVessel("T", kTestClass, SunStatus(FarFromEarth(sim), {0, 0, 0}));
    VESSEL *v = sim.Vessel("T");
    // 10 N upwards at z = 2 m: tau_x = 20 N m, I_x = 2 m^2 x 1500 kg.
    v->SetThrusterGroupLevel(THGROUP_ATT_PITCHUP, 1.0);
    sim.StepFor(1.0);
    VECTOR3 w{};
    v->GetAngularVel(w);
    EXPECT_NEAR(w.x, 20.0 / 3000.0, 20.0 / 3000.0 * 1e-4);
    EXPECT_NEAR(w.y, 0, 1e-12);
    EXPECT_NEAR(w.z, 0, 1e-12);
    EXPECT_GT(Axis(sim, "T", {0, 0, 1}).y, 0.0); // the nose rose towards the push
}

TEST(Dynamics, TorqueFreeTumbleKeepsItsGlobalAngularMomentum)
{
    Simulation sim(kRoot);
    sim.SetFrameLength(0.01);
    sim.CreateVessel("E", kTestClass, SunStatus(FarFromEarth(sim), {0, 0, 0}, {0.3, -0.2, 1.0}));
    VESSEL *v = sim.Vessel("E");
    const VECTOR3 w0{0.3, 0.05, 0.1};
    v->SetAngularVel(w0);
    auto momentum = [&] {
        VECTOR3 w{}, pmi{}, l{};
        v->GetAngularVel(w);
        v->GetPMI(pmi);
        v->GlobalRot(_V(pmi.x * w.x, pmi.y * w.y, pmi.z * w.z), l);
        return l;
    };
    const VECTOR3 l0 = momentum();
    sim.StepFor(60.0);
    VECTOR3 w1{};
    v->GetAngularVel(w1);
    EXPECT_GT(length(w1 - w0), 0.01);                      // the Euler term really acts
    EXPECT_LT(length(momentum() - l0) / length(l0), 1e-5); // a wrong sign drifts by ~10%
}

TEST(Dynamics, SunPointingAlignmentPutsTheAxesOnTheirTargets)
{
    const VECTOR3 attitudes[] = {{0, 0, 0}, {0.4, -1.1, 2.5}, {-2.9, 0.7, -0.3}, {1.5, 1.4, 0.2}};
    for (const VECTOR3 &att : attitudes) {
        Simulation sim(kRoot);
        const VECTOR3 p = FarFromEarth(sim) * 0.5 + _V(3e9, 1e9, -2e9);
        sim.CreateVessel("P", kTestClass, SunStatus(p, {0, 0, 0}, att));
        VESSEL *v = sim.Vessel("P");
        VECTOR3 sun{}, earth{}, s{}, e{};
        oapiGetGlobalPos(oapiGetGbodyByName(const_cast<char *>("Sun")), &sun);
        oapiGetGlobalPos(oapiGetGbodyByName(const_cast<char *>("Earth")), &earth);
        v->Global2Local(sun + _V(7e7, 7e7, 7e7), s);
        v->Global2Local(earth, e);
        const VECTOR3 n = crossp(e, s), m = crossp(s, n);
        VECTOR3 ng{}, mg{}, sg{};
        v->GlobalRot(n, ng);
        v->GlobalRot(m, mg);
        v->GlobalRot(s, sg);
        ng = ng / length(ng), mg = mg / length(mg), sg = sg / length(sg);
        v->SetGlobalOrientation(
            _V(std::atan2(sg.y, sg.z), -std::asin(sg.x), M_PI / 2 - std::atan2(ng.x, mg.x)));
        ExpectNear(Axis(sim, "P", {0, 0, 1}), sg, 1e-9);
        ExpectNear(Axis(sim, "P", {1, 0, 0}), ng, 1e-9);
        ExpectNear(Axis(sim, "P", {0, 1, 0}), mg, 1e-9);
        // And in the vessel frame the target lies on +z, the Earth in the y-z plane on +y.
        v->Global2Local(sun + _V(7e7, 7e7, 7e7), s);
        v->Global2Local(earth, e);
        EXPECT_NEAR(s.x / length(s), 0, 1e-9);
        EXPECT_NEAR(s.y / length(s), 0, 1e-9);
        EXPECT_NEAR(crossp(e, s).y / length(crossp(e, s)), 0, 1e-9);
        EXPECT_GT(crossp(s, crossp(e, s)).y, 0);
    }
}

TEST(Dynamics, GroupsAndDeletedThrustersKeepTheirBookkeeping)
{
    Simulation sim(kRoot);
    sim.CreateVessel("G", kTestClass, SunStatus(FarFromEarth(sim), {0, 0, 0}));
    VESSEL *v = sim.Vessel("G");
    v->SetThrusterGroupLevel(THGROUP_RETRO, 1.0); // the vessel has none: nothing happens
    for (const ThrusterInfo &t : sim.Thrusters("G"))
        EXPECT_EQ(t.level, 0.0);

    THRUSTER_HANDLE pitch = v->GetGroupThruster(THGROUP_ATT_PITCHUP, 0);
    ASSERT_NE(pitch, nullptr);
    EXPECT_TRUE(v->DelThruster(pitch));
    EXPECT_EQ(pitch, nullptr);
    EXPECT_EQ(v->GetThrusterCount(), 2u);
    EXPECT_EQ(v->GetGroupThrusterCount(THGROUP_ATT_PITCHUP), 0u);
    EXPECT_EQ(sim.GroupMembers("G", THGROUP_ATT_FORWARD), (std::vector<int>{2}));
    // The yaw thruster keeps creation index 2 in the saved levels.
    v->SetThrusterGroupLevel(THGROUP_ATT_FORWARD, 0.5);
    const std::string text = sim.SaveScenarioText();
    EXPECT_NE(text.find("  THLEVEL 2:0.500000\n"), std::string::npos) << text;
    const auto infos = sim.Thrusters("G");
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_TRUE(infos[1].deleted);
    EXPECT_EQ(infos[2].creation_index, 2);
}

// The platform's DelThruster does not survive a thruster that a group still holds: the host
// says so, and a group emptied first (DelThrusterGroup) lets its thrusters go quietly.
TEST(Dynamics, DeletingAThrusterAGroupStillHoldsIsSaid)
{
    Simulation sim(kRoot);
    std::vector<std::string> warnings;
    sim.SetWarningSink([&](const std::string &w) { warnings.push_back(w); });
    sim.CreateVessel("G", kTestClass, SunStatus(FarFromEarth(sim), {0, 0, 0}));
    VESSEL *v = sim.Vessel("G");
    THRUSTER_HANDLE pitch = v->GetGroupThruster(THGROUP_ATT_PITCHUP, 0);
    ASSERT_TRUE(v->DelThruster(pitch));
    ASSERT_EQ(warnings.size(), 2u); // PITCHUP and FORWARD hold it
    EXPECT_NE(warnings[0].find("vessel \"G\" deleted thruster 1 while thruster group 3"), std::string::npos)
        << warnings[0];
    EXPECT_NE(warnings[1].find("thruster group 13"), std::string::npos) << warnings[1];

    warnings.clear();
    EXPECT_TRUE(v->DelThrusterGroup(THGROUP_ATT_FORWARD));
    EXPECT_FALSE(v->DelThrusterGroup(THGROUP_ATT_FORWARD)); // nothing left in it
    EXPECT_FALSE(v->DelThrusterGroup(THGROUP_RETRO));       // none made
    THRUSTER_HANDLE yaw = v->GetThrusterHandleByIndex(1);
    ASSERT_NE(yaw, nullptr);
    EXPECT_TRUE(v->DelThruster(yaw));
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    // delth: the members go with the group.
    EXPECT_TRUE(v->DelThrusterGroup(THGROUP_MAIN, true));
    EXPECT_EQ(v->GetThrusterCount(), 0u);
    EXPECT_TRUE(warnings.empty()) << warnings.front();
}

// A thruster lit by any path fires, and once none is lit (level 0, deleted) nothing flows;
// one put out while another burns leaves the other burning.
TEST(Dynamics, ThrustersFireHoweverLitAndStopOnceNoneIs)
{
    struct Case {
        const char *name;
        const char *thlevel;                 // scenario line lighting thrusters, or null
        std::function<void(VESSEL *)> light; // or this
        std::function<void(VESSEL *)> put_out;
        bool flows_after;
    };
    auto main_of = [](VESSEL *v) { return v->GetGroupThruster(THGROUP_MAIN, 0); };
    const Case cases[] = {
        {"group level", nullptr, [](VESSEL *v) { v->SetThrusterGroupLevel(THGROUP_MAIN, 1); },
         [](VESSEL *v) { v->SetThrusterGroupLevel(THGROUP_MAIN, 0); }, false},
        {"thruster level", nullptr, [&](VESSEL *v) { v->SetThrusterLevel(main_of(v), 1); },
         [&](VESSEL *v) { v->SetThrusterLevel(main_of(v), 0); }, false},
        {"scenario level", "  THLEVEL 0:1.000000\n", nullptr,
         [&](VESSEL *v) { v->SetThrusterLevel(main_of(v), 0); }, false},
        {"deleted", nullptr, [](VESSEL *v) { v->SetThrusterGroupLevel(THGROUP_MAIN, 1); },
         [&](VESSEL *v) {
             THRUSTER_HANDLE th = main_of(v);
             v->DelThruster(th);
         },
         false},
        {"one of two", "  THLEVEL 0:1.000000 2:0.500000\n", nullptr,
         [&](VESSEL *v) { v->SetThrusterLevel(main_of(v), 0); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Simulation sim(kRoot);
        sim.LoadScenarioText(
            std::string("BEGIN_SHIPS\nA:") + kTestClass +
                "\n  STATUS Orbiting Sun\n  RPOS 149597870700.000 0.000 0.000\n  PRPLEVEL 0:1\n" +
                (c.thlevel != nullptr ? c.thlevel : "") + "END\nEND_SHIPS\n",
            "lit.scn");
        VESSEL *v = sim.Vessel("A");
        if (c.light) c.light(v);
        const double m0 = v->GetTotalPropellantMass();
        sim.Step();
        const double m1 = v->GetTotalPropellantMass();
        EXPECT_LT(m1, m0);
        c.put_out(v);
        sim.Step();
        if (c.flows_after)
            EXPECT_LT(v->GetTotalPropellantMass(), m1);
        else
            EXPECT_EQ(v->GetTotalPropellantMass(), m1);
    }
}

TEST(Dynamics, TimeAdvancesByFrameTimesWarpAndStepForLandsOnTheRequestedTime)
{
    Simulation sim(kRoot);
    sim.SetMjd(60000.0);
    sim.SetFrameLength(0.02);
    sim.StepFor(1.0); // fifty 0.02 s frames, not fifty-one
    EXPECT_NEAR(sim.SimTime(), 1.0, 1e-9);
    int frames = 0;
    struct Count : FrameObserver {
        int *n;
        void OnFrame() override { ++*n; }
    } counter;
    counter.n = &frames;
    sim.AddObserver(&counter);
    sim.StepFor(1.0);
    EXPECT_EQ(frames, 50);
    EXPECT_NEAR(sim.Mjd(), 60000.0 + 2.0 / 86400.0, 1e-10);
    EXPECT_THROW(sim.SetFrameLength(0), Error);
    EXPECT_THROW(sim.SetTimeAcceleration(-1), Error);
}

TEST(Dynamics, DragHelpersFollowTheirFormulas)
{
    EXPECT_DOUBLE_EQ(oapiGetInducedDrag(0.5, 1.5, 0.7), 0.25 / (M_PI * 1.5 * 0.7));
    const std::pair<double, double> wave[] = {
        {0.5, 0}, {0.875, 0.02}, {1.0, 0.04}, {1.05, 0.04}, {2.0, 0.04 * std::sqrt((1.21 - 1) / 3.0)}};
    for (const auto &[mach, cd] : wave)
        EXPECT_NEAR(oapiGetWaveDrag(mach, 0.75, 1.0, 1.1, 0.04), cd, 1e-15) << mach;
}

} // namespace
} // namespace vantor::sim::testing
