/*
 * Builds the five animations from one set of transform records shared by the module's vessels. The
 * animation ids and root handles go into each vessel's own EarlyState, so vessels share the
 * geometry but move independently. The ids must exist before a state can be set on them, so this
 * runs during class setup, ahead of scenario loading and the first step.
 */
#include "early/animations.h"

#include "probe/core/constants.h"

namespace vantor::early {

namespace {

constexpr UINT kMesh = 0;
using probe::RotationAngle;

// Group lists: the host takes them by non-const pointer but never writes them.
UINT g_hga1[] = {25, 26};
UINT g_hga2[] = {27, 28, 29};
UINT g_boom1[] = {12};
UINT g_boom2[] = {9, 10, 11};
UINT g_boom3[] = {7, 8};
UINT g_fpi1[] = {3, 19};
UINT g_fpi2[] = {2, 4};
UINT g_efant1[] = {22};
UINT g_efant2[] = {21};
UINT g_efant3[] = {20};
UINT g_periscope[] = {15, 16, 17};

// The number after each group list must equal that list's length, since the host sees only a
// pointer: g_hga2 has three groups, so hga2 says 3. The angle or shift is the whole travel from
// state 0 to state 1.
struct Records {
    MGROUP_ROTATE hga1{kMesh, g_hga1, 2, {0, 0.59, -0.255}, {1, 0, 0}, RotationAngle(-60)};
    MGROUP_ROTATE hga2{kMesh, g_hga2, 3, {0, 0.737, 0.022}, {1, 0, 0}, RotationAngle(110)};
    // The boom stages have no parent, so each record holds its stage's full travel. At state 0.5
    // they have moved 0.4, 0.8 and 1.2, which keeps them evenly spaced.
    MGROUP_TRANSLATE boom1{kMesh, g_boom1, 1, {0, 0, -0.8}};
    MGROUP_TRANSLATE boom2{kMesh, g_boom2, 3, {0, 0, -1.6}};
    MGROUP_TRANSLATE boom3{kMesh, g_boom3, 2, {0, 0, -2.4}};
    MGROUP_ROTATE fpi1{kMesh, g_fpi1, 2, {-0.735, 0, -0.294}, {0, 1, 0}, RotationAngle(60)};
    MGROUP_ROTATE fpi2{kMesh, g_fpi2, 2, {-0.73, 0, -0.647}, {0, 1, 0}, RotationAngle(-25)};
    // The 165 of the three antennas matches efant_full_deg in kEarlyDeploy, which converts an
    // opening into a state; change them together.
    MGROUP_ROTATE efant1{kMesh, g_efant1, 1, {0.681, 0.023, -1.287}, {-0.259, 0.966, 0}, RotationAngle(165)};
    MGROUP_ROTATE efant2{
        kMesh, g_efant2, 1, {-0.36, 0.577, -1.287}, {-0.7071, -0.7071, 0}, RotationAngle(165)};
    MGROUP_ROTATE efant3{kMesh, g_efant3, 1, {-0.32, -0.601, -1.287}, {0.966, -0.259, 0}, RotationAngle(165)};
    MGROUP_ROTATE periscope{kMesh,           g_periscope,       3, {0.588, -0.258, -0.609},
                            {0.5, 0.866, 0}, RotationAngle(-90)};
};

Records &ModuleRecords()
{
    static Records records; // filled on first use, then only read
    return records;
}

} // namespace

void DefineEarlyAnimations(const VESSEL &v, EarlyState &s)
{
    Records &r = ModuleRecords();

    s.anim_hga = v.CreateAnimation(0.0);
    // Both hinges span the whole range 0 to 1, so they turn at the same time. The returned handle,
    // passed as parent below, makes the second hinge ride on the first.
    s.hga_root_comp = v.AddAnimationComponent(s.anim_hga, 0, 1, &r.hga1);
    v.AddAnimationComponent(s.anim_hga, 0, 1, &r.hga2, s.hga_root_comp);

    s.anim_boom = v.CreateAnimation(0.0);
    v.AddAnimationComponent(s.anim_boom, 0, 1, &r.boom1);
    v.AddAnimationComponent(s.anim_boom, 0, 1, &r.boom2);
    v.AddAnimationComponent(s.anim_boom, 0, 1, &r.boom3);

    s.anim_fpi = v.CreateAnimation(0.0);
    s.fpi_root_comp = v.AddAnimationComponent(s.anim_fpi, 0, 1, &r.fpi1);
    v.AddAnimationComponent(s.anim_fpi, 0, 1, &r.fpi2, s.fpi_root_comp);

    s.anim_efant = v.CreateAnimation(0.0);
    v.AddAnimationComponent(s.anim_efant, 0, 1, &r.efant1);
    v.AddAnimationComponent(s.anim_efant, 0, 1, &r.efant2);
    v.AddAnimationComponent(s.anim_efant, 0, 1, &r.efant3);

    s.anim_periscope = v.CreateAnimation(0.0);
    v.AddAnimationComponent(s.anim_periscope, 0, 1, &r.periscope);
}

} // namespace vantor::early
