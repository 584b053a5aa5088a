// The Solar System: the Sun, the eight planets and the Moon with their IAU constants, their
// motion from the ERFA ephemerides about the solar system's barycentre (the origin of the global
// frame, as the real simulator has it), and the spheres of influence that decide a vessel's
// reference body.
#include <erfa.h>

#include <cmath>

#include "sim/src/internal.h"

namespace vantor::sim {

namespace {

struct EphemerisParams {
    double au_m;             // [m]
    double day_s;            // [s]
    double obliquity_arcsec; // [arcsec] J2000 mean obliquity of the ecliptic
    double mjd_zero_jd;      // [d] JD of MJD 0
    double node_s;           // [s] spacing of the interpolation nodes
};
constexpr double kArcsec_rad = 3.14159265358979323846 / 648000.0;
constexpr EphemerisParams kEphemeris{149597870700.0, 86400.0, 84381.406, 2400000.5, 3600.0};

// The pull of each body is the IAU / DE430 value; what a module reads of a body through the
// binding (oapiGetSize, oapiGetMass) is what the real simulator's body configuration gives, so
// that a module sees the same Sun in both.
struct BodyConstants {
    const char *name;
    double gm_m3_s2; // [m^3/s^2] IAU / DE430
    double radius_m; // [m]  the platform's
    double mass_kg;  // [kg] the platform's
    double a_m;      // [m]  semi-major axis about the parent, for the sphere of influence
};
constexpr double kAu_m = kEphemeris.au_m;
constexpr BodyConstants kBodies[detail::kBodyCount] = {
    {"Sun", 1.32712440018e20, 6.96e8, 1.9889194444e30, 0},
    {"Mercury", 2.2031868551e13, 2.4394e6, 3.301880e23, 0.38709893 * kAu_m},
    {"Venus", 3.24858592e14, 6.05184e6, 4.86855374e24, 0.72333199 * kAu_m},
    {"Earth", 3.986004418e14, 6.37101e6, 5.973698968e24, 1.00000011 * kAu_m},
    {"Mars", 4.282837362e13, 3.39e6, 6.418542e23, 1.52366231 * kAu_m},
    {"Jupiter", 1.26686534e17, 6.9911e7, 1.8986111e27, 5.20336301 * kAu_m},
    {"Saturn", 3.7931187e16, 5.8232e7, 5.6846272e26, 9.53707032 * kAu_m},
    {"Uranus", 5.793939e15, 2.5362e7, 8.6832054e25, 19.19126393 * kAu_m},
    {"Neptune", 6.836529e15, 2.4624e7, 1.024569e26, 30.06896348 * kAu_m},
    {"Moon", 4.902800066e12, 1.738e6, 7.347673176382784e22, 3.84399e8},
};

constexpr int Parent(int i)
{
    return i == detail::kMoon ? detail::kEarth : detail::kSun;
}

} // namespace

std::array<detail::Body, detail::kBodyCount> detail::MakeBodies()
{
    auto make = [](int i) {
        const BodyConstants &c = kBodies[i];
        // Laplace's radius a (m / M)^(2/5); the Sun's reaches everywhere.
        const double soi =
            i == kSun ? INFINITY : c.a_m * std::pow(c.gm_m3_s2 / kBodies[Parent(i)].gm_m3_s2, 0.4);
        return Body(c.name, c.gm_m3_s2, c.radius_m, c.mass_kg, soi);
    };
    return {make(0), make(1), make(2), make(3), make(4), make(5), make(6), make(7), make(8), make(9)};
}

const detail::World::BodyNode &detail::World::BodyNodeAt(long hour) const
{
    for (const BodyNode &n : body_nodes)
        if (n.mjd0 == mjd0 && n.hour == hour) return n;
    BodyNode &n = body_nodes[next_body_node];
    next_body_node = (next_body_node + 1) % body_nodes.size();
    // Two-part date: the start date and the time since, so no precision is lost.
    const double d1 = kEphemeris.mjd_zero_jd + mjd0;
    const double d2 = static_cast<double>(hour) * kEphemeris.node_s / kEphemeris.day_s;
    const double eps = kEphemeris.obliquity_arcsec * kArcsec_rad;
    const double ce = std::cos(eps), se = std::sin(eps);
    // Equatorial -> ecliptic (right-handed X, Y, Z), then into our left-handed (X, Z, Y).
    auto to_frame = [&](const double *v) {
        const double x = v[0], y = ce * v[1] + se * v[2], z = -se * v[1] + ce * v[2];
        return VECTOR3{x, z, y};
    };
    constexpr double kAuPerDay = kEphemeris.au_m / kEphemeris.day_s;
    auto put = [&](int i, const double pv[2][3]) {
        n.pos[i] = to_frame(pv[0]) * kEphemeris.au_m;
        n.vel[i] = to_frame(pv[1]) * kAuPerDay;
    };
    double pv[2][3], pvb[2][3];
    eraEpv00(d1, d2, pv, pvb);
    put(kEarth, pv);
    // The Sun about the barycentre: the Earth's barycentric state less its heliocentric one.
    double sun[2][3];
    for (int a = 0; a < 2; ++a)
        for (int c = 0; c < 3; ++c)
            sun[a][c] = pvb[a][c] - pv[a][c];
    // eraPlan94 numbers the planets from Mercury (1); its 3 is the Earth-Moon barycentre.
    const int plan94[] = {kMercury, kVenus, -1, kMars, kJupiter, kSaturn, kUranus, kNeptune};
    for (int np = 1; np <= 8; ++np) {
        if (plan94[np - 1] < 0) continue;
        eraPlan94(d1, d2, np, pv); // outside 1000 BC .. 3000 AD it warns and still answers
        put(plan94[np - 1], pv);
    }
    eraMoon98(d1, d2, pv); // geocentric
    put(kMoon, pv);
    n.pos[kMoon] += n.pos[kEarth];
    n.vel[kMoon] += n.vel[kEarth];
    put(kSun, sun);
    for (int i = kMercury; i < kBodyCount; ++i) {
        n.pos[i] += n.pos[kSun];
        n.vel[i] += n.vel[kSun];
    }
    n.mjd0 = mjd0;
    n.hour = hour;
    return n;
}

void detail::World::BodiesAt(double t, BodyStates *pos, BodyStates *vel) const
{
    // Cubic Hermite between hourly nodes: well under a metre off the ephemeris itself for
    // every body, and every sub-step of every vessel sees the same smooth motion.
    constexpr double h = kEphemeris.node_s;
    const double k_f = std::floor(t / h);
    const long k = static_cast<long>(k_f);
    const BodyNode &a = BodyNodeAt(k);
    const BodyNode &b = BodyNodeAt(k + 1);
    const double u = t / h - k_f, u2 = u * u, u3 = u2 * u;
    const double h00 = 2 * u3 - 3 * u2 + 1, h10 = (u3 - 2 * u2 + u) * h, h01 = -2 * u3 + 3 * u2,
                 h11 = (u3 - u2) * h;
    if (pos != nullptr)
        for (int i = 0; i < kBodyCount; ++i)
            (*pos)[i] = a.pos[i] * h00 + a.vel[i] * h10 + b.pos[i] * h01 + b.vel[i] * h11;
    if (vel != nullptr) {
        const double d00 = (6 * u2 - 6 * u) / h, d10 = 3 * u2 - 4 * u + 1, d01 = -d00, d11 = 3 * u2 - 2 * u;
        for (int i = 0; i < kBodyCount; ++i)
            (*vel)[i] = a.pos[i] * d00 + a.vel[i] * d10 + b.pos[i] * d01 + b.vel[i] * d11;
    }
}

const detail::World::BodySample &detail::World::BodySampleAt(double t, bool with_vel) const
{
    for (BodySample &b : body_samples) {
        if (b.mjd0 != mjd0 || b.t != t) continue;
        if (with_vel && !b.has_vel) BodiesAt(t, nullptr, &b.vel);
        b.has_vel = b.has_vel || with_vel;
        return b;
    }
    BodySample &b = body_samples[next_body_sample];
    next_body_sample = (next_body_sample + 1) % body_samples.size();
    BodiesAt(t, &b.pos, with_vel ? &b.vel : nullptr);
    b.has_vel = with_vel;
    b.mjd0 = mjd0;
    b.t = t;
    return b;
}

void detail::World::UpdateBodies()
{
    BodyStates pos{}, vel{};
    BodiesAt(t_s, &pos, &vel);
    for (int i = 0; i < kBodyCount; ++i) {
        bodies[i].pos = pos[i];
        bodies[i].vel = vel[i];
    }
}

detail::Body *detail::World::InfluenceAt(const VECTOR3 &p)
{
    // The spheres of the planets do not overlap; the Moon's lies inside the Earth's.
    for (int i = kMercury; i <= kNeptune; ++i) {
        if (length(p - bodies[i].pos) >= bodies[i].soi_m) continue;
        if (i == kEarth && length(p - bodies[kMoon].pos) < bodies[kMoon].soi_m) return &bodies[kMoon];
        return &bodies[i];
    }
    return &bodies[kSun];
}

void detail::World::FollowInfluence()
{
    for (auto &v : vessels)
        v->ref = InfluenceAt(v->pos);
}

detail::Body *detail::World::FindBody(std::string_view name)
{
    for (Body &b : bodies)
        if (name == b.name) return &b;
    return nullptr;
}

} // namespace vantor::sim
