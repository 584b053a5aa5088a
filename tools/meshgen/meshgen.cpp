// vantor_meshgen MESHES_DIR
//
// Writes the three vessel meshes as MSHX1 text:
//   MESHES_DIR/VantorCraft/vantor_craft.msh  the probe
//   MESHES_DIR/VantorEarly/vantor_early.msh  the early design
//   MESHES_DIR/VantorCraft/vantor_stage.msh  the kick stage (the stage module mounts the probe mesh itself)
//
// The modules animate and recolour these meshes by group and material index, so the
// indices below are fixed; the shapes are low-poly boxes and cylinders placed around the
// modules' pivots so that every animation moves a part that is really there.
//
// Probe groups (vessel frame: x right, y up, z forward, heat shield at +z):
//    0 bus                        13 wing 2 arm (deploys about y at (-0.746, 0, 0.436))
//    1 heat shield struts         14 wing 2 outer panel
//    2 boom outer segment         15 wing 2 cooling spar
//    3 boom root segment          16 instrument cover (hinge at (-0.328, -0.935, 0.079))
//    4 boom root hinge fitting    17 heat shield (material 11)
//    5 boom tip magnetometer      18 thruster pods
//    6 launch adapter ring        19 radiators
//    7 imager housing             20 high-gain dish
//    8 wing 1 inner panel         21..24 electric-field antennas (hinges at (+-0.96, +-0.96, 2.247))
//    9 wing 1 arm (deploys about y at (0.746, 0, 0.436))
//   10 wing 1 outer panel         boom hinges: root (0.36, 0.608, -1.468) for 3, 4;
//   11 wing 1 cooling spar                     outer (0.356, 0.592, 0.392) for 2, 5
// Probe materials: 0-10 body (bus glow), 0-9 darkened on failure, 11 heat shield.
//
// Early-design groups:
//    0 bus                        15 periscope tube, 16 periscope head, 17 periscope window
//    1 aft thruster ring             (hinge at (0.588, -0.258, -0.609))
//    2 FPI sensor, 4 FPI elbow    18 thruster nozzles
//      (second hinge (-0.73, 0, -0.647)) 19 FPI root hinge
//    3 FPI root arm (hinge (-0.735, 0, -0.294))
//    5 FPI bracket                20, 21, 22 electric-field antennas (hinges at z = -1.287)
//    6 periscope bracket          23 dump vent
//    7 boom tip, 8 magnetometer   24 star tracker
//      (move 2.4 m aft)           25 HGA hinge fitting, 26 HGA arm (hinge (0, 0.59, -0.255))
//    9 boom middle section, 10, 11 its collars (move 1.6 m aft)
//   12 boom first section (moves 0.8 m aft)
//   13 heat shield (material 8)   27 HGA dish, 28 feed strut, 29 feed horn (hinge (0, 0.737, 0.022))
//   14 heat shield struts
// Early-design materials: 0-7 body, 8 heat shield.
//
// Stage groups: 0 motor case, 1 nozzle, 2 payload adapter, 3 attitude thruster pods.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <stdexcept>

#include "sim/mesh.h"

namespace {

using vantor::sim::Mesh;
using vantor::sim::MeshGroup;

constexpr double kDeg = std::numbers::pi / 180.0; // [rad]

VECTOR3 Unit(const VECTOR3 &v)
{
    return v / length(v);
}

// Any unit vector perpendicular to a.
VECTOR3 Perpendicular(const VECTOR3 &a)
{
    VECTOR3 ref = std::fabs(a.z) < 0.9 ? _V(0, 0, 1) : _V(1, 0, 0);
    return Unit(crossp(a, ref));
}

// Flat-shaded faces. Winding: (b - a) x (c - a) points out of the solid, the front-face
// rule of a left-handed frame.
class Shape {
public:
    explicit Shape(MeshGroup &g) : g_(g) {}

