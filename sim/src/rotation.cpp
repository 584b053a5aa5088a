// Frame conventions: the rotation algebra of the attitude convention.
#include <algorithm>
#include <cmath>

#include "sim/src/internal.h"

namespace vantor::sim::detail {

MATRIX3 Mul(const MATRIX3 &a, const MATRIX3 &b)
{
    return {a.m11 * b.m11 + a.m12 * b.m21 + a.m13 * b.m31, a.m11 * b.m12 + a.m12 * b.m22 + a.m13 * b.m32,
            a.m11 * b.m13 + a.m12 * b.m23 + a.m13 * b.m33, a.m21 * b.m11 + a.m22 * b.m21 + a.m23 * b.m31,
            a.m21 * b.m12 + a.m22 * b.m22 + a.m23 * b.m32, a.m21 * b.m13 + a.m22 * b.m23 + a.m23 * b.m33,
            a.m31 * b.m11 + a.m32 * b.m21 + a.m33 * b.m31, a.m31 * b.m12 + a.m32 * b.m22 + a.m33 * b.m32,
            a.m31 * b.m13 + a.m32 * b.m23 + a.m33 * b.m33};
}

MATRIX3 RotationAbout(const VECTOR3 &phi)
{
    double angle = length(phi);
    // Past 1e154 rad the squares overflow; the scaled form is kept for those alone.
    if (!std::isfinite(angle)) angle = std::hypot(phi.x, phi.y, phi.z);
    if (angle == 0.0) return Identity();
    const VECTOR3 u = phi / angle;
    // The convention's sense is the opposite of the right-handed one: Rodrigues with -angle,
    // E = cos I - sin [u]x + (1 - cos) u u^T.
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 - c;
    return {c + k * u.x * u.x,        s * u.z + k * u.x * u.y,  -s * u.y + k * u.x * u.z,
            -s * u.z + k * u.y * u.x, c + k * u.y * u.y,        s * u.x + k * u.y * u.z,
            s * u.y + k * u.z * u.x,  -s * u.x + k * u.z * u.y, c + k * u.z * u.z};
}

MATRIX3 EulerToMatrix(const VECTOR3 &arot)
{
    const double ca = std::cos(arot.x), sa = std::sin(arot.x);
    const double cb = std::cos(arot.y), sb = std::sin(arot.y);
    const double cg = std::cos(arot.z), sg = std::sin(arot.z);
    const MATRIX3 rx{1, 0, 0, 0, ca, sa, 0, -sa, ca};
    const MATRIX3 ry{cb, 0, -sb, 0, 1, 0, sb, 0, cb};
    const MATRIX3 rz{cg, sg, 0, -sg, cg, 0, 0, 0, 1};
    return Mul(rx, Mul(ry, rz));
}

VECTOR3 MatrixToEuler(const MATRIX3 &r)
{
    // R = Rx(a) Ry(b) Rz(g): m13 = -sin b, m23 = sin a cos b, m33 = cos a cos b,
    // m12 = cos b sin g, m11 = cos b cos g.
    const double sb = std::clamp(-r.m13, -1.0, 1.0);
    const double b = std::asin(sb);
    if (std::abs(sb) > 1.0 - 1e-12) {
        // Gimbal lock: only a -/+ g is defined; put it all into a.
        return {std::atan2(-r.m32, r.m22), b, 0.0};
    }
    return {std::atan2(r.m23, r.m33), b, std::atan2(r.m12, r.m11)};
}

void Orthonormalize(MATRIX3 &r)
{
    // Gram-Schmidt on the columns (the images of the vessel axes).
    VECTOR3 x{r.m11, r.m21, r.m31}, y{r.m12, r.m22, r.m32};
    x = x / length(x);
    y = y - x * dotp(x, y);
    y = y / length(y);
    const VECTOR3 z = crossp(x, y); // a proper rotation keeps z = x cross y in components
    r = {x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z};
}

} // namespace vantor::sim::detail
