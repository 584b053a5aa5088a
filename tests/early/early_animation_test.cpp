// The early design's five animations posed through the simulator: every component's mesh
// groups, pivot, axis, angle or shift, and which component carries which.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>

#include "tests/common/mesh_pose.h"
#include "tests/early/early_test_util.h"

namespace {

using early_test::EarlyBlock;
using vantor::sim::Simulation;
using vantor_test::ExpectPose;
using vantor_test::kDegree;
using vantor_test::Rotate;

// Loads the early vessel with chosen deployable positions and checks where its mesh vertices end
// up. A Pose is written into the ANTS and FPMA scenario lines by EarlyAt, the simulator applies
// it, and the animated vertices are compared with the rest mesh moved by the hinge or shift
// expected of that group. One test checks every component at half and full travel, one checks that
// each animation leaves the others' groups alone, and the last measures boom travel and antenna
// angle without using Rotate. The expected geometry is written out here, so a change to the
// model's hinges or group numbers must be repeated in these tables.
struct Pose {
    double hga = 0, boom = 0, fpi = 0, efant = 0;
    bool periscope_up = false; // raised periscopes are shown at 1 by the first step
};

std::unique_ptr<Simulation> EarlyAt(const Pose &p)
{
    EarlyBlock b;
    char lines[256];
    // The moving parts keep status 0, so a step does not drive them towards their Sun targets and
    // the positions written here hold. Only the periscope gets a live status, 2 for raised.
    std::snprintf(lines, sizeof lines, "  ANTS 0 %.4f 0 %.4f %d 0.0000\n  FPMA 0 %.4f 0 %.4f\n", p.hga,
                  p.boom, p.periscope_up ? 2 : 0, p.fpi, p.efant);
    b.extra = lines;
    auto sim = vantor_test::LoadSim(early_test::EarlyScenario(b));
    // One frame of 0.02 s is enough to show the periscope and far too short to use up its 10 s
    // dwell, so it is still raised when the vertices are read.
    if (p.periscope_up) sim->Step();
    return sim;
}

// Pivots are in the coordinates of the mesh at rest, those of the second hinges included.
const VECTOR3 kHga1Pivot{0, 0.59, -0.255}, kHga2Pivot{0, 0.737, 0.022}, kX{1, 0, 0};
const VECTOR3 kFpi1Pivot{-0.735, 0, -0.294}, kFpi2Pivot{-0.73, 0, -0.647}, kY{0, 1, 0};
// The union of the groups listed for the five animations. A group missing here is expected to stay
// still in the first test and is not looked at in the second.
const std::set<UINT> kAnimated{2, 3, 4, 7, 8, 9, 10, 11, 12, 15, 16, 17, 19, 20, 21, 22, 25, 26, 27, 28, 29};

TEST(EarlyAnimations, EveryComponentMovesItsGroupsAboutItsOwnHinge)
{
    // Half travel tells a motion in proportion to the position from one that is right only at the
    // end.
    for (double f : {0.5, 1.0}) {
        SCOPED_TRACE(f);
        auto sim = EarlyAt({f, f, f, f, true});

        // HGA: the second hinge is carried by the first.
        auto hga1 = [&](const VECTOR3 &v) { return Rotate(v, kHga1Pivot, kX, -60 * kDegree * f); };
        for (UINT g : {25u, 26u})
            ExpectPose(*sim, "Early", g, hga1, "HGA first hinge");
        // The second hinge turns first, about its rest pivot, and the first hinge then carries the
        // result. At full travel that is 110 degrees and then -60, a net 50 about x; in the other
        // order the pivot would no longer be where the first hinge has taken it.
        for (UINT g : {27u, 28u, 29u})
            ExpectPose(
                *sim, "Early", g,
                [&](const VECTOR3 &v) { return hga1(Rotate(v, kHga2Pivot, kX, 110 * kDegree * f)); },
                "HGA second hinge");

        // Boom: three sections, each shifted aft on its own.
        const std::pair<std::vector<UINT>, double> sections[] = {
            {{12}, -0.8}, {{9, 10, 11}, -1.6}, {{7, 8}, -2.4}};
        // Each shift is the section's whole travel, not an addition to the section before: at half
        // travel they are -0.4, -0.8 and -1.2 m.
        for (const auto &section : sections)
            for (UINT g : section.first)
                ExpectPose(
                    *sim, "Early", g,
                    [&](const VECTOR3 &v) {
                        return v + VECTOR3{0, 0, section.second * f};
                    },
                    "boom section");

        // FPI arm: the second hinge is carried by the first.
        auto fpi1 = [&](const VECTOR3 &v) { return Rotate(v, kFpi1Pivot, kY, 60 * kDegree * f); };
        for (UINT g : {3u, 19u})
            ExpectPose(*sim, "Early", g, fpi1, "FPI first hinge");
        // As with the HGA, the inner turn comes first: -25 degrees about the second pivot, then 60
        // about the first, a net 35 about y at full travel.
        for (UINT g : {2u, 4u})
            ExpectPose(
                *sim, "Early", g,
                [&](const VECTOR3 &v) { return fpi1(Rotate(v, kFpi2Pivot, kY, -25 * kDegree * f)); },
                "FPI second hinge");

        // Electric-field antennas: three independent hinges.
        struct Hinge {
            UINT group;
            VECTOR3 pivot, axis;
        };
        // The axes are not exactly of unit length, which does no harm because Rotate normalises
        // them.
        const Hinge antennas[] = {{22, {0.681, 0.023, -1.287}, {-0.259, 0.966, 0}},
                                  {21, {-0.36, 0.577, -1.287}, {-0.7071, -0.7071, 0}},
                                  {20, {-0.32, -0.601, -1.287}, {0.966, -0.259, 0}}};
        for (const Hinge &h : antennas)
            ExpectPose(
                *sim, "Early", h.group,
                [&](const VECTOR3 &v) { return Rotate(v, h.pivot, h.axis, 165 * kDegree * f); }, "antenna");

        // Periscope, raised: shown at 1.
        for (UINT g : {15u, 16u, 17u})
            ExpectPose(
                *sim, "Early", g,
                [&](const VECTOR3 &v) {
                    // The angle has no factor f, since the periscope is fully up in both passes of
                    // the loop.
                    return Rotate(v, {0.588, -0.258, -0.609}, {0.5, 0.866, 0}, -90 * kDegree);
                },
                "periscope");

        // Every other group stays where it is.
        const std::size_t count = sim->MeshTemplate("Early", 0)->groups.size();
        // Going by the template's own group count also covers groups added to the mesh later. The
        // limit of 1e-12 is far tighter than ExpectPose's 1e-5, because an unmoved vertex has no
        // rotation rounding to allow for.
        for (UINT g = 0; g < count; ++g)
            if (!kAnimated.contains(g)) {
                const auto moved = sim->AnimatedVertices("Early", 0, g);
                const auto &rest = sim->MeshTemplate("Early", 0)->groups.at(g).vertices;
                ASSERT_EQ(moved.size(), rest.size());
                for (std::size_t i = 0; i < rest.size(); ++i)
                    EXPECT_LT(length(moved[i] - VECTOR3{rest[i].x, rest[i].y, rest[i].z}), 1e-12)
                        << "group " << g;
            }
    }
}

TEST(EarlyAnimations, EachAnimationMovesOnlyItsOwnGroups)
{
    // One animation at a time at 1: the groups of the others stay at rest.
    struct Case {
        const char *name;
        Pose pose;
        std::set<UINT> groups;
    };
    const Case cases[] = {
        {"HGA", {1, 0, 0, 0, false}, {25, 26, 27, 28, 29}},
        {"boom", {0, 1, 0, 0, false}, {7, 8, 9, 10, 11, 12}},
        {"FPI", {0, 0, 1, 0, false}, {2, 3, 4, 19}},
        {"antennas", {0, 0, 0, 1, false}, {20, 21, 22}},
        {"periscope", {0, 0, 0, 0, true}, {15, 16, 17}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto sim = EarlyAt(c.pose);
        for (UINT g : kAnimated) {
            const auto moved = sim->AnimatedVertices("Early", 0, g);
            const auto &rest = sim->MeshTemplate("Early", 0)->groups.at(g).vertices;
            ASSERT_EQ(moved.size(), rest.size());
            double worst = 0;
            // The largest movement is taken because vertices lying on a hinge hardly move even
            // when their group turns.
            for (std::size_t i = 0; i < rest.size(); ++i)
                worst = std::max(worst, length(moved[i] - VECTOR3{rest[i].x, rest[i].y, rest[i].z}));
            if (c.groups.contains(g))
                EXPECT_GT(worst, 1e-3) << "group " << g << " should move";
            else
                EXPECT_LT(worst, 1e-12) << "group " << g << " should stay";
        }
    }
}

// Angle [deg] by which the point p has turned from p0 about the axis through ref.
double TurnedDeg(VECTOR3 p0, VECTOR3 p, VECTOR3 ref, VECTOR3 axis)
{
    // The unit axis is needed below: the projections would remove the wrong amount with any other
    // length, and the sine part of the angle would be scaled.
    axis = axis / length(axis);
    VECTOR3 a = p0 - ref, b = p - ref;
    // Only the parts at right angles to the axis show the turn; a shared offset along it would
    // make the angle look smaller.
    a = a - axis * dotp(a, axis);
    b = b - axis * dotp(b, axis);
    // The cross product gives the signed sine and the dot product the cosine, both scaled by the
    // same lengths, so the result lies between -180 and 180 degrees and 165 is not mistaken for
    // 15.
    return std::atan2(dotp(crossp(a, b), axis), dotp(a, b)) / kDegree;
}

TEST(EarlyAnimations, FullyOutBoomStandsAftAndAntennasTurn165Degrees)
{
    std::vector<VECTOR3> boom0, ant0;
    {
        // The default block gives the rest pose, and the inner scope ends this simulation before
        // the deployed one is made.
        Simulation sim(VANTOR_TEST_ROOT);
        sim.LoadScenarioText(early_test::EarlyScenario({}));
        boom0 = sim.AnimatedVertices("Early", 0, 7);
        ant0 = sim.AnimatedVertices("Early", 0, 22);
    }
    EarlyBlock b;
    b.extra = "  ANTS 0 1.0 0 1.0 0 0.0\n  FPMA 0 1.0 0 1.0\n";
    Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenarioText(early_test::EarlyScenario(b));
    const auto boom1 = sim.AnimatedVertices("Early", 0, 7);
    const auto ant1 = sim.AnimatedVertices("Early", 0, 22);
    ASSERT_FALSE(boom0.empty());
    ASSERT_EQ(boom1.size(), boom0.size());
    for (std::size_t i = 0; i < boom0.size(); ++i) {
        EXPECT_NEAR(boom1[i].x - boom0[i].x, 0.0, 1e-9);
        // Group 7 belongs to the outermost section, so it moves by the full 2.4 m towards -z.
        EXPECT_NEAR(boom1[i].z - boom0[i].z, -2.4, 1e-9);
    }
    ASSERT_FALSE(ant0.empty());
    ASSERT_EQ(ant1.size(), ant0.size());
    const VECTOR3 ref{0.681, 0.023, -1.287}, axis{-0.259, 0.966, 0};
    for (std::size_t i = 0; i < ant0.size(); ++i) {
        VECTOR3 off = ant0[i] - ref;
        // This is the distance from the hinge line. Within 1 mm of it the arms of the angle are so
        // short that rounding could swamp the result.
        if (length(off - axis / length(axis) * dotp(off, axis / length(axis))) < 1e-3)
            continue; // on the hinge
        // The sense of turning is the host frame's (left-handed); the opening is 165 degrees.
        EXPECT_NEAR(std::fabs(TurnedDeg(ant0[i], ant1[i], ref, axis)), 165.0, 1e-3);
    }
}

} // namespace
