// The one current world the binding acts on, and the world's records: its vessels in
// creation order, by name and by handle, and a vessel record's own sums and look-ups.
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "sim/src/internal.h"

namespace vantor::sim {

using detail::VesselRec;

namespace {

detail::World *g_current = nullptr;

} // namespace

detail::World *Current()
{
    return g_current;
}
void SetCurrent(detail::World *world)
{
    g_current = world;
}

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

namespace detail {

double VesselRec::PropellantMass() const
{
    double m = 0;
    for (const Tank &t : tanks)
        m += t.mass_kg;
    return m;
}

Group *VesselRec::FindGroup(int type)
{
    for (Group &g : groups)
        if (g.type == type) return &g;
    return nullptr;
}

} // namespace detail

} // namespace vantor::sim
