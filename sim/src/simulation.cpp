// A Simulation's lifetime: made as the one world the binding acts on, reset for the next
// scenario with its modules kept loaded, and at its end every vessel handed back to its
// module and the modules closed.
#include "sim/simulation.h"

#include <dlfcn.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "sim/src/internal.h"

namespace vantor::sim {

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
