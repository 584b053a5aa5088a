// A vessel's creation sequence through its class's module: ovcInit, clbkSetClassCaps, the
// status record's engine levels or the scenario block, clbkPostCreation. A failure at any
// step hands the vessel back to its module and takes it out of the world again.
#include <string>
#include <utility>

#include "sim/src/internal.h"

namespace vantor::sim {

using detail::VesselRec;

// Takes either a status record, from CreateVessel, or a scenario block. Returns the finished
// vessel or throws.
VesselRec *detail::World::Create(const std::string &name, const std::string &class_name,
                                 const VESSELSTATUS *status, detail::ReadBlock *block)
{
    // The destructor also runs on a throw, so the depth comes back down on every way out.
    struct DepthGuard {
        int &d;
        explicit DepthGuard(int &depth) : d(depth) { ++d; }
        ~DepthGuard() { --d; }
    } guard(creation_depth);
    if (name.empty()) throw Error("a vessel needs a name");
    if (FindVessel(name) != nullptr) throw Error("duplicate vessel name \"" + name + "\"");
    detail::ModuleRec *module = ModuleForClass(class_name);

    auto rec = std::make_unique<VesselRec>();
    VesselRec *v = rec.get();
    v->name = name;
    v->class_name = class_name;
    v->module = module;
    // A reference body is always set, even when the record's rbody matches none of the bodies.
    v->ref = &Sun();
    if (status != nullptr) {
        for (detail::Body &b : bodies)
            if (status->rbody == &b) v->ref = &b;
        v->pos = v->ref->pos + status->rpos;
        v->vel = v->ref->vel + status->rvel;
        v->rot = detail::EulerToMatrix(status->arot);
        v->omega = status->vrot;
    }
    // The record must be in the world before init, since the module's first calls already act on
    // it through its handle. Ownership moves here; v stays as a plain pointer.
    AddVessel(std::move(rec));

    // From here on a plain throw would leave a half-made vessel behind. The module gets its object
    // back while the record still exists, and focus is cleared before the record goes.
    auto fail = [&](const std::string &msg) {
        if (v->iface != nullptr && module->exit != nullptr) module->exit(v->iface);
        v->iface = nullptr;
        if (focus == v) focus = nullptr;
        RemoveVessel(v);
        throw Error(msg);
    };

    // Set aside so that a creation nested in another starts with no error and does not wipe out
    // the outer one's.
    const std::string saved_error = std::exchange(creation_error, std::string());
    v->iface = module->init(v, 1);
    if (v->iface == nullptr)
        fail("ovcInit of Modules/" + module->name + ".so returned null for vessel \"" + name + "\"");
    // A plain VESSEL has version 0 and none of these callbacks, so it must not be cast.
    auto *v2 = v->iface->Version() >= 1 ? static_cast<VESSEL2 *>(v->iface) : nullptr;
    if (v2 != nullptr) v2->clbkSetClassCaps(nullptr);
    if (!creation_error.empty()) fail(std::exchange(creation_error, saved_error));

    if (status != nullptr) {
        // Engine levels of the record; propellant stays at the module's own values.
        if (status->eng_main > 0) v->iface->SetThrusterGroupLevel(THGROUP_MAIN, status->eng_main);
        // An eng_main of -0.4 sets retro to 0.4; zero touches neither group.
        if (status->eng_main < 0) v->iface->SetThrusterGroupLevel(THGROUP_RETRO, -status->eng_main);
        if (status->eng_hovr > 0) v->iface->SetThrusterGroupLevel(THGROUP_HOVER, status->eng_hovr);
    }
    if (block != nullptr) {
        if (v2 != nullptr) {
            v2->clbkLoadStateEx(block, block);
        } else {
            char *line = nullptr;
            while (oapiReadScenario_nextline(block, line))
                v->iface->ParseScenarioLineEx(line, block);
        }
        if (!block->error.empty()) fail(block->error);
        if (!creation_error.empty()) fail(std::exchange(creation_error, saved_error));
        // Applied only after all lines are read, so RPOS may come before STATUS. Without a STATUS
        // line the Sun remains.
        if (block->ref != nullptr) v->ref = block->ref;
        v->pos = v->ref->pos + block->rpos;
        v->vel = v->ref->vel + block->rvel;
        v->rot = detail::EulerToMatrix(block->arot_deg * kDegree);
        v->omega = block->vrot_deg * kDegree;
        // The degrees as read are kept beside the resulting omega: while omega is unchanged,
        // WriteHostLines writes these back instead of converting again, which could round
        // differently.
        v->vrot_read_deg = block->vrot_deg;
        v->omega_read = v->omega;
        // Every tank empty but those PRPLEVEL fills, as the real simulator loads a vessel.
        for (Tank &t : v->tanks)
            t.mass_kg = 0;
        // The indices were checked when the line was parsed. A fraction of 0.5 in a 400 kg tank
        // gives 200 kg; a tank named twice keeps the last value.
        for (const auto &[i, f] : block->tank_levels)
            v->tanks[i].mass_kg = f * v->tanks[i].max_kg;
        if (!block->navfreq.empty()) v->navfreq = block->navfreq;
    }
    if (v2 != nullptr) v2->clbkPostCreation();
    if (!creation_error.empty()) fail(std::exchange(creation_error, saved_error));
    creation_error = saved_error;
    // Set after the last check, so observers never hear of a vessel whose creation failed.
    v->ready = true;
    if (focus == nullptr) focus = v;
    for (FrameObserver *o : observers)
        o->OnVesselAdded(v->name);
    return v;
}

OBJHANDLE Simulation::CreateVessel(const std::string &name, const std::string &class_name,
                                   const VESSELSTATUS &status)
{
    return impl_->Create(name, class_name, &status, nullptr);
}

} // namespace vantor::sim