    void Triangle(VECTOR3 a, VECTOR3 b, VECTOR3 c, const VECTOR3 &outward)
    {
        VECTOR3 n = crossp(b - a, c - a);
        if (length(n) < 1e-12) return;
        if (dotp(n, outward) < 0) {
            std::swap(b, c);
            n = -n;
        }
        n = Unit(n);
        int base = static_cast<int>(g_.vertices.size());
        for (const VECTOR3 &p : {a, b, c})
            g_.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, 0, 0});
        g_.triangles.push_back({base, base + 1, base + 2});
    }

    void Quad(const VECTOR3 &a, const VECTOR3 &b, const VECTOR3 &c, const VECTOR3 &d, const VECTOR3 &outward)
    {
        Triangle(a, b, c, outward);
        Triangle(a, c, d, outward);
    }

    // Box about `centre` with unit axes e1, e2, e3 and half sizes h (m).
    void Box(const VECTOR3 &centre, const VECTOR3 &e1, const VECTOR3 &e2, const VECTOR3 &e3, const VECTOR3 &h)
    {
        const VECTOR3 ax[3] = {e1 * h.x, e2 * h.y, e3 * h.z};
        for (int i = 0; i < 3; ++i) {
            const VECTOR3 &u = ax[(i + 1) % 3], &v = ax[(i + 2) % 3];
            for (double s : {-1.0, 1.0}) {
                VECTOR3 c = centre + ax[i] * s;
                Quad(c - u - v, c + u - v, c + u + v, c - u + v, ax[i] * s);
            }
        }
    }

    void AxisBox(const VECTOR3 &centre, const VECTOR3 &h)
    {
        Box(centre, _V(1, 0, 0), _V(0, 1, 0), _V(0, 0, 1), h);
    }

    // Frustum from p0 (radius r0) to p1 (radius r1), n sides, first corner at `phase`; the
    // end caps can be left out where frusta are stacked.
    void Frustum(const VECTOR3 &p0, const VECTOR3 &p1, double r0, double r1, int n, double phase = 0,
                 bool cap0 = true, bool cap1 = true)
    {
        const VECTOR3 a = Unit(p1 - p0);
        const VECTOR3 u = Perpendicular(a), v = crossp(a, u);
        auto ring = [&](const VECTOR3 &c, double r, int k) {
            double t = phase + 2 * std::numbers::pi * k / n;
            return c + (u * std::cos(t) + v * std::sin(t)) * r;
        };
        for (int k = 0; k < n; ++k) {
            VECTOR3 q0 = ring(p0, r0, k), q1 = ring(p0, r0, k + 1), q2 = ring(p1, r1, k + 1),
                    q3 = ring(p1, r1, k);
            double tm = phase + 2 * std::numbers::pi * (k + 0.5) / n;
            VECTOR3 out = u * std::cos(tm) + v * std::sin(tm);
            if (r1 > 0 && r0 > 0)
                Quad(q0, q1, q2, q3, out);
            else if (r1 > 0)
                Triangle(p0, q2, q3, out);
            else
                Triangle(q0, q1, p1, out);
            if (cap0 && r0 > 0) Triangle(p0, q1, q0, -a);
            if (cap1 && r1 > 0) Triangle(p1, q3, q2, a);
        }
    }

    void Rod(const VECTOR3 &p0, const VECTOR3 &p1, double r) { Frustum(p0, p1, r, r, 6); }

private:
    MeshGroup &g_;
};

// A material: diffuse colour, ambient a fraction of it, a little specular, no emission.
MATERIAL Material(float r, float g, float b, float shine = 0.2f, float power = 10.0f)
{
    MATERIAL m{};
    m.diffuse = {r, g, b, 1.0f};
    m.ambient = {r * 0.5f, g * 0.5f, b * 0.5f, 1.0f};
    m.specular = {shine, shine, shine, 1.0f};
    m.power = power;
    m.emissive = {0, 0, 0, 1.0f};
    return m;
}

struct MeshBuilder {
    Mesh mesh;

    MeshBuilder(int groups, std::initializer_list<std::pair<const char *, MATERIAL>> materials)
    {
        mesh.groups.resize(static_cast<std::size_t>(groups));
        for (const auto &[name, m] : materials) {
            mesh.material_names.emplace_back(name);
            mesh.materials.push_back(m);
        }
    }

    // Group `index` gets a label and a 0-based material; returns a shape writer for it.
    Shape Group(int index, const char *label, int material)
    {
        MeshGroup &g = mesh.groups.at(static_cast<std::size_t>(index));
        g.label = label;
        g.material = material + 1;
        return Shape(g);
    }

    Mesh Done() const
    {
        for (std::size_t i = 0; i < mesh.groups.size(); ++i)
            if (mesh.groups[i].triangles.empty())
                throw std::logic_error("mesh group " + std::to_string(i) + " is empty");
        return mesh;
    }
};

