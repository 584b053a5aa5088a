// Input as a person at the controls gives it: which vessel has the focus, key events to the
// focus vessel, the keys held down for the frames to come, and its thruster group commands.
#include <array>
#include <string>
#include <vector>

#include "sim/src/internal.h"

namespace vantor::sim {

using detail::VesselRec;

void Simulation::SetFocus(std::string_view name)
{
    Impl &s = *impl_;
    VesselRec *v = s.VesselOrThrow(name);
    VesselRec *old = s.focus;
    if (old == v) return;
    // The focus moves before either callback runs, so both modules already see the new state; the
    // vessel losing it is told first. Setting the focus to the vessel that has it calls neither.
    s.focus = v;
    if (old != nullptr && old->iface->Version() >= 1)
        static_cast<VESSEL2 *>(old->iface)->clbkFocusChanged(false, v, old);
    if (v->iface->Version() >= 1) static_cast<VESSEL2 *>(v->iface)->clbkFocusChanged(true, v, old);
}

std::string Simulation::Focus() const
{
    return impl_->focus != nullptr ? impl_->focus->name : std::string();
}

namespace {

// Returns the module's answer, or 0 when there is no focus vessel or its interface version is
// below 1; key codes are not checked in that case. The state table marks a held key with 0x80. The
// key itself is marked only on the way down, so a release shows it as up unless it is also listed
// as a modifier.
int KeyEvent(detail::World &s, DWORD key, bool down, const std::vector<DWORD> &modifiers)
{
    if (s.focus == nullptr || s.focus->iface->Version() < 1) return 0;
    if (key > 0xFF) throw Error("key code out of range, got " + std::to_string(key));
    std::array<char, 256> k{};
    for (DWORD m : modifiers) {
        if (m > 0xFF) throw Error("key code out of range, got " + std::to_string(m));
        k[m] = static_cast<char>(0x80);
    }
    if (down) k[key] = static_cast<char>(0x80);
    return static_cast<VESSEL2 *>(s.focus->iface)->clbkConsumeBufferedKey(key, down, k.data());
}

} // namespace

// The answer is that of the key going down; the release's is dropped.
int Simulation::PressKey(DWORD key, const std::vector<DWORD> &modifiers)
{
    const int r = KeyEvent(*impl_, key, true, modifiers);
    KeyEvent(*impl_, key, false, modifiers);
    return r;
}

int Simulation::KeyDown(DWORD key, const std::vector<DWORD> &modifiers)
{
    return KeyEvent(*impl_, key, true, modifiers);
}

int Simulation::ReleaseKey(DWORD key, const std::vector<DWORD> &modifiers)
{
    return KeyEvent(*impl_, key, false, modifiers);
}

// Replaces the whole set, so an empty list lets go of all keys. Step hands a copy to the focus
// vessel each frame until the next call, and a module that clears entries does not change the set.
void Simulation::SetHeldKeys(const std::vector<DWORD> &keys)
{
    impl_->held.fill(0);
    for (DWORD k : keys) {
        if (k > 0xFF) throw Error("key code out of range, got " + std::to_string(k));
        impl_->held[k] = static_cast<char>(0x80);
    }
}

void Simulation::SetThrusterGroupLevel(THGROUP_TYPE group, double level)
{
    // Without a focus vessel the command is dropped silently.
    if (impl_->focus != nullptr) impl_->focus->iface->SetThrusterGroupLevel(group, level);
}

} // namespace vantor::sim
