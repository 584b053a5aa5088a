/*
 * Computes lift, moment and drag coefficients for a vertical and a horizontal airfoil. Both
 * kernels look up lift through InterpolateLift, which fills the caller's LiftCurve with radians on
 * first use, so the same curve should be passed every time.
 */
#include "probe/core/airfoils.h"

#include <cmath>

#include "probe/core/constants.h"

namespace vantor::probe {

void EnsureConverted(LiftCurve &curve)
{
    if (curve.converted) return;
    for (int i = 0; i < curve.table.count; ++i)
        curve.angle_rad[i] = curve.table.angle_deg[i] * kDegree;
    curve.converted = true;
}

LiftPoint InterpolateLift(LiftCurve &curve, double a)
{
    EnsureConverted(curve);
    const double *b = curve.angle_rad;
    const double *cl = curve.table.cl;
    const int last = curve.table.count - 2; // last segment
    int i = 0;
    // At 0 deg the vertical table gives segment 3 (-2 to 10 deg) and f = 2/12. Angles outside the
    // table extrapolate from an end segment, with f below 0 or above 1.
    while (i < last && !(a <= b[i + 1]))
        ++i;
    const double f = (a - b[i]) / (b[i + 1] - b[i]);
    return {i, f, cl[i] + (cl[i + 1] - cl[i]) * f};
}

void VerticalCoefficients(LiftCurve &curve, double aoa, double mach, double *cl, double *cm, double *cd)
{
    const DragParams &d = kVerticalDrag;
    const LiftPoint lift = InterpolateLift(curve, aoa);
    *cl = lift.cl;
    *cm = lift.cl;
    // At 90 deg this adds 0.4 to the 0.03 profile drag.
    const double s = std::sin(aoa);
    // cd = 0.03 + 0.4 sin^2(a) + induced + wave
    *cd = d.profile + d.profile_angle * (s * s) + oapiGetInducedDrag(*cl, d.aspect_ratio, d.efficiency) +
          oapiGetWaveDrag(mach, d.mach1, d.mach2, d.mach3, d.wave_max);
}

void HorizontalCoefficients(LiftCurve &curve, double beta, double mach, double *cl, double *cm, double *cd)
{
    const DragParams &d = kHorizontalDrag;
    *cl = InterpolateLift(curve, beta).cl;
    *cm = 0.0;
    *cd = d.profile + oapiGetInducedDrag(*cl, d.aspect_ratio, d.efficiency) +
          oapiGetWaveDrag(mach, d.mach1, d.mach2, d.mach3, d.wave_max);
}

} // namespace vantor::probe
