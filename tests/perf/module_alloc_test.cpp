// The three modules' per-step paths through the real simulator allocate nothing: frames
// (held keys to the focus vessel, pre-steps, advance, post-steps) and the HUD page, counted
// by a replaced allocator (operator new and the C allocator both).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "sim/simulation.h"

extern "C" {
void *__libc_malloc(std::size_t);
void *__libc_calloc(std::size_t, std::size_t);
void *__libc_realloc(void *, std::size_t);
void __libc_free(void *);
}

namespace {
std::atomic<long> g_allocations{0};
}

extern "C" void *malloc(std::size_t n)
{
    ++g_allocations;
    return __libc_malloc(n);
}
extern "C" void *calloc(std::size_t n, std::size_t size)
{
    ++g_allocations;
    return __libc_calloc(n, size);
}
extern "C" void *realloc(void *p, std::size_t n)
{
    ++g_allocations;
    return __libc_realloc(p, n);
}
extern "C" void free(void *p)
{
    __libc_free(p);
}

void *operator new(std::size_t n)
{
    ++g_allocations;
    if (void *p = __libc_malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n)
{
    return operator new(n);
}
void operator delete(void *p) noexcept
{
    __libc_free(p);
}
void operator delete[](void *p) noexcept
{
    __libc_free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    __libc_free(p);
}
void operator delete[](void *p, std::size_t) noexcept
{
    __libc_free(p);
}

namespace vantor::sim::testing {
namespace {

const std::filesystem::path kRoot = VANTOR_TEST_ROOT;

// A surface that draws nothing and allocates nothing, but sees every call.
class CountingSketchpad : public oapi::Sketchpad {
public:
    bool Text(int, int, const char *, int len) override
    {
        ++texts;
        chars += len;
        return true;
    }
    DWORD GetTextWidth(const char *, int len) override { return static_cast<DWORD>(8 * len); }
    int texts = 0;
    long chars = 0;
};

struct Case {
    const char *id;
    const char *what;
    const char *vessel_class;
    const char *lines;       // the module's scenario lines
    std::vector<DWORD> held; // keys held for the focus vessel in every frame
    bool ignite = false;     // main thruster group of the focus vessel at full
};

std::string Scenario(const Case &c)
{
    return std::string("BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 60000.0\nEND_ENVIRONMENT\n"
                       "BEGIN_FOCUS\n  Ship V\nEND_FOCUS\nBEGIN_SHIPS\nV:") +
           c.vessel_class +
           "\n  STATUS Orbiting Sun\n  RPOS 29919574140.000 0.000 0.000\n  RVEL 0.0000 0.0000 66600.0000\n"
           "  AROT 10.000000 20.000000 30.000000\n  VROT 1.000000 -2.000000 3.000000\n" +
           c.lines + "END\nEND_SHIPS\n";
}

constexpr DWORD kShift = OAPI_KEY_LSHIFT;

const Case kCases[] = {
    {"ProbeCruise",
     "probe pointing at the Sun, wings tracking, keypad held",
     "VantorCraft/vantor_craft",
     "  PRPLEVEL 0:1.000000\n  SOLP 2 1.0000 0 0.2500 2 1.0000\n  LDMA 2 1.0000 2 1.0000\n  KROT 0 0 1 "
     "293.0000 293.0000\n",
     {kShift, OAPI_KEY_NUMPAD2, OAPI_KEY_NUMPAD6}},
    {"ProbeDeploying",
     "probe deploying everything, kill-rotation, glowing shield",
     "VantorCraft/vantor_craft",
     "  PRPLEVEL 0:1.000000\n  SOLP 1 0.0000 0 0.0000 1 0.0000\n  LDMA 1 0.0000 1 0.0000\n  KROT 0 1 0 "
     "293.0000 1500.0000\n",
     {kShift, OAPI_KEY_NUMPAD8}},
    {"ProbeFailed",
     "probe failed and glowing, wings turning back",
     "VantorCraft/vantor_craft",
     "  PRPLEVEL 0:1.000000\n  SOLP 4 0.5000 0 0.7000 0 0.0000\n  KROT 1 0 0 900.0000 1200.0000\n",
     {kShift, OAPI_KEY_NUMPAD1}},
    {"EarlyDeploying",
     "early design deploying, pointing at the Sun, keypad held",
     "VantorEarly/vantor_early",
     "  PRPLEVEL 0:1.000000\n  ANTS 1 0.0000 1 0.0000 1 0.0000\n  FPMA 1 0.0000 1 0.0000\n  KRTP 0 0 1 "
     "293.0000 293.0000\n",
     {kShift, OAPI_KEY_NUMPAD3}},
    {"EarlyHot",
     "early design, kill-rotation, glowing shield and bus",
     "VantorEarly/vantor_early",
     "  PRPLEVEL 0:1.000000\n  ANTS 2 1.0000 2 1.0000 0 0.0000\n  KRTP 1 1 0 900.0000 1500.0000\n",
     {kShift, OAPI_KEY_NUMPAD4}},
    {"StageBurning",
     "kick stage burning",
     "VantorCraft/vantor_stage",
     "  PRPLEVEL 0:1.000000 1:1.000000\n  ENST 0 0\n",
     {kShift, OAPI_KEY_NUMPAD2},
     true},
};

class ModuleAlloc : public ::testing::TestWithParam<Case> {};

TEST_P(ModuleAlloc, FramesAndHudAllocateNothing)
{
    const Case &c = GetParam();
    Simulation sim(kRoot);
    sim.LoadScenarioText(Scenario(c), "alloc.scn");
    sim.SetVisual(true); // the glow updates reach the device mesh
    sim.SetHeldKeys(c.held);
    if (c.ignite) sim.SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
    // First frames apply restored failures and may fill caches.
    for (int i = 0; i < 5; ++i)
        sim.Step();
    auto *vessel = static_cast<VESSEL3 *>(sim.Vessel("V"));
    ASSERT_NE(vessel, nullptr);
    ASSERT_GE(vessel->Version(), 2);
    CountingSketchpad skp;
    const HUDPAINTSPEC hps{1280, 720, 640, 360, 18.0, 14};
    const double t0 = sim.SimTime();
    const double propellant0 = sim.Sample("V").propellant;

    const long before = g_allocations.load();
    for (int i = 0; i < 300; ++i) {
        sim.Step();
        vessel->clbkDrawHUD(1, &hps, &skp);
    }
    const long allocations = g_allocations.load() - before;

    EXPECT_EQ(allocations, 0) << c.what;
    // The frames ran and the page was drawn in each of them.
    EXPECT_NEAR(sim.SimTime() - t0, 300 * sim.FrameLength(), 1e-6);
    EXPECT_GE(skp.texts, 300 * 2) << c.what;
    EXPECT_GT(skp.chars, 0);
    if (c.ignite) {
        EXPECT_LT(sim.Sample("V").propellant, propellant0) << "the motor burns during the count";
    }
}

INSTANTIATE_TEST_SUITE_P(Modules, ModuleAlloc, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case> &info) {
                             return std::string(info.param.id);
                         });

// The counter sees allocations made inside the simulator and the modules.
TEST(ModuleAlloc, CounterSeesLibraryAllocations)
{
    Simulation sim(kRoot);
    const long before = g_allocations.load();
    sim.LoadScenarioText(Scenario(kCases[0]), "alloc.scn");
    EXPECT_GT(g_allocations.load() - before, 0);
}

} // namespace
} // namespace vantor::sim::testing
