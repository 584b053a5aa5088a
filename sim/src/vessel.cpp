// The vessel operations of the binding (VESSEL) and the base behaviour of the
// callbacks (VESSEL2, VESSEL3), acting on the host's record of the vessel. Its host lines
// in a scenario are read and written in vessel_lines.cpp.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "sim/src/internal.h"

using vantor::sim::Current;
using vantor::sim::detail::AnimComponent;
using vantor::sim::detail::Group;
using vantor::sim::detail::Rec;
using vantor::sim::detail::Tank;
using vantor::sim::detail::Thruster;
using vantor::sim::detail::VesselRec;

namespace {

// A handle is the tank's own address, so it is only compared, never dereferenced: null or another
// vessel's tank matches nothing and gives nullptr. The addresses must therefore stay put while the
// list grows.
Tank *TankOf(VesselRec &v, PROPELLANT_HANDLE ph)
{
    for (Tank &t : v.tanks)
        if (&t == ph) return &t;
    return nullptr;
}

// Matches by address as TankOf does, but a deleted thruster, which stays in the list, is answered
// with nullptr too, so callers treat it like an unknown handle.
Thruster *ThrusterOf(VesselRec &v, THRUSTER_HANDLE th)
{
    for (Thruster &t : v.thrusters)
        if (&t == th) return t.deleted ? nullptr : &t;
    return nullptr;
}

AnimComponent *ComponentOf(VesselRec &v, ANIMATIONCOMPONENT_HANDLE h)
{
    for (AnimComponent &c : v.components)
        if (&c == h) return &c;
    return nullptr;
}

// Only sets a flag on the visual. Without a visual there is nothing to bring up to date.
void MarkAnimationsChanged(VesselRec &v)
{
    if (v.visual) v.visual->dirty = true;
}

} // namespace

// ---------------------------------------------------------------------------------
// VESSEL
// ---------------------------------------------------------------------------------
VESSEL::VESSEL(OBJHANDLE h, int fmodel) : hVessel(h), flightmodel(fmodel), version(0) {}
VESSEL::~VESSEL() = default;

OBJHANDLE VESSEL::GetHandle() const
{
    return hVessel;
}
const char *VESSEL::GetName() const
{
    return Rec(hVessel).name.c_str();
}
const char *VESSEL::GetClassName() const
{
    return Rec(hVessel).class_name.c_str();
}

void VESSEL::SetSize(double size) const
{
    Rec(hVessel).size_m = size;
}
double VESSEL::GetSize() const
{
    return Rec(hVessel).size_m;
}
void VESSEL::SetEmptyMass(double m) const
{
    Rec(hVessel).empty_mass_kg = m;
}
double VESSEL::GetEmptyMass() const
{
    return Rec(hVessel).empty_mass_kg;
}
double VESSEL::GetMass() const
{
    return Rec(hVessel).Mass();
}
void VESSEL::SetPMI(const VECTOR3 &pmi) const
{
    Rec(hVessel).pmi_m2 = pmi;
}
void VESSEL::GetPMI(VECTOR3 &pmi) const
{
    pmi = Rec(hVessel).pmi_m2;
}
void VESSEL::SetCrossSections(const VECTOR3 &cs) const
{
    Rec(hVessel).cross_sections_m2 = cs;
}
void VESSEL::SetCW(double cw_z_pos, double cw_z_neg, double cw_x, double cw_y) const
{
    Rec(hVessel).cw = {cw_z_pos, cw_z_neg, cw_x, cw_y};
}
void VESSEL::SetRotDrag(const VECTOR3 &rd) const
{
    Rec(hVessel).rot_drag = rd;
}
void VESSEL::SetTouchdownPoints(const VECTOR3 &pt1, const VECTOR3 &pt2, const VECTOR3 &pt3) const
{
    Rec(hVessel).touchdown = {pt1, pt2, pt3};
}
void VESSEL::SetCameraOffset(const VECTOR3 &co) const
{
    Rec(hVessel).camera_offset = co;
}

