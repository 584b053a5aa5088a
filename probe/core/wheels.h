// Reaction wheels: Shift + keypad turns the vessel a fixed amount per frame up to a rate
// limit; kill-rotation damps all three rates to zero and then switches itself off.
#pragma once

#include "Orbitersdk.h"

namespace vantor::probe {

struct WheelParams {
    double accel;        // [rad/s^2] rate change per second, keypad and damping
    double keypad_limit; // [rad/s]   the keypad stops at +-this
};

inline constexpr WheelParams kWheels{
    .accel = 0.017453292519943295 + 0.017453292519943295,
    .keypad_limit = 0.017453292519943295 * 10,
};

// The keypad keys held in kstate (Shift already tested), applied in the fixed order
// 2, 8 (x), 1, 3 (y), 6, 4 (z), each by delta [rad/s] and within the limit.
VECTOR3 KeypadRates(VECTOR3 omega, double delta, const char *kstate, const WheelParams &p);

// Damps each component of omega by d [rad/s] towards 0; true when all three are 0.
bool DampRotation(VECTOR3 &omega, double d);

} // namespace vantor::probe
