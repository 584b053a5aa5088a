// Frame conventions and the Solar System: the rotation algebra of the attitude
// convention and the Earth's heliocentric position from the ERFA ephemeris.
#include <erfa.h>

#include <algorithm>
#include <cmath>

#include "internal.h"

namespace vantor::sim {

namespace {

struct EphemerisParams {
    double au_m;             // [m]
    double day_s;            // [s]
    double obliquity_arcsec; // [arcsec] J2000 mean obliquity of the ecliptic
    double mjd_zero_jd;      // [d] JD of MJD 0
};
constexpr double kArcsec_rad = 3.14159265358979323846 / 648000.0;
constexpr EphemerisParams kEphemeris{149597870700.0, 86400.0, 84381.406, 2400000.5};

detail::World *g_current = nullptr;

} // namespace

detail::World *Current()
{
    return g_current;
}
void SetCurrent(detail::World *world)
{
    g_current = world;
}

namespace detail {

MATRIX3 Mul(const MATRIX3 &a, const MATRIX3 &b)
{
    return {a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31, a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32,
            a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33, a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31,
            a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32, a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33,
            a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31, a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32,
            a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33};
}

MATRIX3 RotationAbout(const VECTOR3 &phi)
{
    double angle = length(phi);
    // Past 1e154 rad the squares overflow; the scaled form is kept for those alone.
    if (!std::isfinite(angle)) angle = std::hypot(phi.x, phi.y, phi.z);
    if (angle == 0.0) return Identity();
    const VECTOR3 u = phi / angle;
    // The convention's sense is the opposite of the right-handed one: Rodrigues with -angle,
    // E = cos I - sin [u]x + (1 - cos) u u^T.
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
    return {c + k * u.x * u.x,        s * u.z + k * u.x * u.y,  -s * u.y + k * u.x * u.z,
            -s * u.z + k * u.y * u.x, c + k * u.y * u.y,        s * u.x + k * u.y * u.z,
            s * u.y + k * u.z * u.x,  -s * u.x + k * u.z * u.y, c + k * u.z * u.z};
}

MATRIX3 EulerToMatrix(const VECTOR3 &arot)
{
    const double ca = std::cos(arot.x), sa = std::sin(arot.x);
    const double cb = std::cos(arot.y), sb = std::sin(arot.y);
    const double cg = std::cos(arot.z), sg = std::sin(arot.z);
    const MATRIX3 rx{1, 0, 0, 0, ca, sa, 0, -sa, ca};
    const MATRIX3 ry{cb, 0, -sb, 0, 1, 0, sb, 0, cb};
    const MATRIX3 rz{cg, sg, 0, -sg, cg, 0, 0, 0, 1};
    return Mul(rx, Mul(ry, rz));
}

VECTOR3 MatrixToEuler(const MATRIX3 &r)
{
    // R = Rx(a) Ry(b) Rz(g): m13 = -sin b, m23 = sin a cos b, m33 = cos a cos b,
    // m12 = cos b sin g, m11 = cos b cos g.
    const double sb = std::clamp(-r.m13, -1.0, 1.0);
    const double b = std::asin(sb);
    if (std::abs(sb) > 1.0 - 1e-12) {
        // Gimbal lock: only a -/+ g is defined; put it all into a.
        return {std::atan2(-r.m32, r.m22), b, 0.0};
    }
    return {std::atan2(r.m23, r.m33), b, std::atan2(r.m12, r.m11)};
}

void Orthonormalize(MATRIX3 &r)
{
    // Gram-Schmidt on the columns (the images of the vessel axes).
    VECTOR3 x{r.m11, r.m21, r.m31}, y{r.m12, r.m22, r.m32};
    x = x / length(x);
    y = y - x * dotp(x, y);
    y = y / length(y);
    const VECTOR3 z = crossp(x, y); // a proper rotation keeps z = x cross y in components
    r = {x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z};
}

double VesselRec::PropellantMass() const
{
    double m = 0;
    for (const Tank &t : tanks)
        m += t.mass_kg;
    return m;
}

Group *VesselRec::FindGroup(int type)
{
    for (Group &g : groups)
        if (g.type == type) return &g;
    return nullptr;
}

} // namespace detail

const detail::World::EarthNode &detail::World::EarthNodeAt(long hour) const
{
    for (const EarthNode &n : earth_nodes)
        if (n.mjd0 == mjd0 && n.hour == hour) return n;
    EarthNode &n = earth_nodes[earth_next_node];
    earth_next_node = (earth_next_node + 1) % earth_nodes.size();
    double pvh[2][3], pvb[2][3];
    // Two-part date: the start date and the hours since, so no precision is lost.
    eraEpv00(kEphemeris.mjd_zero_jd + mjd0, static_cast<double>(hour) / 24.0, pvh, pvb);
    const double eps = kEphemeris.obliquity_arcsec * kArcsec_rad;
    const double ce = std::cos(eps), se = std::sin(eps);
    // Equatorial -> ecliptic (right-handed X, Y, Z), then into our left-handed (X, Z, Y).
    auto to_frame = [&](const double *v) {
        const double x = v[0], y = ce * v[1] + se * v[2], z = -se * v[1] + ce * v[2];
        return VECTOR3{x, z, y};
    };
    n.mjd0 = mjd0;
    n.hour = hour;
    n.pos = to_frame(pvh[0]) * kEphemeris.au_m;
    n.vel = to_frame(pvh[1]) * (kEphemeris.au_m / kEphemeris.day_s);
    return n;
}

void detail::World::EarthAt(double t, VECTOR3 *pos, VECTOR3 *vel) const
{
    for (const EarthSample &e : earth_samples) {
        if (e.mjd0 == mjd0 && e.t == t) {
            if (pos != nullptr) *pos = e.pos;
            if (vel != nullptr) *vel = e.vel;
            return;
        }
    }
    // Cubic Hermite between hourly ephemeris nodes: far below a millimetre off the
    // ephemeris itself, and one ephemeris evaluation per simulated hour.
    constexpr double h = 3600.0; // [s]
    const long k = static_cast<long>(std::floor(t / h));
    const EarthNode a = EarthNodeAt(k);
    const EarthNode b = EarthNodeAt(k + 1);
    const double u = t / h - static_cast<double>(k), u2 = u * u, u3 = u2 * u;
    EarthSample &e = earth_samples[earth_next_sample];
    earth_next_sample = (earth_next_sample + 1) % earth_samples.size();
    e.mjd0 = mjd0;
    e.t = t;
    e.pos = a.pos * (2 * u3 - 3 * u2 + 1) + a.vel * ((u3 - 2 * u2 + u) * h) + b.pos * (-2 * u3 + 3 * u2) +
            b.vel * ((u3 - u2) * h);
    e.vel = a.pos * ((6 * u2 - 6 * u) / h) + a.vel * (3 * u2 - 4 * u + 1) + b.pos * ((-6 * u2 + 6 * u) / h) +
            b.vel * (3 * u2 - 2 * u);
    if (pos != nullptr) *pos = e.pos;
    if (vel != nullptr) *vel = e.vel;
}

void detail::World::UpdateBodies()
{
    EarthAt(t_s, &earth.pos, &earth.vel);
    sun.pos = {0, 0, 0};
    sun.vel = {0, 0, 0};
}

} // namespace vantor::sim
