// Constants every probe design shares.
#pragma once

namespace vantor::probe {

inline constexpr double kAU = 149597870690.95932;       // [m]   astronomical unit
inline constexpr double kDegree = 0.017453292519943295; // [rad] one degree
inline constexpr double kPi = 3.141592653589793;        // [rad] half turn
inline constexpr double kTwoPi = 6.283185307179586;     // [rad] full turn
inline constexpr double kHalfPi = 1.5707963267948966;   // [rad] quarter turn
// The thermal model runs only below this time acceleration: above it a step is too long for
// the nodes' time constants near the Sun.
inline constexpr double kThermalWarpLimit = 10001.0; // [-]

// A rotation angle given in degrees, as the host's rotation record holds it: radians in
// single precision.
inline constexpr float RotationAngle(double deg)
{
    return static_cast<float>(deg * kDegree);
}

} // namespace vantor::probe
