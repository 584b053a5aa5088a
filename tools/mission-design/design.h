// The connected mission's trajectory: from the launch vehicle's departure hyperbola through
// the kick stage's burn near perigee and a Venus flyby to the first perihelion. A Lambert
// scan gives the launch date and the first guess; a differential corrector then flies the
// simulator itself and moves the departure asymptote until the flyby falls where the
// lowest perihelion wants it.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>

#include "OrbiterAPI.h"

namespace vantor::design {

// What the design fixes before it starts.
struct Requirements {
    double c3_m2_s2 = 59.9e6;                    // launch vehicle's departure energy, at most 60 km^2/s^2
    double perigee_alt_m = 250e3;                // of the departure hyperbola
    double flyby_alt_m = 800e3;                  // aimed closest approach above Venus (at least 300 km)
    double first_mjd = 61220.0;                  // launch dates searched: 2026-06-29 ...
    double last_mjd = 61300.0;                   // ... 2026-09-17
    double lead_s = 60.0;                        // from the scenario's start to ignition
    double burn_s = 2011.8 / (68720.0 / 2865.5); // the motor's burn time
};

// The design variables and what the flight gives.
struct Design {
    double perigee_mjd = 0;       // date of the pre-burn perigee
    double lon = 0, lat = 0;      // [rad] ecliptic direction of the departure asymptote
    double vinf_after_m_s = 0;    // departure speed the burn gives (shapes the hyperbolas)
    double flyby_mjd = 0;         // closest approach at Venus
    double flyby_alt_m = 0;       // its altitude
    double flyby_vinf_m_s = 0;    // speed relative to Venus far from it
    double perihelion_m = 0;      // first perihelion after the flyby
    double perihelion_t_s = 0;    // its time since the start
    double enter_03au_t_s = 0;    // first time inside 0.3 AU
    double thermal_limit_t_s = 0; // first time a tenth of the TPS time constant is under 250 s
    double min_earth_angle = 0;   // [rad] smallest probe-Earth / probe-Sun angle in the first day
    double c3_after_m2_s2 = 0;    // departure energy after the burn
};

// Scenario and script for a design (the script's warp schedule uses the flown times).
std::string ScenarioText(const Design &d, const Requirements &req);
std::string ScriptText(const Design &d, const Requirements &req);

// The whole design, logged to `log`; throws vantor::sim::Error when it cannot converge.
Design Solve(const std::filesystem::path &root, const Requirements &req, std::ostream &log);

} // namespace vantor::design
