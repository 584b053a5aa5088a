// What the front ends and the tests ask about the world: vessels by name, a vessel's state
// (its sample, its pose, a quantity no longer finite), the bodies, a module's own scenario
// lines and the host's records of thrusters, groups, exhausts, streams and airfoils.
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/src/internal.h"

namespace vantor::sim {

using detail::VesselRec;

// An unknown name gives null here and in Handle, where the per-vessel queries below go through
// VesselOrThrow.
VESSEL *Simulation::Vessel(std::string_view name) const
{
    VesselRec *v = impl_->FindVessel(name);
    return v != nullptr ? v->iface : nullptr;
}

OBJHANDLE Simulation::Handle(std::string_view name) const
{
    // The handle is the address of the vessel's record, not of its module object.
    return impl_->FindVessel(name);
}

// The names come in the order in which Step runs through the vessels.
std::vector<std::string> Simulation::VesselNames() const
{
    std::vector<std::string> out;
    for (const auto &v : impl_->vessels)
        out.push_back(v->name);
    return out;
}

// Position and velocity are relative to the vessel's current reference body, named in ref, so they
// jump when that body changes; Pose gives the absolute ones. Attitude and spin are divided by
// kDegree on the way out.
VesselSample Simulation::Sample(std::string_view name) const
{
    const Impl &s = *impl_;
    const VesselRec *v = s.VesselOrThrow(name);
    VesselSample out;
    out.t = s.t_s;
    out.mjd = s.Mjd();
    out.ref = v->ref->name;
    out.pos = v->pos - v->ref->pos;
    out.vel = v->vel - v->ref->vel;
    out.arot = detail::MatrixToEuler(v->rot) / kDegree;
    out.vrot = v->omega / kDegree;
    out.mass = v->Mass();
    out.propellant = v->PropellantMass();
    return out;
}

std::string NonFiniteState::Message() const
{
    return "vessel \"" + vessel + "\": its " + quantity + " is not finite";
}

std::optional<NonFiniteState> Simulation::FindNonFiniteState() const
{
    auto finite = [](const VECTOR3 &a) {
        return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z);
    };
    // Stops at the first bad quantity of the first bad vessel. If both spin and position have
    // become NaN, only the angular velocity is named, being nearer the cause.
    for (const auto &v : impl_->vessels) {
        const MATRIX3 &r = v->rot;
        // Named in the order a fault spreads: a spin into the attitude, the attitude into
        // the thrust and the velocity, the velocity into the position.
        const char *bad = nullptr;
        if (!finite(v->omega))
            bad = "angular velocity";
        else if (!finite({r.m11, r.m12, r.m13}) || !finite({r.m21, r.m22, r.m23}) ||
                 !finite({r.m31, r.m32, r.m33}))
            bad = "attitude";
        else if (!finite(v->vel))
            bad = "velocity";
        else if (!finite(v->pos))
            bad = "position";
        else if (!std::isfinite(v->Mass()))
            bad = "mass";
        if (bad != nullptr) return NonFiniteState{v->name, bad};
    }
    return std::nullopt;
}

// Uses the same frame as BodyPosition and BodyVelocity, so subtracting theirs gives a state
// relative to that body, as Sample does for the reference body.
VesselPose Simulation::Pose(std::string_view name) const
{
    const VesselRec *v = impl_->VesselOrThrow(name);
    return {v->pos, v->vel, v->rot};
}

// The value dates from the last update of the bodies, which Step makes after advancing the vessels
// and SetMjd makes on a change of date.
VECTOR3 Simulation::BodyPosition(std::string_view body) const
{
    const detail::Body *b = impl_->FindBody(body);
    if (b == nullptr) throw Error("no body named \"" + std::string(body) + "\"");
    return b->pos;
}

VECTOR3 Simulation::BodyVelocity(std::string_view body) const
{
    const detail::Body *b = impl_->FindBody(body);
    if (b == nullptr) throw Error("no body named \"" + std::string(body) + "\"");
    return b->vel;
}

