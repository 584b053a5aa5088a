/*
 * Changes the vessel's spin by writing its angular velocity directly, without firing thrusters.
 * Both the keypad and the kill-rotation path read the current rates from the host, treat the three
 * axes independently and write the result back. The keypad gives way: while killrot_active is
 * nonzero its callback returns before changing the rates, and the damping step clears that flag
 * once all three are zero.
 */
#include "probe/core/wheels.h"

#include "probe/core/constants.h"
#include "probe/core/probe_core.h"

namespace vantor::probe {

namespace {

// A rate already at or beyond the limit comes back unchanged, so a faster spin from another cause
// is not cut down to it.
double Increase(double w, double delta, double limit)
{
    if (!(w < limit)) return w;
    w += delta;
    return w > limit ? limit : w;
}

double Decrease(double w, double delta, double limit)
{
    if (!(w > -limit)) return w;
    w -= delta;
    return w < -limit ? -limit : w;
}

double Damp(double w, double d)
{
    if (w > d) return w - d;
    if (w < -d) return w + d;
    return 0.0; // inside the band, or exactly on its edge
}

} // namespace

VECTOR3 KeypadRates(VECTOR3 omega, double delta, const char *kstate, const WheelParams &p)
{
    const double lim = p.keypad_limit;
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD2)) omega.x = Increase(omega.x, delta, lim);
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD8)) omega.x = Decrease(omega.x, delta, lim);
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD1)) omega.y = Increase(omega.y, delta, lim);
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD3)) omega.y = Decrease(omega.y, delta, lim);
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD6)) omega.z = Increase(omega.z, delta, lim);
    if (KEYDOWN(kstate, OAPI_KEY_NUMPAD4)) omega.z = Decrease(omega.z, delta, lim);
    return omega;
}

bool DampRotation(VECTOR3 &omega, double d)
{
    omega.x = Damp(omega.x, d);
    omega.y = Damp(omega.y, d);
    omega.z = Damp(omega.z, d);
    // The exact comparison works because Damp returns a literal 0.0 inside the band.
    return omega.x == 0 && omega.y == 0 && omega.z == 0;
}

int ProbeCore::clbkConsumeDirectKey(char *kstate)
{
    if (failure_status == kFailed) return 0;
    VECTOR3 omega{0.0, 0.0, 0.0};
    GetAngularVel(omega);
    const double h = oapiGetSimStep();
    const double delta = h * 2 * kDegree; // [rad/s]
    if (killrot_active != 0 || !KEYMOD_SHIFT(kstate)) return 0;
    SetAngularVel(KeypadRates(omega, delta, kstate, kWheels));
    return 0;
}

void ProbeCore::KillRotationStep()
{
    VECTOR3 omega{0.0, 0.0, 0.0};
    GetAngularVel(omega);
    const double d = 2 * kDegree * last_simdt; // [rad/s]
    // The rates are still written on the step that clears the flag; otherwise the last remainder
    // would stay.
    if (DampRotation(omega, d)) killrot_active = 0;
    SetAngularVel(omega);
}

} // namespace vantor::probe
