// The meshes the build generates: the indices the modules rely on, and parts placed so
// that the modules' animations move them where they belong.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "sim/mesh.h"
#include "sim/units.h"

namespace vantor::sim {
namespace {

const std::filesystem::path kMeshes = std::filesystem::path(VANTOR_TEST_ROOT) / "Meshes";

// Rotation about a unit axis through a pivot, in the host's sense (a positive angle about
// +x turns +z towards +y).
struct Rotation {
    VECTOR3 pivot, axis;
    double angle_deg;
    VECTOR3 operator()(const VECTOR3 &p) const
    {
        const VECTOR3 t = axis / length(axis), v = p - pivot;
        const double c = std::cos(angle_deg * kDegree), s = std::sin(angle_deg * kDegree);
        return pivot + v * c - crossp(t, v) * s + t * (dotp(t, v) * (1 - c));
    }
};
using Transform = std::function<VECTOR3(const VECTOR3 &)>;

std::vector<VECTOR3> Moved(const Mesh &m, int group, const Transform &f)
{
    std::vector<VECTOR3> out;
    for (const MeshVertex &v : m.groups.at(static_cast<std::size_t>(group)).vertices)
        out.push_back(f({v.x, v.y, v.z}));
    return out;
}

double Radial(const VECTOR3 &p)
{
    return std::hypot(p.x, p.y);
}

void ExpectPlainMaterials(const Mesh &m)
{
    for (std::size_t i = 0; i < m.materials.size(); ++i) {
        const MATERIAL &mat = m.materials[i];
        EXPECT_GT(mat.diffuse.r + mat.diffuse.g + mat.diffuse.b, 0.2f) << "material " << i;
        EXPECT_GT(mat.ambient.r + mat.ambient.g + mat.ambient.b, 0.1f) << "material " << i;
        EXPECT_EQ(mat.emissive.r + mat.emissive.g + mat.emissive.b, 0.0f) << "material " << i;
    }
    for (std::size_t g = 0; g < m.groups.size(); ++g) {
        EXPECT_FALSE(m.groups[g].triangles.empty()) << "group " << g;
        EXPECT_GE(m.groups[g].material, 1) << "group " << g;
        EXPECT_LE(m.groups[g].material, static_cast<int>(m.materials.size())) << "group " << g;
    }
}

TEST(GeneratedMeshes, ProbeIndicesAndDeployedPoses)
{
    const Mesh m = LoadMeshFile(kMeshes / "VantorCraft/vantor_craft.msh");
    ASSERT_EQ(m.groups.size(), 25u);
    ASSERT_EQ(m.materials.size(), 12u);
    ExpectPlainMaterials(m);
    EXPECT_EQ(m.material_names[11], "heat_shield");
    EXPECT_EQ(m.groups[17].material, 12); // the shield group uses material 11
    for (int g = 0; g < 25; ++g) {
        if (g == 17) continue;
        EXPECT_LE(m.groups[g].material, 11) << "body group " << g << " must use materials 0-10";
    }

    // Stowed wings stand behind the shield, inside its rim.
    for (int g : {8, 9, 10, 11, 12, 13, 14, 15})
        for (const VECTOR3 &p : Moved(m, g, [](const VECTOR3 &p) { return p; })) {
            EXPECT_LT(p.z, 2.08) << "group " << g;
            EXPECT_LT(Radial(p), 1.40) << "group " << g;
        }
    // Deployed wings reach out sideways; a half turn of the panels keeps them on their side.
    const Rotation wing1{{0.746, 0, 0.436}, {0, 1, 0}, -90}, wing2{{-0.746, 0, 0.436}, {0, 1, 0}, 90};
    const Rotation turn1{{0.746, 0, 0.436}, {0, 0, 1}, -180}, turn2{{-0.746, 0, 0.436}, {0, 0, 1}, 180};
    for (int g : {8, 10})
        for (const VECTOR3 &p : Moved(m, g, [&](const VECTOR3 &p) { return wing1(turn1(p)); }))
            EXPECT_GT(p.x, 1.0);
    for (int g : {12, 14})
        for (const VECTOR3 &p : Moved(m, g, [&](const VECTOR3 &p) { return wing2(turn2(p)); }))
            EXPECT_LT(p.x, -1.0);
    // Deployed boom points aft, well clear of the bus.
    const Rotation root{{0.36, 0.608, -1.468}, {-0.866, 0.5, 0}, 200},
        knee{{0.356, 0.592, 0.392}, {-0.866, 0.5, 0}, 160};
    double tip_z = 0;
    for (const VECTOR3 &p : Moved(m, 5, [&](const VECTOR3 &p) { return root(knee(p)); }))
        tip_z = std::min(tip_z, p.z);
    EXPECT_LT(tip_z, -4.0);
    // Deployed antennas stick out past the shield rim, in front of its back face.
    const struct {
        int group;
        Rotation r;
    } antennas[] = {{21, {{0.96, 0.96, 2.247}, {0.7071, -0.7071, 0}, 105}},
                    {22, {{-0.96, -0.96, 2.247}, {-0.7071, 0.7071, 0}, 105}},
                    {23, {{-0.96, 0.96, 2.247}, {0.7071, 0.7071, 0}, 105}},
                    {24, {{0.96, -0.96, 2.247}, {-0.7071, -0.7071, 0}, 105}}};
    for (const auto &a : antennas) {
        double reach = 0;
        for (const VECTOR3 &p : Moved(m, a.group, a.r)) {
            reach = std::max(reach, Radial(p));
            EXPECT_GT(p.z, 2.08) << "antenna group " << a.group;
        }
        EXPECT_GT(reach, 2.5) << "antenna group " << a.group;
    }
    // Nothing that moves ends up inside the bus (octagon of inner radius 0.573, z -1.45..0.40).
    const std::pair<int, Transform> moving[] = {
        {2, [&](const VECTOR3 &p) { return root(knee(p)); }},
        {3, root},
        {4, root},
        {5, [&](const VECTOR3 &p) { return root(knee(p)); }},
        {16, Rotation{{-0.328, -0.935, 0.079}, {0, -0.1045, 0.9945}, -270}},
        {9, wing1},
        {13, wing2}};
    for (const auto &[g, f] : moving)
        for (const VECTOR3 &p : Moved(m, g, f))
            EXPECT_FALSE(Radial(p) < 0.55 && p.z > -1.43 && p.z < 0.38) << "group " << g << " inside the bus";
}

TEST(GeneratedMeshes, EarlyDesignIndicesAndDeployedPoses)
{
    const Mesh m = LoadMeshFile(kMeshes / "VantorEarly/vantor_early.msh");
    ASSERT_EQ(m.groups.size(), 30u);
    ASSERT_EQ(m.materials.size(), 9u);
    ExpectPlainMaterials(m);
    EXPECT_EQ(m.material_names[8], "heat_shield");
    EXPECT_EQ(m.groups[13].material, 9);

    // Bus box |x| < 0.40, |y| < 0.57, z -1.20..-0.30 (a little margin for the hinges).
    auto inside_bus = [](const VECTOR3 &p) {
        return std::fabs(p.x) < 0.38 && std::fabs(p.y) < 0.55 && p.z > -1.18 && p.z < -0.32;
    };
    const Rotation hga1{{0, 0.59, -0.255}, {1, 0, 0}, -60}, hga2{{0, 0.737, 0.022}, {1, 0, 0}, 110};
    const Rotation fpi1{{-0.735, 0, -0.294}, {0, 1, 0}, 60}, fpi2{{-0.73, 0, -0.647}, {0, 1, 0}, -25};
    const Rotation ant22{{0.681, 0.023, -1.287}, {-0.259, 0.966, 0}, 165};
    const Rotation ant21{{-0.36, 0.577, -1.287}, {-0.7071, -0.7071, 0}, 165};
    const Rotation ant20{{-0.32, -0.601, -1.287}, {0.966, -0.259, 0}, 165};
    const Rotation peri{{0.588, -0.258, -0.609}, {0.5, 0.866, 0}, -90};
    const Transform hga_dish = [&](const VECTOR3 &p) { return hga1(hga2(p)); };
    const Transform fpi_sensor = [&](const VECTOR3 &p) { return fpi1(fpi2(p)); };
    const std::pair<int, Transform> deployed[] = {
        {25, hga1},  {26, hga1},  {27, hga_dish},  {28, hga_dish},  {29, hga_dish},
        {3, fpi1},   {19, fpi1},  {2, fpi_sensor}, {4, fpi_sensor}, {22, ant22},
        {21, ant21}, {20, ant20}, {15, peri},      {16, peri},      {17, peri}};
    for (const auto &[g, f] : deployed)
        for (const VECTOR3 &p : Moved(m, g, f))
            EXPECT_FALSE(inside_bus(p)) << "deployed group " << g << " inside the bus";

    // Opened antennas reach forward beside the bus; the raised periscope points outwards.
    for (const auto &[g, r] : {std::pair{22, ant22}, std::pair{21, ant21}, std::pair{20, ant20}}) {
        double front = -10;
        for (const VECTOR3 &p : Moved(m, g, r))
            front = std::max(front, p.z);
        EXPECT_GT(front, 0.0) << "antenna group " << g;
    }
    for (const VECTOR3 &p : Moved(m, 16, peri))
        EXPECT_GT(p.x, 0.9);
    // The extended boom's tip is 2.4 m further aft: clear of the aft ring.
    for (const MeshVertex &v : m.groups[8].vertices)
        EXPECT_LT(v.z - 2.4, -3.5);
}

TEST(GeneratedMeshes, StageBodySpansTheMotorAndAdapter)
{
    const Mesh m = LoadMeshFile(kMeshes / "VantorCraft/vantor_stage.msh");
    ASSERT_GE(m.groups.size(), 1u);
    ExpectPlainMaterials(m);
    double zmin = 10, zmax = -10;
    for (const MeshGroup &g : m.groups)
        for (const MeshVertex &v : g.vertices) {
            zmin = std::min(zmin, v.z);
            zmax = std::max(zmax, v.z);
        }
    EXPECT_NEAR(zmin, -1.4, 0.05);
    EXPECT_NEAR(zmax, 2.2, 0.05);
}

} // namespace
} // namespace vantor::sim