// --- Meshes -----------------------------------------------------------------------
UINT VESSEL::AddMesh(MESHHANDLE hMesh, const VECTOR3 *ofs) const
{
    VesselRec &v = Rec(hVessel);
    auto *sim = Current();
    vantor::sim::detail::MeshSlot slot;
    // A handle the simulation does not list as a loaded mesh is not cast. The slot is added all
    // the same, so the index returned still counts it.
    if (sim != nullptr && sim->IsLoadedMesh(hMesh)) slot.mesh = static_cast<vantor::sim::Mesh *>(hMesh);
    if (ofs != nullptr) slot.ofs = *ofs;
    v.meshes.push_back(slot);
    // With a visual already standing, dev gets an entry for this slot too, null when it has no
    // mesh: GetDevMesh uses one index for both lists, so they must stay in step.
    if (v.visual) {
        v.visual->dev.push_back(slot.mesh != nullptr ? std::make_unique<vantor::sim::Mesh>(*slot.mesh)
                                                     : nullptr);
        if (v.visual->dev.back() && sim != nullptr) sim->device_meshes.insert(v.visual->dev.back().get());
    }
    MarkAnimationsChanged(v);
    // Deleted slots count here: after three meshes with one deleted, the next one still gets index
    // 3.
    return static_cast<UINT>(v.meshes.size() - 1);
}

UINT VESSEL::AddMesh(const char *meshname, const VECTOR3 *ofs) const
{
    return AddMesh(oapiLoadMesh(meshname), ofs);
}

bool VESSEL::DelMesh(UINT idx, bool retain_anim) const
{
    (void)retain_anim; // components of a deleted mesh simply have nothing left to move
    VesselRec &v = Rec(hVessel);
    // Deleting the same index twice gives true, then false.
    if (idx >= v.meshes.size() || v.meshes[idx].deleted) return false;
    // The slot keeps its number (later meshes keep theirs); a device mesh handle the module
    // may still hold stays valid until the visual goes.
    v.meshes[idx].deleted = true;
    return true;
}

void VESSEL::SetMeshVisibilityMode(UINT idx, WORD mode) const
{
    VesselRec &v = Rec(hVessel);
    if (idx < v.meshes.size()) v.meshes[idx].mode = mode;
}

// Counts live slots only, so it is no upper bound for indices: with slot 0 of three deleted it
// gives 2, while index 2 is still in use.
UINT VESSEL::GetMeshCount() const
{
    const VesselRec &v = Rec(hVessel);
    return static_cast<UINT>(
        std::count_if(v.meshes.begin(), v.meshes.end(), [](const auto &m) { return !m.deleted; }));
}

DEVMESHHANDLE VESSEL::GetDevMesh(VISHANDLE vis, UINT idx) const
{
    VesselRec &v = Rec(hVessel);
    // Only the vessel's present visual is accepted, so a handle from an earlier one gives null.
    // The bound is tested on dev alone, and meshes is read with the same index: dev must never be
    // the longer list.
    if (!v.visual || vis != v.visual.get() || idx >= v.visual->dev.size() || v.meshes[idx].deleted)
        return nullptr;
    return v.visual->dev[idx].get();
}

// --- Propellant ---------------------------------------------------------------------
PROPELLANT_HANDLE VESSEL::CreatePropellantResource(double maxmass, double mass, double efficiency) const
{
    VesselRec &v = Rec(hVessel);
    const double max_kg = std::max(0.0, maxmass);
    // A negative mass means a full tank: with maxmass 500, a mass of -1 gives 500, 200 stays 200,
    // and 700 is cut to 500.
    const double m = mass < 0 ? max_kg : std::min(mass, max_kg);
    v.tanks.push_back(Tank{max_kg, m, efficiency});
    // The handle is the address of the stored tank, which is what TankOf looks for later.
    return &v.tanks.back();
}

