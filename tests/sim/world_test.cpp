// The Solar System through the real host: every body by name with its size and place, the
// reference body following the spheres of influence, and a translation that keeps its
// accuracy at any time acceleration.
#include <erfa.h>

#include <sstream>

#include "tests/sim/sim_test_util.h"

namespace vantor::sim::testing {
namespace {

OBJHANDLE Body(const char *name)
{
    return oapiGetGbodyByName(const_cast<char *>(name));
}

VECTOR3 BodyPos(const char *name)
{
    VECTOR3 p{};
    oapiGetGlobalPos(Body(name), &p);
    return p;
}

// Where a body is relative to the Sun: the global frame's origin is the solar system's
// barycentre, as the real simulator's.
VECTOR3 FromSun(const char *name)
{
    return BodyPos(name) - BodyPos("Sun");
}

// One test vessel in a scenario, at pos/vel relative to `body`.
std::string OneVessel(double mjd, const char *body, VECTOR3 pos, VECTOR3 vel)
{
    std::ostringstream s;
    s.precision(17);
    s << "BEGIN_ENVIRONMENT\n  Date MJD " << mjd << "\nEND_ENVIRONMENT\nBEGIN_SHIPS\nV:VantorTest/probe\n"
      << "  STATUS Orbiting " << body << "\n  RPOS " << pos.x << " " << pos.y << " " << pos.z << "\n  RVEL "
      << vel.x << " " << vel.y << " " << vel.z << "\nEND\nEND_SHIPS\n";
    return s.str();
}

TEST(World, EveryBodyHasItsNameRadiusAndPlace)
{
    // Radii and masses are the real simulator's, as a module reads them there.
    struct Case {
        const char *name;
        double radius_m, mass_kg;
        double r_min_au, r_max_au; // distance from the Sun over its orbit (the Sun's: from the barycentre)
    };
    const Case cases[] = {
        {"Sun", 6.96e8, 1.9889194444e30, 0, 0.0105}, // within about two solar radii of the barycentre
        {"Mercury", 2.4394e6, 3.301880e23, 0.307, 0.467},   {"Venus", 6.05184e6, 4.86855374e24, 0.718, 0.729},
        {"Earth", 6.37101e6, 5.973698968e24, 0.983, 1.017}, {"Mars", 3.39e6, 6.418542e23, 1.381, 1.666},
        {"Jupiter", 6.9911e7, 1.8986111e27, 4.95, 5.46},    {"Saturn", 5.8232e7, 5.6846272e26, 9.0, 10.1},
        {"Uranus", 2.5362e7, 8.6832054e25, 18.2, 20.1},     {"Neptune", 2.4624e7, 1.024569e26, 29.8, 30.4},
    };
    for (double mjd : {58000.0, 61000.0, 63000.0}) {
        Simulation sim(kRoot);
        sim.SetMjd(mjd);
        for (const Case &c : cases) {
            ASSERT_NE(Body(c.name), nullptr) << c.name;
            EXPECT_DOUBLE_EQ(oapiGetSize(Body(c.name)), c.radius_m) << c.name;
            EXPECT_DOUBLE_EQ(oapiGetMass(Body(c.name)), c.mass_kg) << c.name;
            const VECTOR3 p = std::string(c.name) == "Sun" ? BodyPos(c.name) : FromSun(c.name);
            EXPECT_GE(length(p), c.r_min_au * kAu) << c.name << " " << mjd;
            EXPECT_LE(length(p), c.r_max_au * kAu) << c.name << " " << mjd;
            EXPECT_LT(std::abs(p.y), 0.13 * length(p) + 1.0) << c.name; // near the ecliptic (Mercury 7 deg)
        }
        // The Moon about the Earth, between perigee and apogee.
        const double d = length(BodyPos("Moon") - BodyPos("Earth"));
        EXPECT_GT(d, 3.56e8);
        EXPECT_LT(d, 4.07e8);
        EXPECT_DOUBLE_EQ(oapiGetSize(Body("Moon")), 1.738e6);
    }
}

TEST(World, BodiesBetweenTheNodesFollowTheEphemeris)
{
    // Half an hour after a node, where the interpolation is furthest from its nodes.
    Simulation sim(kRoot);
    sim.SetMjd(61000.0);
    sim.SetFrameLength(1800.0);
    sim.Step();
    const double eps = 84381.406 * M_PI / 648000.0;
    auto frame = [&](const double *v) {
        const double x = v[0], y = std::cos(eps) * v[1] + std::sin(eps) * v[2],
                     z = -std::sin(eps) * v[1] + std::cos(eps) * v[2];
        return VECTOR3{x, z, y} * kAu;
    };
    double pv[2][3], pvb[2][3], pm[2][3];
    eraPlan94(2400000.5 + 61000.0, 1800.0 / 86400.0, 2, pv);
    EXPECT_LT(length(FromSun("Venus") - frame(pv[0])), 1.0);
    eraEpv00(2400000.5 + 61000.0, 1800.0 / 86400.0, pv, pvb);
    eraMoon98(2400000.5 + 61000.0, 1800.0 / 86400.0, pm);
    EXPECT_LT(length(FromSun("Earth") - frame(pv[0])), 1.0);
    EXPECT_LT(length(FromSun("Moon") - frame(pv[0]) - frame(pm[0])), 1.0);
    // The Sun about the barycentre: the Earth's barycentric place less its heliocentric one.
    EXPECT_LT(length(BodyPos("Sun") - (frame(pvb[0]) - frame(pv[0]))), 1.0);
}

TEST(World, ReferenceBodyFollowsTheSphereOfInfluence)
{
    struct Case {
        const char *label;
        const char *body; // as the scenario says
        VECTOR3 pos, vel; // relative to it
        double fly_s;
        const char *after; // reference body after the flight
    };
    const Case cases[] = {
        // The Earth's sphere reaches about 925000 km: leaving it at 3 km/s takes a few hours.
        {"leaving the Earth", "Earth", {9.1e8, 0, 0}, {3000, 0, 0}, 2e4, "Sun"},
        {"in a low Earth orbit", "Earth", {7e6, 0, 0}, {0, 0, 7546}, 2e4, "Earth"},
        {"near the Moon", "Moon", {3e6, 0, 0}, {0, 0, 1278}, 2e4, "Moon"},
        {"arriving at Venus from the Sun's side", "Venus", {5e8, 0, 0}, {0, 0, 0}, 100, "Venus"},
        {"a Jupiter orbiter", "Jupiter", {2e9, 0, 0}, {0, 0, 8000}, 1e5, "Jupiter"},
    };
    for (const Case &c : cases) {
        Simulation sim(kRoot);
        sim.LoadScenarioText(OneVessel(61000.0, c.body, c.pos, c.vel), "soi.scn");
        EXPECT_EQ(sim.Sample("V").ref, c.body) << c.label;
        sim.SetFrameLength(100.0);
        sim.StepFor(c.fly_s);
        const VesselSample s = sim.Sample("V");
        EXPECT_EQ(s.ref, c.after) << c.label;
        // The saved state is relative to the body it names.
        const std::string text = sim.SaveScenarioText();
        EXPECT_NE(text.find(std::string("STATUS Orbiting ") + c.after + "\n"), std::string::npos) << text;
        VECTOR3 g{}, b{};
        sim.Vessel("V")->GetGlobalPos(g);
        b = BodyPos(c.after);
        ExpectNear(s.pos, g - b, 1e-3);
    }
    // A Sun-relative record inside Venus's sphere is handed to Venus after one frame.
    Simulation sim(kRoot);
    sim.SetMjd(61000.0);
    sim.CreateVessel("V", kTestClass, SunStatus(FromSun("Venus") + _V(0, 0, 2e8), {0, 0, 0}));
    EXPECT_EQ(sim.Sample("V").ref, "Sun");
    sim.Step();
    EXPECT_EQ(sim.Sample("V").ref, "Venus");
    // A vessel made with a body's handle (as one vessel makes another) starts on that body.
    VESSELSTATUS vs = SunStatus({7e6, 0, 0}, {0, 0, 7000});
    vs.rbody = Body("Mars");
    sim.CreateVessel("W", kTestClass, vs);
    EXPECT_EQ(sim.Sample("W").ref, "Mars");
    ExpectNear(sim.Sample("W").pos, {7e6, 0, 0}, 1e-3);
}

// A flyby of Venus 300 km above the surface, from half a million km in to the same out.
VECTOR3 VenusExitVelocity(double frame_s, double warp)
{
    Simulation sim(kRoot);
    // Impact parameter for a closest approach of 300 km at 6 km/s: b = rp sqrt(1 + 2 mu / (rp v^2)).
    const double mu = 3.24858592e14, rp = 6.0518e6 + 3e5, vinf = 6000;
    const double b = rp * std::sqrt(1 + 2 * mu / (rp * vinf * vinf));
    sim.LoadScenarioText(OneVessel(61300.0, "Venus", {-5e8, 0, b}, {vinf, 0, 0}), "flyby.scn");
    sim.SetFrameLength(frame_s);
    sim.SetTimeAcceleration(warp);
    double closest = INFINITY;
    while (sim.SimTime() < 172000.0 - 1e-9) { // a whole number of frames at either warp
        sim.Step();
        closest = std::min(closest, length(sim.Sample("V").pos));
    }
    EXPECT_EQ(sim.Sample("V").ref, "Venus");
    if (warp == 1) {
        EXPECT_NEAR(closest, rp, 3e5); // the Sun bends the path by a few hundred km
    }
    return sim.Sample("V").vel;
}

TEST(World, VenusFlybyLeavesWithTheSameVelocityAtAnyTimeAcceleration)
{
    const VECTOR3 slow = VenusExitVelocity(1.0, 1.0);
    const VECTOR3 fast = VenusExitVelocity(1.0, 1000.0);
    EXPECT_GT(std::acos(slow.x / length(slow)), 1.0); // really turned (by about 80 degrees)
    EXPECT_LT(length(fast - slow) / length(slow), 1e-6) << length(fast - slow);
}

TEST(World, ThirtyDaysAtOneAuAgreeWithTenTimesFinerSteps)
{
    // The planets pull the orbit off Kepler's circle; what is checked is the integration.
    auto fly = [](double step_s) {
        Simulation sim(kRoot);
        sim.SetMjd(61000.0);
        VECTOR3 e{};
        oapiGetGlobalPos(Body("Earth"), &e);
        const VECTOR3 p = e * (-kAu / length(e));
        const VECTOR3 dir = crossp(_V(0, 1, 0), p / length(p));
        sim.CreateVessel("Orbit", kTestClass, SunStatus(p, dir * std::sqrt(kGmSun / kAu)));
        sim.SetFrameLength(step_s / 10);
        sim.SetTimeAcceleration(10.0);
        sim.StepFor(30 * 86400.0);
        return std::make_pair(Global(sim, "Orbit"), sim.Sample("Orbit").vel);
    };
    // 100 s steps, as a cruise at high time acceleration takes them, against 10 s steps.
    const auto [p100, v100] = fly(100.0);
    const auto [p10, v10] = fly(10.0);
    EXPECT_LT(length(p100 - p10) / length(p10), 1e-9) << length(p100 - p10);
    EXPECT_LT(length(v100 - v10) / length(v10), 1e-9) << length(v100 - v10);
}

} // namespace
} // namespace vantor::sim::testing

