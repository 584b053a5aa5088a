// A vessel's visual (its device meshes, copies of the loaded ones that the animations move)
// and what can be asked of its meshes: templates, device meshes, animated vertices, group
// poses, offsets and visibility.
#include <memory>
#include <string>
#include <vector>

#include "sim/src/internal.h"

namespace vantor::sim {

using detail::VesselRec;

// Builds the device copies from the vessel's mesh slots. The interface pointer must already be
// set, since it is asked for its version at the end.
void detail::World::MakeVisual(VesselRec &v)
{
    auto vis = std::make_unique<detail::Visual>();
    vis->owner = &v;
    // Every slot gets an entry, null where the mesh is deleted or absent, so dev[i] and
    // v.meshes[i] always speak of the same mesh.
    for (const auto &slot : v.meshes) {
        vis->dev.push_back(!slot.deleted && slot.mesh != nullptr ? std::make_unique<Mesh>(*slot.mesh)
                                                                 : nullptr);
        if (vis->dev.back()) device_meshes.insert(vis->dev.back().get());
    }
    // The visual is stored before the callback runs, so module code called from there already
    // finds it on the record.
    v.visual = std::move(vis);
    // The version test guards the cast: clbkVisualCreated exists only from VESSEL2 on.
    if (v.iface->Version() >= 1) static_cast<VESSEL2 *>(v.iface)->clbkVisualCreated(v.visual.get(), 1);
}

// The order matters: the module is told while the device meshes still exist, then their addresses
// are forgotten, and only then are they freed.
void detail::World::DropVisual(VesselRec &v)
{
    if (!v.visual) return;
    if (v.iface != nullptr && v.iface->Version() >= 1)
        static_cast<VESSEL2 *>(v.iface)->clbkVisualDestroyed(v.visual.get(), 0);
    // An address left in the set after the free could later match an unrelated object. Null
    // entries were never inserted, so erasing them does nothing.
    for (const auto &d : v.visual->dev)
        device_meshes.erase(d.get());
    v.visual.reset();
}

bool detail::World::IsDeviceMesh(const void *p) const
{
    // Only the address is compared and p is never dereferenced, so a stale or foreign pointer may
    // be asked about.
    return p != nullptr && device_meshes.contains(p);
}

bool detail::World::IsLoadedMesh(const void *p) const
{
    return p != nullptr && mesh_handles.contains(p);
}

void Simulation::SetVisual(bool on)
{
    Impl &s = *impl_;
    if (s.focus == nullptr) return;
    // Asking for a visual that exists keeps it, so the module gets no second creation callback.
    if (on && !s.focus->visual) s.MakeVisual(*s.focus);
    if (!on) s.DropVisual(*s.focus);
}

bool Simulation::HasVisual(std::string_view name) const
{
    return static_cast<bool>(impl_->VesselOrThrow(name)->visual);
}

const Mesh *Simulation::MeshTemplate(std::string_view name, UINT idx) const
{
    const VesselRec *v = impl_->VesselOrThrow(name);
    if (idx >= v->meshes.size() || v->meshes[idx].deleted) return nullptr;
    return v->meshes[idx].mesh;
}

// The device mesh is brought up to date when it is asked for: the animations are applied from the
// template to the copy just before the pointer is returned.
const Mesh *Simulation::DeviceMesh(std::string_view name, UINT idx) const
{
    const VesselRec *v = impl_->VesselOrThrow(name);
    if (!v->visual || idx >= v->visual->dev.size() || idx >= v->meshes.size() || v->meshes[idx].deleted)
        return nullptr;
    Mesh *dev = v->visual->dev[idx].get();
    if (dev != nullptr && v->meshes[idx].mesh != nullptr)
        impl_->ApplyAnimations(*v, idx, *v->meshes[idx].mesh, *dev);
    return dev;
}

std::vector<VECTOR3> Simulation::AnimatedVertices(std::string_view name, UINT mesh_idx, UINT group) const
{
    return impl_->AnimatedGroup(*impl_->VesselOrThrow(name), mesh_idx, group);
}

std::vector<GroupPose> Simulation::GroupPoses(std::string_view name, UINT mesh_idx) const
{
    return impl_->GroupPoses(*impl_->VesselOrThrow(name), mesh_idx);
}

// Slots marked deleted are counted too, so this is the bound for mesh indices, not the number of
// meshes still present.
UINT Simulation::MeshCount(std::string_view name) const
{
    return static_cast<UINT>(impl_->VesselOrThrow(name)->meshes.size());
}

VECTOR3 Simulation::MeshOffset(std::string_view name, UINT idx) const
{
    const VesselRec *v = impl_->VesselOrThrow(name);
    // Only an index past the end throws; a deleted slot still answers with its stored offset,
    // whereas MeshTemplate returns null for it.
    if (idx >= v->meshes.size())
        throw Error("vessel \"" + std::string(name) + "\" has no mesh " + std::to_string(idx));
    return v->meshes[idx].ofs;
}

int Simulation::MeshVisibility(std::string_view name, UINT idx) const
{
    const VesselRec *v = impl_->VesselOrThrow(name);
    if (idx >= v->meshes.size())
        throw Error("vessel \"" + std::string(name) + "\" has no mesh " + std::to_string(idx));
    return v->meshes[idx].mode;
}

} // namespace vantor::sim