double VESSEL::GetPropellantMass(PROPELLANT_HANDLE ph) const
{
    const Tank *t = TankOf(Rec(hVessel), ph);
    return t != nullptr ? t->mass_kg : 0.0;
}

// Kept between empty and full: for a 500 kg tank, 600 becomes 500 and -10 becomes 0. An unknown
// handle changes nothing.
void VESSEL::SetPropellantMass(PROPELLANT_HANDLE ph, double mass) const
{
    if (Tank *t = TankOf(Rec(hVessel), ph)) t->mass_kg = std::clamp(mass, 0.0, t->max_kg);
}

double VESSEL::GetPropellantMaxMass(PROPELLANT_HANDLE ph) const
{
    const Tank *t = TankOf(Rec(hVessel), ph);
    return t != nullptr ? t->max_kg : 0.0;
}

double VESSEL::GetTotalPropellantMass() const
{
    return Rec(hVessel).PropellantMass();
}
DWORD VESSEL::GetPropellantCount() const
{
    return static_cast<DWORD>(Rec(hVessel).tanks.size());
}

PROPELLANT_HANDLE VESSEL::GetPropellantHandleByIndex(DWORD idx) const
{
    VesselRec &v = Rec(hVessel);
    return idx < v.tanks.size() ? &v.tanks[idx] : nullptr;
}

// --- Thrusters ----------------------------------------------------------------------
THRUSTER_HANDLE VESSEL::CreateThruster(const VECTOR3 &pos, const VECTOR3 &dir, double maxth0,
                                       PROPELLANT_HANDLE hp, double isp0, double isp_ref, double p_ref) const
{
    (void)isp_ref; // vacuum only: no pressure dependence
    (void)p_ref;
    VesselRec &v = Rec(hVessel);
    const double len = length(dir);
    // The index is the place in the list, deleted thrusters included, and is the number THLEVEL
    // lines use. The direction is brought to unit length, (0,0,2) to (0,0,1); a zero vector is
    // kept as it is, since dividing by its length would give NaN.
    Thruster th{static_cast<int>(v.thrusters.size()), pos, len > 0 ? dir / len : dir, maxth0, isp0};
    // A null or unknown propellant handle still makes a thruster, one with no tank.
    th.tank = TankOf(v, hp);
    v.thrusters.push_back(th);
    return &v.thrusters.back();
}

bool VESSEL::DelThruster(THRUSTER_HANDLE &th) const
{
    VesselRec &v = Rec(hVessel);
    Thruster *t = ThrusterOf(v, th);
    // An unknown or already deleted thruster leaves the caller's handle untouched.
    if (t == nullptr) return false;
    // The platform's own DelThruster walks each group's list while erasing from it and steps
    // past the end when the thruster is a group's last member: said here, so that a module
    // that works in this host is not let go to crash there.
    for (const Group &g : v.groups)
        if (std::find(g.members.begin(), g.members.end(), t) != g.members.end())
            if (auto *sim = Current())
                sim->Warn("vessel \"" + v.name + "\" deleted thruster " + std::to_string(t->index) +
                          " while thruster group " + std::to_string(g.type) +
                          " holds it, which the platform does not survive: delete the group first "
                          "(DelThrusterGroup)");
    // Flagged, not erased, so the other thrusters keep their addresses and index numbers, which
    // handles, groups and scenario lines rely on.
    t->deleted = true;
    // Works on the record directly: once the flag is set, SetThrusterLevel would no longer find
    // the thruster.
    v.SetLevel(*t, 0);
    for (Group &g : v.groups)
        std::erase(g.members, t);
    // The handle is passed by reference, so the caller's own variable is cleared.
    th = nullptr;
    return true;
}

DWORD VESSEL::GetThrusterCount() const
{
    const VesselRec &v = Rec(hVessel);
    return static_cast<DWORD>(
        std::count_if(v.thrusters.begin(), v.thrusters.end(), [](const Thruster &t) { return !t.deleted; }));
}

