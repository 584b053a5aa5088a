// Conic orbits for the report: the orbit about the Sun a vessel is on (through a planet's
// sphere of influence, the one it leaves along), and the hyperbola of a planetary flyby.
#pragma once

#include "OrbiterAPI.h"

namespace vantor::mission {

struct SunOrbit {
    bool bound = false;
    double perihelion_m = 0, aphelion_m = 0, period_s = 0; // aphelion and period only when bound
};

// The conic about the Sun (gravitational parameter mu_sun) through a heliocentric state.
SunOrbit OrbitAboutSun(const VECTOR3 &pos, const VECTOR3 &vel, double mu_sun);

// The heliocentric orbit a vessel inside a planet's sphere is on: on an open orbit about
// the planet, the planet's state plus the outgoing asymptote's velocity; on a closed one,
// the planet's own orbit. rel_pos/rel_vel are relative to the planet (gravitational
// parameter mu_planet) at planet_pos/planet_vel.
SunOrbit OrbitThroughPlanet(const VECTOR3 &rel_pos, const VECTOR3 &rel_vel, double mu_planet,
                            const VECTOR3 &planet_pos, const VECTOR3 &planet_vel, double mu_sun);

// A flyby's hyperbola from one state relative to the planet: periapsis distance, speed at
// periapsis and far from the planet, and the time from the state to periapsis (negative
// once past it).
struct Flyby {
    bool open = false;
    double periapsis_m = 0, periapsis_speed = 0, vinf = 0, to_periapsis_s = 0;
};
Flyby FlybyOf(const VECTOR3 &rel_pos, const VECTOR3 &rel_vel, double mu_planet);

} // namespace vantor::mission
