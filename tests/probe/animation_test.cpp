// The probe's five animations posed through the simulator: every component's mesh groups,
// pivot, axis and angle, and which component carries which.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "tests/common/mesh_pose.h"
#include "tests/probe/probe_test_util.h"

using vantor::probe::kDegree;
using vantor::sim::Simulation;
using vantor_test::ExpectPose;
using vantor_test::Rotate;

namespace {

// Each member is an animation state from 0 to 1. The cases fill them by position, so {1, 0.5, 0,
// 0, 0} means panels out and wings half a turn round, and an empty list is the rest pose.
struct Pose {
    double panels = 0, rotate = 0, boom = 0, cover = 0, antennas = 0;
};

// Poses the probe by loading the states as saved ones. No frame is stepped, so the vertices show
// the loaded states and nothing that a running sequence added.
std::unique_ptr<Simulation> ProbeAt(const Pose &p)
{
    auto sim = probe_test::MakeSim();
    probe_test::ProbeBlock b;
    char lines[256];
    // Each state follows a status field, and every status is written as 0, so no motion is under
    // way. Four decimals hold all the states used here exactly.
    std::snprintf(lines, sizeof lines, "  SOLP 0 %.4f 0 %.4f 0 %.4f\n  LDMA 0 %.4f 0 %.4f\n", p.panels,
                  p.rotate, p.boom, p.cover, p.antennas);
    b.extra = lines;
    sim->LoadScenarioText(probe_test::Scenario(b));
    return sim;
}

// The pivots mirror each other in x, and the expected angles of the two wings have opposite signs
// to match.
const VECTOR3 kWing1Pivot{0.746, 0, 0.436}, kWing2Pivot{-0.746, 0, 0.436};
// Both boom hinges share one axis, so the two rotations lie in parallel planes and differ only in
// pivot and angle.
const VECTOR3 kBoomRoot{0.36, 0.608, -1.468}, kBoomSecond{0.356, 0.592, 0.392}, kBoomAxis{-0.866, 0.5, 0};

TEST(Animations, RestPoseAtStateZero)
{
    auto sim = ProbeAt({});
    for (UINT g = 0; g <= 24; ++g)
        ExpectPose(
            *sim, "Probe", g, [](const VECTOR3 &v) { return v; }, "rest");
}

TEST(Animations, WingsDeployAndTurnCarriedByTheirArms)
{
    struct Case {
        Pose pose;
        double deploy, turn; // fractions
    };
    // A rotate state of 1 is a full turn, which ends where it began, so its expected turn is 0.
    // The last case turns the panels while the arms are still stowed.
    const Case cases[] = {{{1, 0, 0, 0, 0}, 1, 0},
                          {{1, 0.5, 0, 0, 0}, 1, 0.5},
                          {{1, 1, 0, 0, 0}, 1, 0},
                          {{0.5, 0.25, 0, 0, 0}, 0.5, 0.25},
                          {{0, 0.5, 0, 0, 0}, 0, 0.5}};
    for (const Case &c : cases) {
        auto sim = ProbeAt(c.pose);
        // At half deployment the arms stand at -45 and +45 degrees; a quarter turn gives the
        // panels -90 and +90.
        const double d1 = -90 * kDegree * c.deploy, d2 = 90 * kDegree * c.deploy;
        const double t1 = -360 * kDegree * c.turn, t2 = 360 * kDegree * c.turn;
        auto arm1 = [&](const VECTOR3 &v) { return Rotate(v, kWing1Pivot, {0, 1, 0}, d1); };
        auto arm2 = [&](const VECTOR3 &v) { return Rotate(v, kWing2Pivot, {0, 1, 0}, d2); };
        ExpectPose(*sim, "Probe", 9, arm1, "wing 1 arm");
        ExpectPose(*sim, "Probe", 13, arm2, "wing 2 arm");
        for (UINT g : {8u, 10u, 11u})
            ExpectPose(
                *sim, "Probe", g,
                [&](const VECTOR3 &v) {
                    // The order matters: the panel first turns about z in rest coordinates, then
                    // the arm's swing carries it. At full deployment the swing has laid that
                    // turning axis along x; the other order would spin the panel about z instead.
                    return arm1(Rotate(v, kWing1Pivot, {0, 0, 1}, t1));
                },
                "wing 1 panel");
        for (UINT g : {12u, 14u, 15u})
            ExpectPose(
                *sim, "Probe", g,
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
    // The first half of the state drives the root hinge and the second half the outer one. State
    // 0.75 therefore means the root at its full 200 degrees and the outer hinge at 80 of its 160.
    const Case cases[] = {{0.25, 0.5, 0}, {0.5, 1, 0}, {0.75, 1, 0.5}, {1, 1, 1}};
    for (const Case &c : cases) {
        auto sim = ProbeAt({0, 0, c.state, 0, 0});
        auto root = [&](const VECTOR3 &v) { return Rotate(v, kBoomRoot, kBoomAxis, 200 * kDegree * c.root); };
        for (UINT g : {3u, 4u})
            ExpectPose(*sim, "Probe", g, root, "boom root");
        for (UINT g : {2u, 5u})
            ExpectPose(
                *sim, "Probe", g,
                [&](const VECTOR3 &v) {
                    // The outer hinge is given in rest coordinates, so it is applied before the
                    // root. While its fraction is 0 these groups move rigidly with the root
                    // section.
                    return root(Rotate(v, kBoomSecond, kBoomAxis, 160 * kDegree * c.second));
                },
                "boom outer");
    }
}

TEST(Animations, CoverAndAntennas)
{
    auto sim = ProbeAt({0, 0, 0, 1, 1});
    ExpectPose(
        *sim, "Probe", 16,
        [](const VECTOR3 &v) {
            return Rotate(v, {-0.328, -0.935, 0.079}, {0, -0.1045, 0.9945}, -270 * kDegree);
        },
        "cover");
    struct Antenna {
        UINT group;
        VECTOR3 pivot, axis;
    };
    // Each axis is a unit vector at right angles to its pivot's direction in the xy plane, signed
    // so that the same +105 degrees serves all four corners.
    const Antenna antennas[] = {{21, {0.96, 0.96, 2.247}, {0.7071, -0.7071, 0}},
                                {22, {-0.96, -0.96, 2.247}, {-0.7071, 0.7071, 0}},
                                {23, {-0.96, 0.96, 2.247}, {0.7071, 0.7071, 0}},
                                {24, {0.96, -0.96, 2.247}, {-0.7071, -0.7071, 0}}};
    for (const Antenna &a : antennas)
        ExpectPose(
            *sim, "Probe", a.group,
            [&](const VECTOR3 &v) { return Rotate(v, a.pivot, a.axis, 105 * kDegree); }, "antenna");
    // The body does not move.
    for (UINT g : {0u, 1u, 6u, 7u, 17u, 18u, 19u, 20u})
        ExpectPose(
            *sim, "Probe", g, [](const VECTOR3 &v) { return v; }, "body");
}

TEST(Animations, SecondProbeHasItsOwnAnimations)
{
    auto sim = probe_test::MakeSim();
    probe_test::ProbeBlock a, b;
    b.name = "Second";
    b.rpos = {1e9, 0, -probe_test::kAU};
    // Only the first probe gets a state line; the second loads with its defaults.
    a.extra = "  SOLP 0 1.0000 0 0.0000 0 0.0000\n";
    sim->LoadScenarioText(probe_test::Scenario({a, b}));
    const auto first = sim->AnimatedVertices("Probe", 0, 9);
    const auto second = sim->AnimatedVertices("Second", 0, 9);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(first.size(), second.size());
    EXPECT_GT(length(first[0] - second[0]), 1e-3); // only the first is deployed
    // A difference alone would not say which probe moved, so the second one is also held against
    // the unposed mesh.
    const auto rest = sim->MeshTemplate("Second", 0)->groups.at(9).vertices;
    EXPECT_NEAR(second[0].x, rest[0].x, 1e-12);
}

} // namespace