// ---------------------------------------------------------------------------------------
// Probe
// ---------------------------------------------------------------------------------------
Mesh ProbeMesh()
{
    MeshBuilder b(25, {
                          {"bus_body", Material(0.62f, 0.60f, 0.55f)},                // 0
                          {"adapter", Material(0.75f, 0.75f, 0.78f, 0.5f)},           // 1
                          {"truss", Material(0.28f, 0.28f, 0.30f)},                   // 2
                          {"boom", Material(0.86f, 0.86f, 0.82f)},                    // 3
                          {"magnetometer", Material(0.80f, 0.65f, 0.25f)},            // 4
                          {"solar_cell", Material(0.10f, 0.14f, 0.38f, 0.6f, 30.0f)}, // 5
                          {"wing_frame", Material(0.55f, 0.55f, 0.58f)},              // 6
                          {"antenna", Material(0.70f, 0.68f, 0.66f, 0.5f)},           // 7
                          {"instrument", Material(0.30f, 0.30f, 0.33f)},              // 8
                          {"cover", Material(0.78f, 0.60f, 0.20f)},                   // 9
                          {"radiator", Material(0.88f, 0.88f, 0.90f)},                // 10
                          {"heat_shield", Material(0.93f, 0.93f, 0.90f, 0.05f)},      // 11
                      });
    const VECTOR3 X = _V(1, 0, 0), Y = _V(0, 1, 0), Z = _V(0, 0, 1);

    // Octagonal bus with flat faces towards the axes.
    b.Group(0, "bus", 0).Frustum(_V(0, 0, -1.45), _V(0, 0, 0.40), 0.62, 0.62, 8, 22.5 * kDeg);
    {
        Shape s = b.Group(1, "shield_struts", 2);
        for (int k = 0; k < 6; ++k) {
            double t = (30 + 60 * k) * kDeg;
            s.Rod(_V(0.5 * std::cos(t), 0.5 * std::sin(t), 0.40),
                  _V(0.9 * std::cos(t), 0.9 * std::sin(t), 2.08), 0.025);
        }
    }

    // Magnetometer boom, folded along the bus: root segment from the root hinge forward
    // to the outer hinge, outer segment folded back beside it.
    const VECTOR3 boom_root = _V(0.36, 0.608, -1.468), boom_knee = _V(0.356, 0.592, 0.392);
    const VECTOR3 boom_out =
        Unit(_V(boom_root.x, boom_root.y, 0)) * 0.06; // outer segment beside the root one
    const VECTOR3 boom_tip = boom_knee + boom_out - Z * 1.70;
    b.Group(2, "boom_outer", 3).Rod(boom_knee + boom_out, boom_tip, 0.02);
    b.Group(3, "boom_root", 3).Rod(boom_root, boom_knee, 0.025);
    {
        Shape s = b.Group(4, "boom_root_fitting", 4);
        s.AxisBox(boom_root, _V(0.05, 0.05, 0.05));
        s.AxisBox((boom_root + boom_knee) / 2, _V(0.04, 0.04, 0.06)); // inboard magnetometer
    }
    {
        Shape s = b.Group(5, "boom_tip_magnetometer", 4);
        s.AxisBox(boom_tip - Z * 0.05, _V(0.06, 0.06, 0.08));
        s.AxisBox(boom_knee + boom_out / 2, _V(0.045, 0.045, 0.04)); // knee fitting
    }
    b.Group(6, "adapter_ring", 1).Frustum(_V(0, 0, -1.58), _V(0, 0, -1.45), 0.45, 0.45, 16);

    // Imager on the bus side under its cover; the cover swings about a hinge at its outer edge.
    const VECTOR3 cover_hinge = _V(-0.328, -0.935, 0.079);
    const VECTOR3 imager_out = Unit(_V(cover_hinge.x, cover_hinge.y, 0)), imager_side = crossp(Z, imager_out);
    b.Group(7, "imager", 8)
        .Box(imager_out * 0.76 + Z * -0.14, imager_out, imager_side, Z, _V(0.21, 0.15, 0.21));
    b.Group(16, "imager_cover", 9)
        .Box(cover_hinge - imager_out * 0.21 + Z * 0.012, imager_out, imager_side, Z, _V(0.21, 0.16, 0.012));

    // Solar wings, stowed pointing forward beside the bus in the shield's shadow; the
    // arms turn out about y, the panels turn about the arm's axis (z through the pivot).
    for (int side : {1, -1}) {
        const VECTOR3 pivot = _V(0.746 * side, 0, 0.436);
        const int arm = side > 0 ? 9 : 13, inner = side > 0 ? 8 : 12, outer = side > 0 ? 10 : 14;
        const int spar = side > 0 ? 11 : 15;
        const char *tag = side > 0 ? "wing1_" : "wing2_";
        {
            Shape s = b.Group(arm, (std::string(tag) + "arm").c_str(), 6);
            s.AxisBox(pivot, _V(0.05, 0.05, 0.05));
            s.Rod(pivot, pivot + Z * 0.76, 0.03);
        }
        b.Group(inner, (std::string(tag) + "inner_panel").c_str(), 5)
            .Box(pivot + Z * 0.64, X, Y, Z, _V(0.01, 0.26, 0.30));
        b.Group(outer, (std::string(tag) + "outer_panel").c_str(), 5)
            .Box(pivot + Z * 1.26, X, Y, Z, _V(0.01, 0.26, 0.29));
        b.Group(spar, (std::string(tag) + "cooling_spar").c_str(), 6)
            .Rod(pivot + _V(0, 0.28, 0.32), pivot + _V(0, 0.28, 1.56), 0.015);
    }

    b.Group(17, "heat_shield", 11).Frustum(_V(0, 0, 2.08), _V(0, 0, 2.235), 1.30, 1.42, 24);
    {
        Shape s = b.Group(18, "thruster_pods", 1);
        for (int k = 0; k < 4; ++k) {
            double t = (45 + 90 * k) * kDeg;
            VECTOR3 c = _V(0.50 * std::cos(t), 0.50 * std::sin(t), -1.40);
            s.Frustum(c, c - Z * 0.12, 0.03, 0.06, 8);
        }
    }
    {
        Shape s = b.Group(19, "radiators", 10);
        for (int side : {1, -1})
            s.AxisBox(_V(0, 0.78 * side, 1.05), _V(0.40, 0.01, 0.45));
    }
    b.Group(20, "hga_dish", 3).Frustum(_V(0, -0.62, -1.0), _V(0, -0.74, -1.0), 0.05, 0.28, 12);

    // Electric-field antennas at the shield rim, stowed pointing forward and leaning 15
    // degrees inwards; they open 105 degrees to lie radially along the shield.
    const int antennas[4] = {21, 22, 23, 24};
    const VECTOR3 hinges[4] = {_V(0.96, 0.96, 2.247), _V(-0.96, -0.96, 2.247), _V(-0.96, 0.96, 2.247),
                               _V(0.96, -0.96, 2.247)};
    for (int i = 0; i < 4; ++i) {
        const VECTOR3 radial = Unit(_V(hinges[i].x, hinges[i].y, 0));
        const VECTOR3 dir = Z * std::cos(15 * kDeg) - radial * std::sin(15 * kDeg);
        Shape s = b.Group(antennas[i], ("ef_antenna_" + std::to_string(i + 1)).c_str(), 7);
        s.AxisBox(hinges[i], _V(0.04, 0.04, 0.03));
        s.Rod(hinges[i], hinges[i] + dir * 1.8, 0.012);
    }
    return b.Done();
}

