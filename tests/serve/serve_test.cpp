// The server through a real WebSocket client: hello, keys and held keys seen in the state
// stream, saves, the journal's replay, bad input, foreign origins, tokens, two clients.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "run/run.h"
#include "tests/common/module_lines.h"
#include "tests/common/vantor_test_util.h"
#include "tests/serve/serve_client.h"

namespace {
namespace fs = std::filesystem;
using namespace serve_test;
using vantor::craft::kPanelDeployed;
using vantor::craft::kPanelDeploying;
using vantor::craft::kPanelStowed;

// Binary mode keeps the bytes as they are on disk, which the replay test's byte comparison needs.
// A file that can't be opened reads as an empty string rather than an error, so callers see a
// failed find instead of an exception.
std::string ReadAll(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh folder per test for saves, journals and scenarios.
class ServeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test name separates tests, and the process id separates test processes running at
        // the same time in the shared temp folder.
        dir_ =
            fs::temp_directory_path() /
            ("vantor-serve-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
             "-" + std::to_string(::getpid()));
        // A folder left behind under the same name would add stray files, and the save test counts
        // the files it finds.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    // Runs after the test body has returned, so a server held as a local there has already joined
    // its thread and no longer writes into the folder.
    void TearDown() override { fs::remove_all(dir_); }

    // The perihelion probe with everything stowed and both modes off.
    fs::path StowedProbe()
    {
        std::string text = ReadAll(fs::path(VANTOR_TEST_ROOT) / "Scenarios/Vantor/Perihelion.scn");
        // Replaces the first occurrence and fails the test if the text isn't found, so a changed
        // scenario file shows up here and not as an odd panel state later. The assertion returns
        // from the lambda alone; the remaining swaps and the write still run.
        auto swap = [&](const std::string &from, const std::string &to) {
            const auto at = text.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            text.replace(at, from.size(), to);
        };
        swap("SOLP 2 1.0000 0 0.0000 2 1.0000", "SOLP 0 0.0000 0 0.0000 0 0.0000");
        swap("LDMA 2 1.0000 2 1.0000", "LDMA 0 0.0000 0 0.0000");
        swap("KROT 0 0 1 293.0000 920.0000", "KROT 0 0 0 293.0000 920.0000");
        const fs::path file = dir_ / "stowed.scn";
        // The stream is a temporary, closed and flushed at the end of this statement, so the file
        // is complete before its path reaches a server.
        std::ofstream(file) << text;
        return file;
    }

    // The scenario is either a bundled name such as the default or the path of a file, as
    // StowedProbe returns. Saves go under the test's own folder, so this must be called after
    // SetUp.
    vantor::serve::ServerOptions Options(const std::string &scenario = "Vantor/Mission")
    {
        vantor::serve::ServerOptions o;
        o.flight.root = VANTOR_TEST_ROOT;
        o.flight.scenario = scenario;
        o.flight.saves = dir_ / "saves";
        // Port 0 lets the system pick a free port, so tests can run side by side;
        // RunningServer::Port tells the clients which one it was.
        o.port = 0;
        return o;
    }

    fs::path dir_;
};

// Gives a copy of the first vessel whose name equals the state's focus, or null when none matches.
json Focus(const json &state)
{
    for (const json &v : state["vessels"])
        if (v["name"] == state["focus"]) return v;
    return nullptr;
}

// The focus vessel's line field by name, as the state sends the module's lines.
json LineField(const json &state, const char *key, const char *field)
{
    // Focus returns a non-const temporary, so a missing line or field indexes to null instead of
    // failing. Predicates can therefore test a field that isn't there yet: null == 1 is simply
    // false and the reading goes on.
    return Focus(state)["lines"][key][field];
}

// Throws a json type error if the focus vessel has no SOLP line, since null doesn't convert to
// int.
int PanelStatus(const json &state)
{
    return LineField(state, "SOLP", "panel_status").get<int>();
}

TEST_F(ServeTest, HelloNamesTheScenarioVesselsAndMeshesWhichLoadOverHttp)
{
    RunningServer server(Options());
    Client c(server.Port());
    const json hello = c.Read();
    EXPECT_EQ(hello["type"], "hello");
    EXPECT_EQ(hello["scenario"], "Vantor/Mission");
    EXPECT_DOUBLE_EQ(hello["frame"].get<double>(), 0.02);
    ASSERT_EQ(hello["vessels"].size(), 1u);
    const json &stage = hello["vessels"][0];
    EXPECT_EQ(stage["name"], "Stage");
    EXPECT_EQ(stage["class"], "VantorCraft/vantor_stage");
    ASSERT_GE(stage["meshes"].size(), 2u); // the stage and the probe it carries
    for (const json &m : stage["meshes"]) {
        // Each fetch uses a connection of its own while the WebSocket stays open, and takes the
        // address just as the hello gave it.
        const auto [status, body] = HttpGet(server.Port(), m["url"].get<std::string>());
        ASSERT_EQ(status, 200) << m["url"];
        const json mesh = json::parse(body);
        EXPECT_EQ(mesh["metadata"]["type"], "Object");
        EXPECT_FALSE(mesh["geometries"].empty());
        // The scene object has one child for each geometry, so a mesh group without a node, or the
        // reverse, fails here.
        EXPECT_EQ(mesh["object"]["children"].size(), mesh["geometries"].size());
    }
    const json state = c.NextOfType("state");
    ASSERT_FALSE(state.is_null());
    EXPECT_EQ(state["focus"], "Stage");
    // Compared exactly: the focus vessel is the origin of the positions sent, so no rounding is
    // expected.
    EXPECT_EQ(Focus(state)["pos"], json::array({0.0, 0.0, 0.0}));
    const json hud = c.NextOfType("hud");
    EXPECT_EQ(hud["width"], 1024);
    EXPECT_FALSE(hud["calls"].empty());
}

// Reads one stream forwards: stowed, deploying, a group moved, deployed. ReadUntil consumes what
// it skips, so the checks must stay in the order in which the flight passes through these states.
TEST_F(ServeTest, GDeploysTheWingsAsTheStateStreamShows)
{
    RunningServer server(Options(StowedProbe().string()));
    Client c(server.Port());
    c.Read();
    const json first = c.NextOfType("state");
    ASSERT_EQ(PanelStatus(first), kPanelStowed);
    // A wing group's pose at rest, to see it move.
    const json rest = Focus(first)["meshes"][0]["groups"];
    // Sent before the key so that the deployment runs fast enough to finish well within the
    // message limit of ReadUntil.
    c.Send({{"type", "warp"}, {"warp", 10}});
    c.Send({{"type", "keydown"}, {"key", 0x22}, {"mods", json::array()}});
    c.Send({{"type", "keyup"}, {"key", 0x22}, {"mods", json::array()}});
    const json deploying =
        c.ReadUntil([](const json &m) { return m["type"] == "state" && PanelStatus(m) == kPanelDeploying; });
    ASSERT_FALSE(deploying.is_null());
    const json moved = c.ReadUntil(
        [&](const json &m) { return m["type"] == "state" && Focus(m)["meshes"][0]["groups"] != rest; });
    EXPECT_FALSE(moved.is_null()) << "no group pose changed while the wings deploy";
    // 10 s of flight at warp 10: the wings are out, their extension a real number.
    const json deployed =
        c.ReadUntil([](const json &m) { return m["type"] == "state" && PanelStatus(m) == kPanelDeployed; });
    ASSERT_FALSE(deployed.is_null());
    // The type is checked apart from the value, because an integer would pass the comparison below
    // just as well.
    EXPECT_TRUE(LineField(deployed, "SOLP", "panel_proc").is_number_float());
    EXPECT_GT(LineField(deployed, "SOLP", "panel_proc").get<double>(), 0);
}

TEST_F(ServeTest, ShiftKeypad8HeldChangesTheSpin)
{
    RunningServer server(Options(StowedProbe().string()));
    Client c(server.Port());
    c.Read();
    const json before = c.NextOfType("state");
    EXPECT_EQ(Focus(before)["vrot"], json::array({0.0, 0.0, 0.0}));
    // A held message carries the whole set of keys that are down, here Shift and keypad 8; the
    // empty list further on releases them both.
    c.Send({{"type", "held"}, {"keys", {0x2A, 0x48}}});
    const json turning = c.ReadUntil([](const json &m) {
        return m["type"] == "state" && std::abs(Focus(m)["vrot"][0].get<double>()) > 0.1;
    });
    ASSERT_FALSE(turning.is_null()) << "Shift+keypad 8 held did not spin the probe";
    c.Send({{"type", "held"}, {"keys", json::array()}});
    // Released: the spin stays as the wheels left it (no kill-rotation), no longer growing.
    // States already on their way were made before the release: wait for the first one that
    // repeats the spin of the one before it, then the spin must hold.
    double last = Focus(turning)["vrot"][0].get<double>();
    double last_t = turning["t"].get<double>(); // [s] a state may repeat a frame
    json a;
    for (int i = 0; i < 500 && a.is_null(); ++i) {
        const json m = c.NextOfType("state");
        ASSERT_FALSE(m.is_null());
        const double spin = Focus(m)["vrot"][0].get<double>(), t = m["t"].get<double>();
        // Equal spin counts only if the time has moved on, since a repeated frame would match
        // trivially. With spins 0.12, 0.14, 0.15, 0.15 at four different times, the fourth state
        // becomes a; if the fourth had the third's time, the loop would go on.
        if (spin == last && t != last_t) a = m;
        last = spin;
        last_t = t;
    }
    ASSERT_FALSE(a.is_null()) << "the spin kept growing after the keys were released";
    // Two states are skipped so that b lies some way after a, and even a slow growth has time to
    // show.
    c.NextOfType("state");
    c.NextOfType("state");
    const json b = c.NextOfType("state");
    EXPECT_DOUBLE_EQ(Focus(a)["vrot"][0].get<double>(), Focus(b)["vrot"][0].get<double>());
}

TEST_F(ServeTest, SaveWritesAScenarioThatLoadsAndRefusesNamesThatAreNotPlain)
{
    {
        RunningServer server(Options());
        Client c(server.Port());
        c.Read();
        // Covers a parent folder, an absolute path, a subfolder, an empty name, a leading dot and
        // a double dot inside a name. Each error is read before the next name is sent, so a
        // failure points at the right one.
        for (const char *bad : {"../escape", "/etc/passwd", "a/b", "", ".hidden", "x..y"}) {
            c.Send({{"type", "save"}, {"name", bad}});
            const json e = c.NextOfType("error");
            EXPECT_EQ(e["request"], "save") << bad;
        }
        c.Send({{"type", "save"}, {"name", "mine"}});
        const json saved = c.NextOfType("saved");
        EXPECT_EQ(fs::path(saved["file"].get<std::string>()), dir_ / "saves" / "mine.scn");
    }
    // The server is gone by now, and exactly one entry in the folder means the refused names left
    // nothing there.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "saves"), fs::directory_iterator()), 1);
    // Loaded by a bare Simulation, without the server, to show that the save stands on its own as
    // a scenario.
    vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenario(dir_ / "saves" / "mine.scn");
    EXPECT_EQ(sim.VesselNames(), std::vector<std::string>{"Stage"});
}

TEST_F(ServeTest, LoadTakesOnlyBundledScenariosAndStartsANewJournal)
{
    vantor::serve::ServerOptions o = Options();
    o.flight.journal = dir_ / "flight.script";
    RunningServer server(o);
    Client c(server.Port());
    c.Read();
    // An absolute path, a way out of the scenario folder, a name that doesn't exist and a save are
    // each refused, and the flight goes on.
    for (const char *bad : {"/etc/passwd", "../Vantor/Mission", "Vantor/Nothing", "Saved/mine"}) {
        c.Send({{"type", "load"}, {"scenario", bad}});
        EXPECT_EQ(c.NextOfType("error")["request"], "load") << bad;
    }
    c.Send({{"type", "load"}, {"scenario", "Vantor/Perihelion"}});
    // A successful load is answered by a second hello on the same connection. Waiting for it
    // matters, as the journals are read next while the server is still running.
    const json hello = c.NextOfType("hello");
    EXPECT_EQ(hello["scenario"], "Vantor/Perihelion");
    // The old journal ends its part with the load line, and the new flight gets a numbered file
    // beside it: flight.script, then flight-2.script.
    EXPECT_NE(ReadAll(dir_ / "flight-2.script").find("# scenario Vantor/Perihelion"), std::string::npos);
    EXPECT_NE(ReadAll(dir_ / "flight.script").find("load Vantor/Perihelion"), std::string::npos);
}

// The served flight's journal, run by the run command to the time of a save made while
// serving, saves the same bytes.
TEST_F(ServeTest, TheJournalReplaysToTheSameSave)
{
    vantor::serve::ServerOptions o = Options();
    o.flight.journal = dir_ / "flight.script";
    json saved;
    {
        RunningServer server(o);
        Client c(server.Port());
        c.Read();
        // Waits for the first state at or past frame n, not exactly n, since states can skip
        // frames. The inputs may thus land on different frames from run to run; the journal has to
        // record where they really fell.
        auto at_frame = [&](int n) {
            c.ReadUntil([&](const json &m) { return m["type"] == "state" && m["frame"] >= n; });
        };
        c.Send({{"type", "thrust"}, {"group", "MAIN"}, {"level", 1}});
        at_frame(5);
        c.Send({{"type", "thrust"}, {"group", "MAIN"}, {"level", 0}});
        c.Send({{"type", "warp"}, {"warp", 100}});
        at_frame(60);
        c.Send({{"type", "keydown"}, {"key", 0x24}, {"mods", json::array()}}); // J: release the probe
        c.Send({{"type", "keyup"}, {"key", 0x24}, {"mods", json::array()}});
        // The released probe must exist before it can take the focus: Mission starts with Stage
        // alone, and focus on an unknown vessel is an error.
        c.NextOfType("event");
        c.Send({{"type", "focus"}, {"vessel", "VantorCraft"}});
        // The mods field may be left out, which counts as no modifiers.
        c.Send({{"type", "keydown"}, {"key", 0x30}}); // B
        c.Send({{"type", "held"}, {"keys", {0x2A, 0x4B}}});
        at_frame(80);
        c.Send({{"type", "held"}, {"keys", json::array()}});
        c.Send({{"type", "keydown"}, {"key", 0x22}, {"mods", json::array()}}); // G
        at_frame(90);
        c.Send({{"type", "pause"}});
        // The save is requested once the pause is confirmed, so the flight stands still at the
        // time that the replay has to reach.
        c.ReadUntil([](const json &m) { return m["type"] == "state" && m["paused"] == true; });
        c.Send({{"type", "save"}, {"name", "served"}});
        saved = c.NextOfType("saved");
    }
    const std::string journal = ReadAll(dir_ / "flight.script");
    // Checked before the replay so that an input missing from the journal is named, not just seen
    // as a difference in bytes.
    for (const char *line :
         {"keydown J", "held SHIFT+NUMPAD4", "held none", "focus VantorCraft", "thrust MAIN 1"})
        EXPECT_NE(journal.find(line), std::string::npos) << line << " missing from\n" << journal;

    vantor::run::RunOptions r;
    r.root = VANTOR_TEST_ROOT;
    r.scenario = "Vantor/Mission";
    // Must equal the frame length the server announces in its hello; other steps would integrate
    // the flight differently and the bytes would not match.
    r.frame_s = 0.02;
    r.script = dir_ / "flight.script";
    // The exact time comes as text and is parsed back to a double, as a rounded time could end the
    // replay on another frame.
    r.until_s = std::stod(saved["t_exact"].get<std::string>());
    r.save = dir_ / "replayed.scn";
    r.quiet = true;
    std::ostringstream out, err;
    ASSERT_EQ(vantor::run::Run(r, out, err), 0) << err.str();
    const std::string served = ReadAll(saved["file"].get<std::string>());
    // Two unreadable files would both read as empty and compare equal, so the served save must
    // have content first.
    EXPECT_FALSE(served.empty());
    EXPECT_EQ(ReadAll(dir_ / "replayed.scn"), served) << journal;
}

TEST_F(ServeTest, BadOversizedAndUnknownMessagesGetErrorsAndTheServerKeepsServing)
{
    RunningServer server(Options());
    Client c(server.Port());
    c.Read();
    // From broken framing to bad values: text that isn't JSON, JSON that isn't an object, no type
    // or an unknown one, keys out of range or of the wrong type, levels, warps and sizes outside
    // their range, unknown names, and an oversized message.
    const std::string cases[] = {
        "not json",
        "[1,2,3]",
        R"({"no":"type"})",
        R"({"type":"teleport"})",
        R"({"type":"keydown","key":999})",
        R"({"type":"keydown","key":"G"})",
        R"({"type":"held","keys":[1,2,300]})",
        R"({"type":"thrust","group":"SIDEWAYS","level":1})",
        R"({"type":"thrust","group":"MAIN","level":2})",
        R"({"type":"warp","warp":-1})",
        R"({"type":"warp","warp":1e300})",
        R"({"type":"viewport","width":0,"height":10})",
        R"({"type":"focus","vessel":"Nobody"})",
        std::string(5000, ' '),
    };
    // One error is awaited per message, so a case the server accepts silently isn't covered up by
    // the error of the next one.
    for (const std::string &text : cases) {
        c.SendText(text);
        const json e = c.NextOfType("error");
        ASSERT_FALSE(e.is_null()) << text;
        EXPECT_FALSE(e["message"].get<std::string>().empty());
    }
    // Still flying, and a new client is still served.
    const json s1 = c.NextOfType("state");
    const json s2 = c.NextOfType("state");
    EXPECT_GT(s2["frame"], s1["frame"]);
    Client d(server.Port());
    EXPECT_EQ(d.Read()["type"], "hello");
}

// Each viewport message is valid by itself, so the error can come only from their number: 200 sent
// in a burst against a rate of 20.
TEST_F(ServeTest, ManyMessagesAtOnceAreCutToTheRate)
{
    vantor::serve::ServerOptions o = Options();
    o.max_rate = 20;
    RunningServer server(o);
    Client c(server.Port());
    c.Read();
    for (int i = 0; i < 200; ++i)
        c.Send({{"type", "viewport"}, {"width", 800}, {"height", 600}});
    const json e = c.ReadUntil([](const json &m) {
        return m["type"] == "error" && m["message"].get<std::string>().starts_with("too many messages");
    });
    EXPECT_FALSE(e.is_null());
    // Going over the rate costs messages, not the connection: states still arrive afterwards.
    EXPECT_FALSE(c.NextOfType("state").is_null());
}

TEST_F(ServeTest, AForeignOriginAndAForeignHostAreRefused)
{
    RunningServer server(Options());
    const std::string port = std::to_string(server.Port());
    EXPECT_THROW(Client(server.Port(), "/ws", std::string("http://evil.example")), beast::system_error);
    // The right host with another port: for port 8080 the origin ends in 18080. The port is part
    // of an origin, so this one is foreign too.
    EXPECT_THROW(Client(server.Port(), "/ws", "http://127.0.0.1:1" + port), beast::system_error);
    Client ok(server.Port(), "/ws", "http://localhost:" + port);
    EXPECT_EQ(ok.Read()["type"], "hello");
    EXPECT_EQ(HttpGet(server.Port(), "/scenarios.json", "evil.example:" + port).first, 403);
    EXPECT_EQ(HttpGet(server.Port(), "/scenarios.json", "localhost:" + port).first, 200);
}

TEST_F(ServeTest, WithATokenEveryRequestMustCarryIt)
{
    vantor::serve::ServerOptions o = Options();
    o.token = "s3cret";
    RunningServer server(o);
    // A refused handshake throws from the Client constructor, so no client object comes to exist.
    // The token travels in the query of the target, for the WebSocket and for plain requests
    // alike.
    EXPECT_THROW(Client(server.Port(), "/ws"), beast::system_error);
    EXPECT_THROW(Client(server.Port(), "/ws?token=wrong"), beast::system_error);
    EXPECT_EQ(HttpGet(server.Port(), "/scenarios.json").first, 401);
    EXPECT_EQ(HttpGet(server.Port(), "/scenarios.json?token=s3cret").first, 200);
    Client ok(server.Port(), "/ws?token=s3cret");
    EXPECT_EQ(ok.Read()["type"], "hello");
    // The server's own address includes the token, so opening it as given is enough to get in.
    EXPECT_NE(server.Get().Url().find("?token=s3cret"), std::string::npos);
}

TEST_F(ServeTest, OffLoopbackWithoutATokenOneIsGeneratedAndRequired)
{
    vantor::serve::ServerOptions o = Options();
    o.listen = "0.0.0.0"; // every interface: reachable from elsewhere, so a token is a must
    std::string token;
    {
        RunningServer server(o);
        token = server.Get().Token();
        ASSERT_EQ(token.size(), 32u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        EXPECT_NE(server.Get().Url().find("?token=" + token), std::string::npos) << server.Get().Url();
        // The request comes over loopback and is still refused: what counts is the address
        // listened on, not where the caller is.
        EXPECT_EQ(HttpGet(server.Port(), "/scenarios.json").first, 401);
        EXPECT_THROW(Client(server.Port(), "/ws"), beast::system_error);
        EXPECT_EQ(HttpGet(server.Port(), "/scenarios.json?token=" + token).first, 200);
        Client ok(server.Port(), "/ws?token=" + token);
        EXPECT_EQ(ok.Read()["type"], "hello");
    }
    // Starts from the same options, whose token is still empty, so a second token has to be
    // generated.
    RunningServer next(o); // a token of its own each start, not a built-in one
    EXPECT_NE(next.Get().Token(), token);
}

// The state with Sun pointing on proves that the key was handled before the stop; without that
// wait, the stop could overtake it and the journal would lack the line.
TEST_F(ServeTest, StoppingTellsTheClientsAndFlushesTheJournal)
{
    vantor::serve::ServerOptions o = Options(StowedProbe().string());
    o.flight.journal = dir_ / "flight.script";
    RunningServer server(o);
    Client c(server.Port());
    c.Read();
    c.Send({{"type", "keydown"}, {"key", 0x30}});
    // B: Sun pointing on, in the probe's mode line.
    const json on = c.ReadUntil(
        [](const json &m) { return m["type"] == "state" && LineField(m, "KROT", "sunpoint_active") == 1; });
    ASSERT_FALSE(on.is_null());
    // Joins the server's thread, so the journal is read with no writer left. The server object
    // itself still exists, which means the flush can't be left to its destructor.
    server.Stop();
    EXPECT_FALSE(c.NextOfType("bye").is_null());
    // The newline right after B shows that no modifiers were recorded with the key.
    EXPECT_NE(ReadAll(dir_ / "flight.script").find(" keydown B\n"), std::string::npos);
}

TEST_F(ServeTest, TwoClientsSeeTheSameFrames)
{
    RunningServer server(Options());
    Client a(server.Port()), b(server.Port());
    a.Read();
    b.Read();
    const json sa = a.NextOfType("state");
    // States go out at display rate, so a loaded machine may skip a frame: the first state
    // at or past the target is the one both clients must have been sent.
    const int target = sa["frame"].get<int>() + 3;
    // Client b isn't read in the meantime; its messages wait in order on its connection, so the
    // loop below can still find the frame that a settled on. If a starts at frame 40 and gets 44
    // because 43 was skipped, b looks for 44.
    const json fa = a.ReadUntil([&](const json &m) { return m["type"] == "state" && m["frame"] >= target; });
    ASSERT_FALSE(fa.is_null());
    const json fb =
        b.ReadUntil([&](const json &m) { return m["type"] == "state" && m["frame"] == fa["frame"]; });
    ASSERT_FALSE(fb.is_null());
    // Object keys are kept sorted, so equal dumps mean equal content, down to each number.
    EXPECT_EQ(fa.dump(), fb.dump());
}

} // namespace