// The short-circuit lowers idx only on live thrusters, so deleted ones are skipped: with thruster
// 1 of 0, 1, 2 deleted, idx 1 gives thruster 2. This count can therefore differ from the
// thruster's own index.
THRUSTER_HANDLE VESSEL::GetThrusterHandleByIndex(DWORD idx) const
{
    VesselRec &v = Rec(hVessel);
    for (Thruster &t : v.thrusters)
        if (!t.deleted && idx-- == 0) return &t;
    return nullptr;
}

double VESSEL::GetThrusterLevel(THRUSTER_HANDLE th) const
{
    const Thruster *t = ThrusterOf(Rec(hVessel), th);
    return t != nullptr ? t->level : 0.0;
}

// Levels are held to 0..1, so 1.4 is set as 1. A deleted or unknown thruster is ignored.
void VESSEL::SetThrusterLevel(THRUSTER_HANDLE th, double level) const
{
    VesselRec &v = Rec(hVessel);
    if (Thruster *t = ThrusterOf(v, th)) v.SetLevel(*t, std::clamp(level, 0.0, 1.0));
}

double VESSEL::GetThrusterMax0(THRUSTER_HANDLE th) const
{
    const Thruster *t = ThrusterOf(Rec(hVessel), th);
    return t != nullptr ? t->max0_n : 0.0;
}

double VESSEL::GetThrusterIsp0(THRUSTER_HANDLE th) const
{
    const Thruster *t = ThrusterOf(Rec(hVessel), th);
    return t != nullptr ? t->isp_ms : 0.0;
}

// An unknown thruster gives the zero vector, which cannot be told from a thruster placed at the
// origin.
void VESSEL::GetThrusterRef(THRUSTER_HANDLE th, VECTOR3 &pos) const
{
    const Thruster *t = ThrusterOf(Rec(hVessel), th);
    pos = t != nullptr ? t->pos : VECTOR3{0, 0, 0};
}

void VESSEL::GetThrusterDir(THRUSTER_HANDLE th, VECTOR3 &dir) const
{
    const Thruster *t = ThrusterOf(Rec(hVessel), th);
    dir = t != nullptr ? t->dir : VECTOR3{0, 0, 0};
}

// Null has two meanings here: an unknown thruster, or one created without a tank.
PROPELLANT_HANDLE VESSEL::GetThrusterResource(THRUSTER_HANDLE th) const
{
    const Thruster *t = ThrusterOf(Rec(hVessel), th);
    return t != nullptr ? t->tank : nullptr;
}

THGROUP_HANDLE VESSEL::CreateThrusterGroup(THRUSTER_HANDLE *th, int nth, THGROUP_TYPE thgt) const
{
    VesselRec &v = Rec(hVessel);
    std::vector<Thruster *> members;
    // A null array gives an empty group, and handles that are unknown or deleted are left out
    // without a word, so the group may be smaller than nth.
    for (int i = 0; th != nullptr && i < nth; ++i)
        if (Thruster *t = ThrusterOf(v, th[i])) members.push_back(t);
    // There is one group for each type. Creating a type again replaces its members and returns the
    // same handle; the old members are not added to.
    Group *g = v.FindGroup(thgt);
    if (g == nullptr) {
        v.groups.push_back(Group{thgt, {}});
        g = &v.groups.back();
    }
    g->members = std::move(members);
    return g;
}

bool VESSEL::DelThrusterGroup(THGROUP_TYPE thgt, bool delth) const
{
    VesselRec &v = Rec(hVessel);
    Group *g = v.FindGroup(thgt);
    if (g == nullptr) return false;
    // The group record itself stays, empty, so the result tells whether there were members: a
    // second call for the same type returns false.
    const bool had = !g->members.empty();
    // The members leave the group before any is deleted, so no group holds a deleted one.
    std::vector<Thruster *> members = std::exchange(g->members, {});
    if (delth)
        for (Thruster *t : members) {
            // DelThruster nulls the handle it is given, so it gets a copy. As this group is
            // already empty, its warning can only come from another group that still holds the
            // thruster.
            THRUSTER_HANDLE h = t;
            DelThruster(h);
        }
    return had;
}

