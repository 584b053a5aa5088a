// Airfoil coefficients: lift by linear interpolation in a breakpoint table (every tabulated
// lift is zero, so the airfoils only give drag), plus a drag build-up. A module defines its
// own pair of coefficient functions, each with its own module-wide LiftCurve, and passes
// them to the host.
#pragma once

#include "Orbitersdk.h"

namespace vantor::probe {

inline constexpr int kMaxBreakpoints = 9;

struct LiftTable {
    int count;                         // breakpoints; count - 1 segments
    double angle_deg[kMaxBreakpoints]; // [deg] flow angle, rising
    double cl[kMaxBreakpoints];        // [-]   lift coefficient at each breakpoint
};

inline constexpr LiftTable kVerticalLift{
    9, {-180, -60, -30, -2, 10, 15, 50, 90, 180}, {0, 0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr LiftTable kHorizontalLift{
    8, {-180, -135, -90, -45, 45, 90, 135, 180}, {0, 0, 0, 0, 0, 0, 0, 0}};

struct DragParams {
    double profile;                       // [-] drag at zero angle
    double profile_angle;                 // [-] times sin^2 of the flow angle (vertical airfoil only)
    double aspect_ratio;                  // [-] of the induced-drag term
    double efficiency;                    // [-] wing efficiency of the induced-drag term
    double mach1, mach2, mach3, wave_max; // wave-drag profile
};

inline constexpr DragParams kVerticalDrag{0.03, 0.4, 1.5, 0.7, 0.75, 1.0, 1.1, 0.04};
inline constexpr DragParams kHorizontalDrag{0.03, 0.0, 1.5, 0.7, 0.75, 1.0, 1.1, 0.04};

// A table with its breakpoints converted to radians on first use; module-wide.
struct LiftCurve {
    const LiftTable &table;
    bool converted = false;
    double angle_rad[kMaxBreakpoints] = {};
};

struct LiftPoint {
    int segment; // i: the smallest for which a <= b(i+1); the last beyond the table
    double f;    // [-] position inside the segment
    double cl;   // [-]
};

// Converts the breakpoints once; later calls reuse them.
void EnsureConverted(LiftCurve &curve);
LiftPoint InterpolateLift(LiftCurve &curve, double angle_rad);

// The coefficient functions' kernels: cl and cm (cm from the same table for the vertical
// airfoil, zero for the horizontal one) and cd with the host's induced and wave drag.
void VerticalCoefficients(LiftCurve &curve, double aoa_rad, double mach, double *cl, double *cm, double *cd);
void HorizontalCoefficients(LiftCurve &curve, double beta_rad, double mach, double *cl, double *cm,
                            double *cd);

} // namespace vantor::probe
