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

} // namespace vantor::sim