DWORD VESSEL::GetGroupThrusterCount(THGROUP_TYPE thgt) const
{
    const Group *g = Rec(hVessel).FindGroup(thgt);
    return g != nullptr ? static_cast<DWORD>(g->members.size()) : 0;
}

THRUSTER_HANDLE VESSEL::GetGroupThruster(THGROUP_TYPE thgt, DWORD idx) const
{
    const Group *g = Rec(hVessel).FindGroup(thgt);
    return g != nullptr && idx < g->members.size() ? g->members[idx] : nullptr;
}

// Sets every member to the same clamped level. A type without a group is ignored.
void VESSEL::SetThrusterGroupLevel(THGROUP_TYPE thgt, double level) const
{
    VesselRec &v = Rec(hVessel);
    if (Group *g = v.FindGroup(thgt))
        for (Thruster *t : g->members)
            v.SetLevel(*t, std::clamp(level, 0.0, 1.0));
}

double VESSEL::GetThrusterGroupLevel(THGROUP_TYPE thgt) const
{
    const Group *g = Rec(hVessel).FindGroup(thgt);
    // An empty group must be caught here, or the mean below would be 0/0.
    if (g == nullptr || g->members.empty()) return 0.0;
    double sum = 0;
    for (const Thruster *t : g->members)
        sum += t->level;
    // The plain mean of the members, not weighted by thrust: levels 1.0 and 0.5 give 0.75.
    return sum / static_cast<double>(g->members.size());
}

UINT VESSEL::AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, SURFHANDLE tex) const
{
    VesselRec &v = Rec(hVessel);
    // An unknown thruster is stored as null and the exhaust is still added, so the index returned
    // is valid either way.
    v.exhausts.push_back({ThrusterOf(v, th), lscale, wscale, tex});
    return static_cast<UINT>(v.exhausts.size() - 1);
}

PSTREAM_HANDLE VESSEL::AddExhaustStream(THRUSTER_HANDLE th, PARTICLESTREAMSPEC *pss) const
{
    VesselRec &v = Rec(hVessel);
    // The spec is copied, so the caller's struct need not outlive the call. A null pointer gives a
    // zeroed spec.
    PARTICLESTREAMSPEC spec{};
    if (pss != nullptr) spec = *pss;
    v.streams.push_back({ThrusterOf(v, th), spec});
    return &v.streams.back();
}

AIRFOILHANDLE VESSEL::CreateAirfoil3(AIRFOIL_ORIENTATION align, const VECTOR3 &ref, AirfoilCoeffFuncEx cf,
                                     void *context, double c, double S, double A) const
{
    VesselRec &v = Rec(hVessel);
    // The function and its context are kept as bare pointers, so the module must keep the context
    // alive for as long as the function may be called.
    v.airfoils.push_back({vantor::sim::AirfoilInfo{align, ref, cf, context, c, S, A}});
    return &v.airfoils.back();
}

// --- Animations ---------------------------------------------------------------------
UINT VESSEL::CreateAnimation(double initial_state) const
{
    VesselRec &v = Rec(hVessel);
    // Both values start at initial_state, so GetAnimation returns it until SetAnimation sets
    // another.
    v.animations.push_back({initial_state, initial_state});
    return static_cast<UINT>(v.animations.size() - 1);
}

ANIMATIONCOMPONENT_HANDLE VESSEL::AddAnimationComponent(UINT anim, double state0, double state1,
                                                        MGROUP_TRANSFORM *trans,
                                                        ANIMATIONCOMPONENT_HANDLE parent) const
{
    VesselRec &v = Rec(hVessel);
    // The transform is stored by pointer, not copied, so it must outlive the component.
    if (anim >= v.animations.size() || trans == nullptr) return nullptr;
    // A parent handle that is not one of this vessel's components gives a component without a
    // parent, not a failure.
    AnimComponent *p = parent != nullptr ? ComponentOf(v, parent) : nullptr;
    v.components.push_back({anim, state0, state1, trans, p});
    MarkAnimationsChanged(v);
    return &v.components.back();
}