namespace vantor::sim::testing {
namespace {

// The pull on a vessel at rest far from every planet, as the velocity it gains in one second:
// the frame is the barycentre's, which is inertial, so every body pulls and nothing else. The
// Sun's own motion in it is its pull by the planets: the ephemeris that moves the Sun and the
// pulls that move the vessel agree, or a vessel near the Sun would drift from it.
TEST(World, AccelerationIsEveryBodysPullAndTheSunMovesByThePlanetsPull)
{
    Simulation sim(kRoot);
    sim.SetMjd(61000.0);
    const char *names[] = {"Sun",     "Mercury", "Venus",  "Earth",   "Mars",
                           "Jupiter", "Saturn",  "Uranus", "Neptune", "Moon"};
    auto pull = [&](const VECTOR3 &at, const char *except) {
        VECTOR3 a{};
        for (const char *n : names) {
            if (except != nullptr && std::string(n) == except) continue;
            const VECTOR3 d = BodyPos(n) - at;
            a += d * (sim.BodyGm(n) / std::pow(length(d), 3));
        }
        return a;
    };
    const VECTOR3 p = BodyPos("Sun") - FromSun("Earth"); // opposite the Earth, 1 AU from the Sun
    const VECTOR3 expected = pull(p, nullptr);
    VECTOR3 sun_v0{};
    oapiGetGlobalVel(Body("Sun"), &sun_v0);
    const VECTOR3 sun_pull = pull(BodyPos("Sun"), "Sun");
    sim.CreateVessel("V", kTestClass, SunStatus(p - BodyPos("Sun"), {0, 0, 0}));
    VECTOR3 v0{};
    sim.Vessel("V")->GetGlobalVel(v0);
    sim.SetFrameLength(1.0);
    sim.Step();
    VECTOR3 v{}, sun_v{};
    sim.Vessel("V")->GetGlobalVel(v);
    oapiGetGlobalVel(Body("Sun"), &sun_v);
    ExpectNear(v - v0, expected, 2e-10);
    // Jupiter's share of the Sun's pull alone is 2e-7 m/s^2.
    EXPECT_GT(length(sun_pull), 1e-7);
    ExpectNear(sun_v - sun_v0, sun_pull, 2e-9);
}

TEST(World, EarthSitsWhereTheSeasonsPutItInTheLeftHandedEclipticFrame)
{
    struct Case {
        double mjd;
        VECTOR3 dir; // unit direction of the Earth from the Sun
    };
    const Case cases[] = {
        {60389.125, {-1, 0, 0}}, // March equinox 2024: the Sun at longitude 0 seen from the Earth
        {60481.869, {0, 0, -1}}, // June solstice: the Earth at longitude 270
        {60575.5, {1, 0, 0}},    // September equinox
    };
    for (const Case &c : cases) {
        Simulation sim(kRoot);
        sim.SetMjd(c.mjd);
        VECTOR3 e{}, v{}, s{}, sv{};
        OBJHANDLE earth = oapiGetGbodyByName(const_cast<char *>("Earth"));
        oapiGetGlobalPos(earth, &e);
        oapiGetGlobalVel(earth, &v);
        // From the Sun: the global frame's origin is the barycentre.
        oapiGetGlobalPos(Body("Sun"), &s);
        oapiGetGlobalVel(Body("Sun"), &sv);
        e -= s, v -= sv;
        EXPECT_NEAR(length(e) / kAu, 1.0, 0.02);
        ExpectNear(e / length(e), c.dir, 0.01);
        EXPECT_NEAR(length(v), 29800, 600);
        // Prograde, from -x in March towards -z in June; in this left-handed frame the
        // component cross product of such motion points to ecliptic south.
        EXPECT_LT(dotp(crossp(e, v), _V(0, 1, 0)), 0.0);
    }
}

} // namespace
} // namespace vantor::sim::testing
