// The host paths modules call every step allocate nothing: a counting operator new
// around a stretch of steps and calls.
#include <atomic>
#include <cstdlib>
#include <new>

#include "tests/sim/sim_test_util.h"

namespace {
std::atomic<long> g_allocations{0};
}

void *operator new(std::size_t n)
{
    ++g_allocations;
    if (void *p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
    std::free(p);
}
void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

namespace vantor::sim::testing {
namespace {

TEST(PerStep, HostPathsAndFramesAllocateNothing)
{
    Simulation sim(kRoot);
    VECTOR3 e{};
    oapiGetGlobalPos(oapiGetGbodyByName(const_cast<char *>("Earth")), &e);
    sim.CreateVessel("A", kTestClass, SunStatus(e * -1.0, {0, 0, 0}));
    VESSEL *v = sim.Vessel("A");
    v->SetThrusterGroupLevel(THGROUP_ATT_PITCHUP, 1.0);
    sim.Step(); // first frame may fill caches
    char sun_name[] = "Sun";
    const long before = g_allocations.load();
    double sink = 0;
    for (int i = 0; i < 1000; ++i) {
        VECTOR3 p{}, l{}, w{}, s{};
        v->GetGlobalPos(p);
        OBJHANDLE sun = oapiGetGbodyByName(sun_name);
        oapiGetGlobalPos(sun, &s);
        v->Global2Local(s, l);
        v->GetAngularVel(w);
        v->SetAngularVel(w);
        v->SetAnimation(0, (i % 100) / 100.0);
        sink += oapiGetSimStep() + oapiGetTimeAcceleration() + l.x;
        sim.Step();
    }
    EXPECT_EQ(g_allocations.load() - before, 0);
    // The counter sees the library's allocations.
    const long probe = g_allocations.load();
    EXPECT_FALSE(sim.VesselNames().empty());
    EXPECT_GT(g_allocations.load() - probe, 0);
    EXPECT_TRUE(std::isfinite(sink));
}

} // namespace
} // namespace vantor::sim::testing