bool VESSEL::SetAnimation(UINT anim, double state) const
{
    VesselRec &v = Rec(hVessel);
    // False means only an unknown animation. The state is not clamped, and setting the state it
    // already has returns true.
    if (anim >= v.animations.size()) return false;
    // Vertices are recomputed only when someone looks at them.
    if (v.animations[anim].state != state) {
        v.animations[anim].state = state;
        MarkAnimationsChanged(v);
    }
    return true;
}

double VESSEL::GetAnimation(UINT anim) const
{
    const VesselRec &v = Rec(hVessel);
    return anim < v.animations.size() ? v.animations[anim].state : 0.0;
}

// --- State --------------------------------------------------------------------------
void VESSEL::GetGlobalPos(VECTOR3 &pos) const
{
    pos = Rec(hVessel).pos;
}
void VESSEL::GetGlobalVel(VECTOR3 &vel) const
{
    vel = Rec(hVessel).vel;
}

void VESSEL::GetRelativePos(OBJHANDLE hRef, VECTOR3 &pos) const
{
    VECTOR3 ref{};
    oapiGetGlobalPos(hRef, &ref);
    // Points from the reference to the vessel: with the vessel at x = 1000 and the reference at x
    // = 400, x comes out as 600.
    pos = Rec(hVessel).pos - ref;
}

void VESSEL::GetRelativeVel(OBJHANDLE hRef, VECTOR3 &vel) const
{
    VECTOR3 ref{};
    oapiGetGlobalVel(hRef, &ref);
    vel = Rec(hVessel).vel - ref;
}

OBJHANDLE VESSEL::GetGravityRef() const
{
    return Rec(hVessel).ref;
}
void VESSEL::GetAngularVel(VECTOR3 &avel) const
{
    avel = Rec(hVessel).omega;
}
void VESSEL::SetAngularVel(const VECTOR3 &avel) const
{
    Rec(hVessel).omega = avel;
}

void VESSEL::GetGlobalOrientation(VECTOR3 &arot) const
{
    arot = vantor::sim::detail::MatrixToEuler(Rec(hVessel).rot);
}

// Angles are in radians; scenario lines hold degrees, which are converted before they reach
// EulerToMatrix.
void VESSEL::SetGlobalOrientation(const VECTOR3 &arot) const
{
    Rec(hVessel).rot = vantor::sim::detail::EulerToMatrix(arot);
}

void VESSEL::GetRotationMatrix(MATRIX3 &R) const
{
    R = Rec(hVessel).rot;
}

// Undoes Local2Global in reverse order: the vessel's position is taken off first, then the
// rotation is undone.
void VESSEL::Global2Local(const VECTOR3 &glob, VECTOR3 &loc) const
{
    const VesselRec &v = Rec(hVessel);
    loc = vantor::sim::detail::TMul(v.rot, glob - v.pos);
}

void VESSEL::Local2Global(const VECTOR3 &loc, VECTOR3 &glob) const
{
    const VesselRec &v = Rec(hVessel);
    glob = vantor::sim::detail::Mul(v.rot, loc) + v.pos;
}

// Rotation only, without the shift to the vessel's position, so it suits directions and not
// points.
void VESSEL::GlobalRot(const VECTOR3 &rloc, VECTOR3 &rglob) const
{
    rglob = vantor::sim::detail::Mul(Rec(hVessel).rot, rloc);
}

// Local2Global's result measured from the reference body instead of the global origin. It needs
// v.ref set, which Create sees to by starting from the Sun.
void VESSEL::Local2Rel(const VECTOR3 &loc, VECTOR3 &rel) const
{
    const VesselRec &v = Rec(hVessel);
    rel = vantor::sim::detail::Mul(v.rot, loc) + v.pos - v.ref->pos;
}

