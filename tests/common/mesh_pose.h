// Mesh groups posed by a vessel's animations, checked through the simulator against where
// the expected hinge or shift puts each rest vertex.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/simulation.h"

namespace vantor_test {

// Where a rest vertex should be now.
using Transform = std::function<VECTOR3(const VECTOR3 &)>;

// Where the host's animation puts v: a rotation about axis through pivot in the host's
// sense (that of Rx, Ry, Rz: a positive angle about +x turns +z towards +y), which is the
// standard right-handed rotation by minus the angle.
inline VECTOR3 Rotate(const VECTOR3 &v, const VECTOR3 &pivot, VECTOR3 axis, double angle_rad)
{
    axis = axis / length(axis);
    const double a = -angle_rad;
    const VECTOR3 p = v - pivot;
    const VECTOR3 r =
        p * std::cos(a) + crossp(axis, p) * std::sin(a) + axis * (dotp(axis, p) * (1 - std::cos(a)));
    return r + pivot;
}

// The vertices of a group of the vessel's mesh template (the pose at rest).
inline std::vector<VECTOR3> RestVertices(vantor::sim::Simulation &sim, std::string_view vessel, UINT group,
                                         UINT mesh = 0)
{
    std::vector<VECTOR3> out;
    for (const auto &v : sim.MeshTemplate(vessel, mesh)->groups.at(group).vertices)
        out.push_back({v.x, v.y, v.z});
    return out;
}

// Every vertex of the group as animated now lies within 10 um of f(its rest position).
inline void ExpectPose(vantor::sim::Simulation &sim, std::string_view vessel, UINT group, const Transform &f,
                       const std::string &what, UINT mesh = 0)
{
    const auto rest = RestVertices(sim, vessel, group, mesh);
    const auto moved = sim.AnimatedVertices(vessel, mesh, group);
    ASSERT_EQ(rest.size(), moved.size()) << what;
    ASSERT_FALSE(rest.empty()) << what << ": group " << group << " has no vertices";
    double worst = 0;
    for (std::size_t i = 0; i < rest.size(); ++i)
        worst = std::max(worst, length(moved[i] - f(rest[i])));
    EXPECT_LT(worst, 1e-5) << what << ", group " << group;
}

} // namespace vantor_test