// ---------------------------------------------------------------------------------------
// Early design
// ---------------------------------------------------------------------------------------
Mesh EarlyMesh()
{
    MeshBuilder b(30, {
                          {"bus_body", Material(0.60f, 0.58f, 0.52f)},           // 0
                          {"aluminium", Material(0.75f, 0.75f, 0.78f, 0.5f)},    // 1
                          {"truss", Material(0.28f, 0.28f, 0.30f)},              // 2
                          {"boom", Material(0.86f, 0.86f, 0.82f)},               // 3
                          {"magnetometer", Material(0.80f, 0.65f, 0.25f)},       // 4
                          {"hga", Material(0.90f, 0.90f, 0.88f)},                // 5
                          {"antenna", Material(0.70f, 0.68f, 0.66f, 0.5f)},      // 6
                          {"instrument", Material(0.32f, 0.32f, 0.36f)},         // 7
                          {"heat_shield", Material(0.93f, 0.93f, 0.90f, 0.05f)}, // 8
                      });
    const VECTOR3 X = _V(1, 0, 0), Y = _V(0, 1, 0), Z = _V(0, 0, 1);

    // Box bus, narrow across x so the instrument arm can fold in beside it.
    b.Group(0, "bus", 0).AxisBox(_V(0, 0, -0.75), _V(0.40, 0.57, 0.45));
    b.Group(1, "thruster_ring", 1).Frustum(_V(0, 0, -1.43), _V(0, 0, -1.20), 0.62, 0.62, 8, 22.5 * kDeg);
    b.Group(13, "heat_shield", 8).Frustum(_V(0, 0, 1.00), _V(0, 0, 1.15), 1.20, 1.30, 24);
    {
        Shape s = b.Group(14, "shield_struts", 2);
        for (int sx : {1, -1})
            for (int sy : {1, -1})
                s.Rod(_V(0.36 * sx, 0.52 * sy, -0.30), _V(0.55 * sx, 0.55 * sy, 1.00), 0.025);
    }

    // Telescoping boom nested inside the bus; its sections slide out aft.
    b.Group(12, "boom_section_1", 3).Rod(_V(0, 0, -0.63), _V(0, 0, -1.43), 0.05);
    b.Group(9, "boom_section_2", 3).Rod(_V(0, 0, -0.63), _V(0, 0, -1.43), 0.04);
    b.Group(10, "boom_section_2_collar_a", 1).Frustum(_V(0, 0, -0.66), _V(0, 0, -0.70), 0.045, 0.045, 8);
    b.Group(11, "boom_section_2_collar_b", 1).Frustum(_V(0, 0, -1.36), _V(0, 0, -1.40), 0.045, 0.045, 8);
    b.Group(7, "boom_tip", 3).Rod(_V(0, 0, -0.63), _V(0, 0, -1.43), 0.03);
    b.Group(8, "boom_magnetometer", 4).AxisBox(_V(0, 0, -1.47), _V(0.06, 0.06, 0.04));

    // Instrument arm (FPI) on the -x side: root arm from its hinge aft to the elbow,
    // sensor outboard of the elbow.
    const VECTOR3 fpi_root = _V(-0.735, 0, -0.294), fpi_elbow = _V(-0.73, 0, -0.647);
    b.Group(5, "fpi_bracket", 1).AxisBox(_V(-0.57, 0, -0.294), _V(0.17, 0.05, 0.05));
    b.Group(19, "fpi_root_hinge", 1).Frustum(fpi_root - Y * 0.06, fpi_root + Y * 0.06, 0.035, 0.035, 8);
    b.Group(3, "fpi_root_arm", 7).Rod(fpi_root, fpi_elbow, 0.025);
    b.Group(4, "fpi_elbow", 1).AxisBox(fpi_elbow, _V(0.03, 0.03, 0.03));
    b.Group(2, "fpi_sensor", 7).AxisBox(fpi_elbow + _V(-0.2, 0, 0), _V(0.15, 0.1, 0.08));

    // Periscope on the +x side, stowed forward, rising outwards.
    const VECTOR3 peri = _V(0.588, -0.258, -0.609);
    b.Group(6, "periscope_bracket", 1).AxisBox(_V(0.49, -0.258, -0.609), _V(0.09, 0.05, 0.05));
    b.Group(15, "periscope_tube", 7).Rod(peri, peri + Z * 0.50, 0.04);
    b.Group(16, "periscope_head", 7).AxisBox(peri + Z * 0.56, _V(0.06, 0.06, 0.06));
    b.Group(17, "periscope_window", 1).AxisBox(peri + _V(0, 0.065, 0.56), _V(0.04, 0.005, 0.04));

    {
        Shape s = b.Group(18, "thruster_nozzles", 1);
        const VECTOR3 nozzles[4] = {_V(0, -0.557, -1.429), _V(0, 0.557, -1.429), _V(-0.557, 0, -1.429),
                                    _V(0.557, 0, -1.429)};
        for (const VECTOR3 &p : nozzles)
            s.Frustum(p, p - Z * 0.10, 0.02, 0.05, 8);
    }

    // Electric-field antennas at the aft ring, stowed pointing aft; they swing out
    // through the radial direction to point forward past the shield's edge.
    const int antennas[3] = {22, 21, 20};
    const VECTOR3 hinges[3] = {_V(0.681, 0.023, -1.287), _V(-0.36, 0.577, -1.287), _V(-0.32, -0.601, -1.287)};
    for (int i = 0; i < 3; ++i) {
        Shape s = b.Group(antennas[i], ("ef_antenna_" + std::to_string(antennas[i])).c_str(), 6);
        s.AxisBox(hinges[i], _V(0.035, 0.035, 0.035));
        s.Rod(hinges[i], hinges[i] - Z * 1.5, 0.012);
    }
    b.Group(23, "dump_vent", 1).Frustum(_V(0.40, 0.3, -0.429), _V(0.46, 0.3, -0.429), 0.03, 0.05, 8);
    b.Group(24, "star_tracker", 7).AxisBox(_V(-0.2, -0.62, -0.9), _V(0.07, 0.05, 0.07));

    // High-gain antenna on the bus's upper front edge, folded flat under the shield.
    const VECTOR3 hga_root = _V(0, 0.59, -0.255), hga_knee = _V(0, 0.737, 0.022);
    const VECTOR3 dish = hga_knee + _V(0, 0.05, 0.30);
    b.Group(25, "hga_hinge", 1).AxisBox(hga_root, _V(0.06, 0.03, 0.03));
    b.Group(26, "hga_arm", 1).Rod(hga_root, hga_knee, 0.02);
    b.Group(27, "hga_dish", 5).Frustum(dish - Y * 0.02, dish + Y * 0.06, 0.30, 0.08, 16);
    b.Group(28, "hga_feed_strut", 1).Rod(dish + Y * 0.06, dish + Y * 0.25, 0.01);
    b.Group(29, "hga_feed_horn", 1).Frustum(dish + Y * 0.25, dish + Y * 0.21, 0.02, 0.04, 8);
    (void)X;
    return b.Done();
}