void VESSEL::GetStatus(VESSELSTATUS &status) const
{
    const VesselRec &v = Rec(hVessel);
    // Clears whatever the caller had in the record, so fields not filled below come back as their
    // defaults.
    status = VESSELSTATUS{};
    status.rpos = v.pos - v.ref->pos;
    status.rvel = v.vel - v.ref->vel;
    status.vrot = v.omega;
    status.arot = vantor::sim::detail::MatrixToEuler(v.rot);
    double max_kg = 0;
    for (const Tank &t : v.tanks)
        max_kg += t.max_kg;
    // One fraction over all tanks together: 200 kg in tanks of 300 and 100 kg gives 0.5. Without
    // any capacity it is 0, which avoids a division by zero.
    status.fuel = max_kg > 0 ? v.PropellantMass() / max_kg : 0.0;
    // Main and retro share one signed number: retro alone at 0.4 gives -0.4, which Create turns
    // back into a retro level. With both running only the difference is left.
    status.eng_main = GetThrusterGroupLevel(THGROUP_MAIN) - GetThrusterGroupLevel(THGROUP_RETRO);
    status.eng_hovr = GetThrusterGroupLevel(THGROUP_HOVER);
    status.rbody = v.ref;
    status.status = 0;
}

// ---------------------------------------------------------------------------------
// VESSEL2 and VESSEL3: base behaviour of the callbacks
// ---------------------------------------------------------------------------------
VESSEL2::VESSEL2(OBJHANDLE h, int fmodel) : VESSEL(h, fmodel)
{
    // Create casts to VESSEL2 only when the version is at least 1, so this number decides whether
    // the callbacks below are called at all.
    version = 1;
}
VESSEL2::~VESSEL2() = default;

void VESSEL2::clbkSetClassCaps(FILEHANDLE cfg)
{
    (void)cfg;
}

// A module that overrides this must call it for the host lines to be written. A null handle or a
// block not open for writing is ignored.
void VESSEL2::clbkSaveState(FILEHANDLE scn)
{
    auto *out = static_cast<vantor::sim::detail::WriteBlock *>(scn);
    if (out == nullptr || out->kind != vantor::sim::detail::FileKind::Write) return;
    vantor::sim::detail::WriteHostLines(Rec(hVessel), *out);
}

// Hands every line to ParseScenarioLineEx. An override that reads the lines itself must pass on
// those it does not know, or position, tank levels and the rest are lost.
void VESSEL2::clbkLoadStateEx(FILEHANDLE scn, void *status)
{
    char *line = nullptr;
    while (oapiReadScenario_nextline(scn, line))
        ParseScenarioLineEx(line, status);
}

void VESSEL2::clbkPostCreation() {}
void VESSEL2::clbkFocusChanged(bool, OBJHANDLE, OBJHANDLE) {}
void VESSEL2::clbkPreStep(double, double, double) {}
void VESSEL2::clbkPostStep(double, double, double) {}
void VESSEL2::clbkVisualCreated(VISHANDLE, int) {}
void VESSEL2::clbkVisualDestroyed(VISHANDLE, int) {}
int VESSEL2::clbkConsumeDirectKey(char *)
{
    return 0;
}
int VESSEL2::clbkConsumeBufferedKey(DWORD, bool, char *)
{
    return 0;
}

VESSEL3::VESSEL3(OBJHANDLE h, int fmodel) : VESSEL2(h, fmodel)
{
    // Runs after VESSEL2's constructor has set 1, so 2 is what remains, and it still passes
    // Create's test.
    version = 2;
}
VESSEL3::~VESSEL3() = default;

bool VESSEL3::clbkDrawHUD(int mode, const HUDPAINTSPEC *hps, oapi::Sketchpad *skp)
{
    (void)mode;
    (void)hps;
    (void)skp;
    return false;
}
