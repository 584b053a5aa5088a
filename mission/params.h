// What the mission report derives from the simulator's state, in one table.
#pragma once

#include <string_view>

#include "probe/core/constants.h"
#include "probe/core/thermal.h"

namespace vantor::mission {

struct ReportParams {
    double au_m;                 // [m]     the probe's astronomical unit (Sun distance, wings)
    double solar_constant;       // [W/m^2] flux at one astronomical unit, as the probe's model
    double kelvin_offset;        // [K]     shown in degrees Celsius by subtracting it
    double aligned_angle_deg;    // [deg]   +z this close to the Sun counts as pointed at it
    double approach_descent;     // [-]     a closest approach needs the distance to have fallen
                                 //         by this fraction first (ignores numerical wiggles)
    int plot_width, plot_height; // [px]
    int rows_per_leg;            // [-]     telemetry and plot rows aimed at when not given
    double long_leg_s;           // [s]     legs longer than this are plotted in hours
    int trajectory_size;         // [px]    the square trajectory plot
    int orbit_points;            // [-]     points of each planet's orbit on it
    double thermal_warp_stop;    // [-]     the thermal models run only below this warp
    int caption_height;          // [px]    band under a report HUD image (at 768 px of page)
};

inline constexpr ReportParams kReport{
    .au_m = probe::kAU,
    .solar_constant = probe::kProbeThermal.solar_constant,
    .kelvin_offset = 273.0,
    .aligned_angle_deg = 2.0,
    .approach_descent = 1e-3,
    .plot_width = 960,
    .plot_height = 540,
    .rows_per_leg = 6000,
    .long_leg_s = 7200.0,
    .trajectory_size = 900,
    .orbit_points = 240,
    .thermal_warp_stop = probe::kThermalWarpLimit,
    .caption_height = 56,
};

// What the report says about a leg of the bundled mission besides its events, by leg name.
// The perihelion pass does not continue the mission leg's flight; this is the one place that
// says so.
struct LegNote {
    const char *leg;
    const char *note;
};
inline constexpr LegNote kLegNotes[] = {
    {"Perihelion",
     "This leg is a separate, idealised orbit: the pass to 0.05 AU that the later flybys of Venus "
     "lead to, dated six years on. It does not continue the Mission leg, which ends on a 0.14 x 0.91 AU "
     "orbit."},
};

} // namespace vantor::mission
