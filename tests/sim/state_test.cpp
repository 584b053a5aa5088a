// The checks a caller relies on between frames: a state gone non-finite named by vessel and
// quantity, vessels found by name and handle among many, and a load that runs out of
// memory leaving the world as it was.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <new>
#include <string>

#include "tests/sim/sim_test_util.h"

namespace vantor::sim::testing {
namespace {

// Checks that a Simulation reports broken state and survives failed calls. The parameterised test
// plants one NaN or infinity and expects FindNonFiniteState to name the vessel and the quantity;
// the plain tests overflow a step, look up vessels among 2000 and load more vessels than memory
// allows. The last runs in a forked child, because its memory limit would otherwise stay with the
// test process, and reports through its exit code.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct NonFiniteCase {
    const char *quantity;
    void (*spoil)(Simulation &sim); // makes vessel "B" non-finite in that quantity
};

// The quantity text steers the set-up, is the expected answer and, with blanks turned into
// underscores, becomes the test name. The position and velocity rows create C with a bad value;
// the others spoil a C that the test has already made.
const NonFiniteCase kNonFiniteCases[] = {
    {"position",
     [](Simulation &s) {
         s.CreateVessel("C", kTestClass, SunStatus({kNan, 0, 0}, {0, 0, 0}));
     }},
    {"velocity",
     [](Simulation &s) {
         s.CreateVessel("C", kTestClass, SunStatus({kAu, 0, 0}, {0, kInf, 0}));
     }},
    {"attitude",
     [](Simulation &s) {
         s.Vessel("C")->SetGlobalOrientation({0, kNan, 0});
     }},
    {"angular velocity",
     [](Simulation &s) {
         s.Vessel("C")->SetAngularVel({0, 0, -kInf});
     }},
    {"mass", [](Simulation &s) { s.Vessel("C")->SetEmptyMass(kNan); }},
};

void PrintTo(const NonFiniteCase &c, std::ostream *os)
{
    *os << c.quantity;
}

class State : public ::testing::TestWithParam<NonFiniteCase> {};

TEST_P(State, TheFirstVesselWithANonFiniteQuantityIsNamed)
{
    const NonFiniteCase &c = GetParam();
    Simulation sim(kRoot);
    sim.CreateVessel("A", kTestClass, SunStatus({kAu, 0, 0}, {0, 0, 29780}));
    sim.Step();
    // A healthy world must report nothing, or the later finding would prove little.
    EXPECT_FALSE(sim.FindNonFiniteState().has_value());
    // For position and velocity the spoil function creates C itself; making it here too would be a
    // duplicate name.
    if (std::string(c.quantity) != "position" && std::string(c.quantity) != "velocity")
        sim.CreateVessel("C", kTestClass, SunStatus({kAu, 1000, 0}, {0, 0, 29780}));
    c.spoil(sim);
    const auto bad = sim.FindNonFiniteState();
    ASSERT_TRUE(bad.has_value());
    EXPECT_EQ(bad->vessel, "C");
    EXPECT_EQ(bad->quantity, c.quantity);
    EXPECT_EQ(bad->Message(), std::string("vessel \"C\": its ") + c.quantity + " is not finite");
}

INSTANTIATE_TEST_SUITE_P(NonFinite, State, ::testing::ValuesIn(kNonFiniteCases), [](const auto &info) {
    std::string name = info.param.quantity;
    // gtest names admit no blanks: "angular velocity" becomes "angular_velocity".
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
});

TEST(State, AStepTooLongForTheNumbersIsCaughtAfterItsFrame)
{
    Simulation sim(kRoot);
    sim.CreateVessel("A", kTestClass, SunStatus({kAu, 0, 0}, {0, 0, 29780}));
    // The product of this length and the acceleration below, 1e300 * 1e300, is past the largest
    // double, about 1.8e308, and so becomes infinite.
    sim.SetFrameLength(1e300);
    sim.SetTimeAcceleration(1e300);
    sim.Step();
    const auto bad = sim.FindNonFiniteState();
    ASSERT_TRUE(bad.has_value());
    EXPECT_EQ(bad->vessel, "A");
}

TEST(State, ManyVesselsAreFoundByNameAndHandleAndAFailedOneIsForgotten)
{
    Simulation sim(kRoot);
    std::vector<OBJHANDLE> handles;
    for (int i = 0; i < 2000; ++i)
        handles.push_back(sim.CreateVessel("V" + std::to_string(i), kTestClass,
                                           SunStatus({kAu, 1000.0 * i, 0}, {0, 0, 29780})));
    // Samples every 97th vessel, 21 in all, and checks that name, handle and interface lead to the
    // same one.
    for (int i = 0; i < 2000; i += 97) {
        const std::string name = "V" + std::to_string(i);
        EXPECT_EQ(sim.Handle(name), handles[static_cast<size_t>(i)]);
        EXPECT_EQ(oapiGetVesselByName(const_cast<char *>(name.c_str())), handles[static_cast<size_t>(i)]);
        EXPECT_EQ(oapiGetVesselInterface(handles[static_cast<size_t>(i)]), sim.Vessel(name));
    }
    EXPECT_EQ(sim.Handle("V2000"), nullptr);
    EXPECT_THROW(sim.CreateVessel("V7", kTestClass, SunStatus({}, {})), Error);
    // The refused duplicate must not have displaced the first V7.
    EXPECT_EQ(sim.Handle("V7"), handles[7]);
    // A creation that fails leaves neither its name nor its handle behind.
    EXPECT_THROW(sim.CreateVessel("Broken", "VantorTest/nullinit", SunStatus({}, {})), Error);
    EXPECT_EQ(sim.Handle("Broken"), nullptr);
    EXPECT_EQ(sim.VesselNames().size(), 2000u);
    sim.Reset();
    EXPECT_EQ(sim.Handle("V0"), nullptr);
    // A handle kept from before the Reset must be answered with null, not with a vessel.
    EXPECT_EQ(oapiGetVesselInterface(handles[0]), nullptr);
}

// Loading 100 000 vessels with the address space capped: the allocation that fails comes
// out of LoadScenarioText as std::bad_alloc, and the vessels already made are gone again.
TEST(State, ALoadThatRunsOutThrowsBadAllocAndLeavesTheWorldEmpty)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the cap allows";
#else
    std::string text = "BEGIN_SHIPS\n";
    for (int i = 0; i < 100000; ++i)
        text += "V" + std::to_string(i) + ":" + kTestClass + "\n  STATUS Orbiting Sun\n  RPOS 1.5e11 " +
                std::to_string(1000 * i) + " 0\nEND\n";
    text += "END_SHIPS\n";
    // Forked after the text is built, so its memory is part of the size measured below, and the
    // cap binds the child alone.
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 1;
        try {
            Simulation sim(kRoot);
            sim.CreateVessel("Before", kTestClass, SunStatus({kAu, 0, 0}, {0, 0, 29780}));
            // What the process maps now and 64 MB more: far less than 100 000 vessels take.
            std::ifstream statm("/proc/self/statm");
            long pages = 0;
            statm >> pages;
            // The first field of statm is the mapped size in pages; times the page size it gives
            // bytes, and 64 << 20 adds 67108864.
            const rlim_t cap =
                static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64 << 20);
            const rlimit lim{cap, cap};
            setrlimit(RLIMIT_AS, &lim);
            try {
                sim.LoadScenarioText(text, "huge.scn");
                code = 3; // it fitted after all
            } catch (const std::bad_alloc &) {
                // "Before" was made ahead of the load and must survive it; the vessels the load
                // made must not.
                code = sim.VesselNames() == std::vector<std::string>{"Before"} && sim.Handle("V0") == nullptr
                           ? 0
                           : 4;
            }
        } catch (...) {
            code = 5;
        }
        // _exit leaves without running exit handlers inherited from the parent or flushing its
        // buffered output a second time.
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

} // namespace
} // namespace vantor::sim::testing