// ---------------------------------------------------------------------------------------
// Kick stage (solid motor from z = -1.4 to the payload interface at 2.2)
// ---------------------------------------------------------------------------------------
Mesh StageMesh()
{
    MeshBuilder b(4, {
                         {"motor_case", Material(0.35f, 0.35f, 0.37f)},    // 0
                         {"nozzle", Material(0.20f, 0.19f, 0.18f)},        // 1
                         {"adapter", Material(0.75f, 0.75f, 0.78f, 0.5f)}, // 2
                         {"rcs", Material(0.60f, 0.60f, 0.62f)},           // 3
                     });
    const VECTOR3 Z = _V(0, 0, 1);
    {
        Shape s = b.Group(0, "motor_case", 0);
        s.Frustum(_V(0, 0, -1.00), _V(0, 0, -0.70), 0.35, 0.62, 16, 0, true, false);
        s.Frustum(_V(0, 0, -0.70), _V(0, 0, 0.80), 0.62, 0.62, 16, 0, false, false);
        s.Frustum(_V(0, 0, 0.80), _V(0, 0, 1.10), 0.62, 0.42, 16, 0, false, true);
    }
    b.Group(1, "nozzle", 1).Frustum(_V(0, 0, -1.00), _V(0, 0, -1.40), 0.14, 0.40, 16);
    b.Group(2, "payload_adapter", 2).Frustum(_V(0, 0, 1.10), _V(0, 0, 2.20), 0.42, 0.30, 16);
    {
        Shape s = b.Group(3, "rcs_pods", 3);
        for (double y : {0.70, -0.70})
            s.AxisBox(_V(0, y, -0.655), _V(0.09, 0.06, 0.06));
        (void)Z;
    }
    return b.Done();
}

void Write(const std::filesystem::path &file, const Mesh &mesh)
{
    std::filesystem::create_directories(file.parent_path());
    const std::filesystem::path tmp = file.string() + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << vantor::sim::WriteMesh(mesh);
        if (!out) throw std::runtime_error(tmp.string() + ": cannot write");
    }
    std::filesystem::rename(tmp, file);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::cerr << "usage: vantor_meshgen MESHES_DIR\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        Write(dir / "VantorCraft" / "vantor_craft.msh", ProbeMesh());
        Write(dir / "VantorEarly" / "vantor_early.msh", EarlyMesh());
        Write(dir / "VantorCraft" / "vantor_stage.msh", StageMesh());
    } catch (const std::exception &e) {
        std::cerr << "vantor_meshgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
