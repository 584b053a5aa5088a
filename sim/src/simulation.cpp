// The world and its frame loop: vessel creation through the class modules, the order
// of callbacks in a frame, input, visuals and the inspection API.
#include "sim/simulation.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "sim/src/hud/hud_backend.h"
#include "sim/src/hud/hud_font.h"
#include "sim/src/internal.h"

namespace vantor::sim {

using detail::VesselRec;

detail::World::World(std::filesystem::path r) : root(std::move(r)) {}

void detail::World::Warn(const std::string &msg) const
{
    if (warn) warn(msg);
}

VesselRec *detail::World::AddVessel(std::unique_ptr<VesselRec> v)
{
    VesselRec *out = v.get();
    vessels_by_name.emplace(out->name, out);
    vessel_handles.insert(out);
    vessels.push_back(std::move(v));
    return out;
}

void detail::World::RemoveVessel(const VesselRec *v)
{
    if (auto it = vessels_by_name.find(v->name); it != vessels_by_name.end() && it->second == v)
        vessels_by_name.erase(it);
    vessel_handles.erase(v);
    // Mostly the last one (a creation that failed), so searched from the back.
    for (auto it = vessels.end(); it != vessels.begin();) {
        --it;
        if (it->get() == v) {
            vessels.erase(it);
            break;
        }
    }
}

VesselRec *detail::World::FindVessel(std::string_view name) const
{
    const auto it = vessels_by_name.find(name);
    return it != vessels_by_name.end() ? it->second : nullptr;
}

VesselRec *detail::World::FindVesselHandle(OBJHANDLE h) const
{
    if (h == nullptr || !vessel_handles.contains(h)) return nullptr;
    return static_cast<VesselRec *>(static_cast<detail::Object *>(h));
}

VesselRec *detail::World::VesselOrThrow(std::string_view name) const
{
    VesselRec *v = FindVessel(name);
    if (v == nullptr) throw Error("no vessel named \"" + std::string(name) + "\"");
    return v;
}

// ---------------------------------------------------------------------------------
// Simulation
// ---------------------------------------------------------------------------------
// Every visual dropped first, then every vessel handed back to its module.
void detail::World::ReleaseVessels()
{
    for (auto &v : vessels) {
        if (v->visual) DropVisual(*v);
    }
    for (auto &v : vessels) {
        if (v->iface != nullptr && v->module != nullptr && v->module->exit != nullptr)
            v->module->exit(v->iface);
        v->iface = nullptr;
    }
    vessels.clear();
    vessels_by_name.clear();
    vessel_handles.clear();
}

Simulation::Simulation(std::filesystem::path root) : impl_(std::make_unique<Impl>(std::move(root)))
{
    if (Current() != nullptr) throw Error("only one Simulation may exist at a time");
    SetCurrent(impl_.get());
    impl_->UpdateBodies();
}

Simulation::~Simulation()
{
    Impl &s = *impl_;
    s.ReleaseVessels();
    for (auto it = s.modules.rbegin(); it != s.modules.rend(); ++it)
        if ((*it)->handle != nullptr) dlclose((*it)->handle);
    s.modules.clear();
    SetCurrent(nullptr);
}

const std::filesystem::path &Simulation::Root() const
{
    return impl_->root;
}

void Simulation::Reset()
{
    Impl &s = *impl_;
    s.ReleaseVessels();
    // A fresh world in place (the bodies' handles stay valid), given back
    // what outlives a scenario.
    auto modules = std::move(s.modules);
    auto warn = std::move(s.warn);
    auto observers = std::move(s.observers);
    const auto body_nodes = s.body_nodes; // ephemeris by date: still true
    const size_t next_body_node = s.next_body_node;
    static_cast<detail::World &>(s) = detail::World(s.root);
    s.body_nodes = body_nodes;
    s.next_body_node = next_body_node;
    s.modules = std::move(modules);
    s.warn = std::move(warn);
    s.observers = std::move(observers);
    s.UpdateBodies();
}

void Simulation::SetWarningSink(std::function<void(const std::string &)> sink)
{
    impl_->warn = std::move(sink);
}

VESSEL *Simulation::Vessel(std::string_view name) const
{
    VesselRec *v = impl_->FindVessel(name);
    return v != nullptr ? v->iface : nullptr;
}

OBJHANDLE Simulation::Handle(std::string_view name) const
{
    return impl_->FindVessel(name);
}

std::vector<std::string> Simulation::VesselNames() const
{
    std::vector<std::string> out;
    for (const auto &v : impl_->vessels)
        out.push_back(v->name);
    return out;
}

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

VesselPose Simulation::Pose(std::string_view name) const
{
    const VesselRec *v = impl_->VesselOrThrow(name);
    return {v->pos, v->vel, v->rot};
}

VECTOR3 Simulation::BodyPosition(std::string_view body) const
{
    const detail::Body *b = impl_->FindBody(body);
    if (b == nullptr) throw Error("no body named \"" + std::string(body) + "\"");
    return b->pos;
}

double Simulation::BodyRadius(std::string_view body) const
{
    const detail::Body *b = impl_->FindBody(body);
    if (b == nullptr) throw Error("no body named \"" + std::string(body) + "\"");
    return b->radius_m;
}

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
        int tank = -1;
        for (size_t i = 0; i < v->tanks.size(); ++i)
            if (&v->tanks[i] == th.tank) tank = static_cast<int>(i);
        out.push_back({th.index, th.pos, th.dir, th.max0_n, th.isp_ms, th.level, tank, th.deleted});
    }
    return out;
}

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
        for (const auto &t : impl_->exhaust_textures)
            if (&t == e.tex) tex = t;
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

std::vector<AirfoilInfo> Simulation::Airfoils(std::string_view name) const
{
    const VesselRec *v = impl_->VesselOrThrow(name);
    std::vector<AirfoilInfo> out;
    for (const auto &a : v->airfoils)
        out.push_back(a.info);
    return out;
}

} // namespace vantor::sim