double Simulation::BodyRadius(std::string_view body) const
{
    const detail::Body *b = impl_->FindBody(body);
    if (b == nullptr) throw Error("no body named \"" + std::string(body) + "\"");
    return b->radius_m;
}

double Simulation::BodyGm(std::string_view body) const
{
    const detail::Body *b = impl_->FindBody(body);
    if (b == nullptr) throw Error("no body named \"" + std::string(body) + "\"");
    return b->gm_m3_s2;
}

// Has the vessel's full state written to a block in memory, then keeps just the lines not marked
// as the host's. Order and repeated keys survive, which is why the result is a list of pairs and
// not a map.
std::vector<std::pair<std::string, std::string>> Simulation::ModuleLines(std::string_view name)
{
    VesselRec *v = impl_->VesselOrThrow(name);
    detail::WriteBlock out;
    impl_->SaveState(*v, out);
    std::vector<std::pair<std::string, std::string>> lines;
    for (auto &l : out.lines)
        if (!l.host) lines.emplace_back(l.key, l.value);
    return lines;
}

std::vector<ThrusterInfo> Simulation::Thrusters(std::string_view name) const
{
    const VesselRec *v = impl_->VesselOrThrow(name);
    std::vector<ThrusterInfo> out;
    for (const auto &th : v->thrusters) {
        // A thruster points to its tank, so the position is found by comparing addresses: a match
        // with the third tank gives 2, and no match leaves -1.
        int tank = -1;
        for (size_t i = 0; i < v->tanks.size(); ++i)
            if (&v->tanks[i] == th.tank) tank = static_cast<int>(i);
        // Deleted thrusters are listed too, with their flag set, so a caller counting working ones
        // must filter them out.
        out.push_back({th.index, th.pos, th.dir, th.max0_n, th.isp_ms, th.level, tank, th.deleted});
    }
    return out;
}

// A group that was never made and one without members both give an empty list. The numbers are the
// index values that Thrusters reports.
std::vector<int> Simulation::GroupMembers(std::string_view name, THGROUP_TYPE group) const
{
    VesselRec *v = impl_->VesselOrThrow(name);
    std::vector<int> out;
    if (const detail::Group *g = v->FindGroup(group))
        for (const auto *th : g->members)
            out.push_back(th->index);
    return out;
}

std::vector<ExhaustInfo> Simulation::Exhausts(std::string_view name) const
{
    const VesselRec *v = impl_->VesselOrThrow(name);
    std::vector<ExhaustInfo> out;
    for (const auto &e : v->exhausts) {
        std::string tex;
        // The texture is matched by address against the host's list of names, not by text; an
        // exhaust whose pointer matches none gets an empty name.
        for (const auto &t : impl_->exhaust_textures)
            if (&t == e.tex) tex = t;
        // An exhaust tied to no thruster reports -1, as a stream does in Streams.
        out.push_back({e.thruster != nullptr ? e.thruster->index : -1, e.length, e.width, tex});
    }
    return out;
}

std::vector<StreamInfo> Simulation::Streams(std::string_view name) const
{
    const VesselRec *v = impl_->VesselOrThrow(name);
    std::vector<StreamInfo> out;
    for (const auto &st : v->streams)
        out.push_back({st.thruster != nullptr ? st.thruster->index : -1, st.spec});
    return out;
}

// The list is a snapshot: later changes to the vessel's airfoils do not show in it, and editing it
// does not alter the vessel's list.
std::vector<AirfoilInfo> Simulation::Airfoils(std::string_view name) const
{
    const VesselRec *v = impl_->VesselOrThrow(name);
    std::vector<AirfoilInfo> out;
    for (const auto &a : v->airfoils)
        out.push_back(a.info);
    return out;
}

} // namespace vantor::sim
