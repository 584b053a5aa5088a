// The probe's five animations. The transform records and their group lists are
// module-wide: filled on the first definition and handed to the host for every probe,
// which keeps pointers to them for as long as the vessels exist.
#include "probe/core/constants.h"
#include "probe/craft/vantor_flight.h"

namespace {

using vantor::probe::RotationAngle;

UINT kWing1ArmGroups[] = {9};
UINT kWing2ArmGroups[] = {13};
UINT kWing1PanelGroups[] = {8, 10, 11};
UINT kWing2PanelGroups[] = {12, 14, 15};
UINT kBoomRootGroups[] = {3, 4};
UINT kBoomOuterGroups[] = {2, 5};
UINT kCoverGroups[] = {16};
UINT kAntenna1Groups[] = {21};
UINT kAntenna2Groups[] = {22};
UINT kAntenna3Groups[] = {23};
UINT kAntenna4Groups[] = {24};

// All on mesh index 0; reference points and axes in the vessel frame [m], angles in degrees.
struct ProbeAnimationRecords {
    MGROUP_ROTATE wing1_deploy{0, kWing1ArmGroups, 1, {0.746, 0, 0.436}, {0, 1, 0}, RotationAngle(-90)};
    MGROUP_ROTATE wing2_deploy{0, kWing2ArmGroups, 1, {-0.746, 0, 0.436}, {0, 1, 0}, RotationAngle(90)};
    MGROUP_ROTATE wing1_rotate{0, kWing1PanelGroups, 3, {0.746, 0, 0.436}, {0, 0, 1}, RotationAngle(-360)};
    MGROUP_ROTATE wing2_rotate{0, kWing2PanelGroups, 3, {-0.746, 0, 0.436}, {0, 0, 1}, RotationAngle(360)};
    MGROUP_ROTATE boom_root{
        0, kBoomRootGroups, 2, {0.36, 0.608, -1.468}, {-0.866, 0.5, 0}, RotationAngle(200)};
    MGROUP_ROTATE boom_outer{
        0, kBoomOuterGroups, 2, {0.356, 0.592, 0.392}, {-0.866, 0.5, 0}, RotationAngle(160)};
    MGROUP_ROTATE cover{
        0, kCoverGroups, 1, {-0.328, -0.935, 0.079}, {0, -0.1045, 0.9945}, RotationAngle(-270)};
    MGROUP_ROTATE antenna1{
        0, kAntenna1Groups, 1, {0.96, 0.96, 2.247}, {0.7071, -0.7071, 0}, RotationAngle(105)};
    MGROUP_ROTATE antenna2{
        0, kAntenna2Groups, 1, {-0.96, -0.96, 2.247}, {-0.7071, 0.7071, 0}, RotationAngle(105)};
    MGROUP_ROTATE antenna3{
        0, kAntenna3Groups, 1, {-0.96, 0.96, 2.247}, {0.7071, 0.7071, 0}, RotationAngle(105)};
    MGROUP_ROTATE antenna4{
        0, kAntenna4Groups, 1, {0.96, -0.96, 2.247}, {-0.7071, -0.7071, 0}, RotationAngle(105)};
};

ProbeAnimationRecords &Records()
{
    static ProbeAnimationRecords records; // filled once, on the first call
    return records;
}

} // namespace

void vantor_flight::DefineAnimations()
{
    ProbeAnimationRecords &r = Records();

    anim_panels = CreateAnimation(0.0);
    wing1_comp = AddAnimationComponent(anim_panels, 0, 1, &r.wing1_deploy);
    wing2_comp = AddAnimationComponent(anim_panels, 0, 1, &r.wing2_deploy);

    anim_panel_rotate = CreateAnimation(0.0);
    AddAnimationComponent(anim_panel_rotate, 0, 1, &r.wing1_rotate, wing1_comp);
    AddAnimationComponent(anim_panel_rotate, 0, 1, &r.wing2_rotate, wing2_comp);

    anim_boom = CreateAnimation(0.0);
    boom_root_comp = AddAnimationComponent(anim_boom, 0, 0.5, &r.boom_root);
    AddAnimationComponent(anim_boom, 0.5, 1, &r.boom_outer, boom_root_comp);

    anim_cover = CreateAnimation(0.0);
    AddAnimationComponent(anim_cover, 0, 1, &r.cover);

    anim_antennas = CreateAnimation(0.0);
    AddAnimationComponent(anim_antennas, 0, 1, &r.antenna1);
    AddAnimationComponent(anim_antennas, 0, 1, &r.antenna2);
    AddAnimationComponent(anim_antennas, 0, 1, &r.antenna3);
    AddAnimationComponent(anim_antennas, 0, 1, &r.antenna4);
}
