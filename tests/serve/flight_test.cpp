// The flight without the network: a command received is applied before the next frame, in
// the order received, and journaled at that frame's start time.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/dates.h"
#include "cli/text.h"
#include "early/early_lines.h"
#include "probe/craft/craft_lines.h"
#include "serve/flight.h"
#include "serve/module_keys.h"
#include "serve/module_lines.h"
#include "stage/stage_lines.h"
#include "tests/common/module_lines.h"
#include "tests/common/vantor_test_util.h"

namespace {
namespace fs = std::filesystem;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json; // members in the order sent

// Follows one key through the flight: Handle takes it, the next Tick applies it, and the journal
// names it with the time that frame began.
TEST(Flight, AKeyReceivedIsAppliedBeforeTheNextFrameAndJournaledAtItsStart)
{
    // The process id in the name keeps two runs of the test at the same time from sharing a
    // journal.
    const fs::path dir = fs::temp_directory_path() / ("vantor-flight-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    vantor::serve::FlightOptions o;
    o.root = VANTOR_TEST_ROOT;
    o.scenario = "Vantor/Perihelion";
    o.journal = dir / "j.script";
    vantor::serve::Flight f(o);
    vantor::serve::ClientView view;
    // Three frames run first, so the key arrives in mid-flight and the frame index checked below
    // is 4: these three and the one that applies the key.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.Tick());
    // Reads the record from the simulation anew at each call, so the same lambda serves for the
    // state before and after the key.
    auto solp = [&] { return vantor_test::ModuleRecord<vantor::craft::SolpLine>(f.Sim(), "VantorCraft"); };
    const vantor::craft::SolpLine before = solp();
    // Taken before the key is handled. Handle must not move the clock, so this is also the start
    // time of the frame that applies the key, and the time the journal must show.
    const double t_key = f.Sim().SimTime();
    f.Handle(1, view, R"({"type":"keydown","key":34})"); // G
    EXPECT_EQ(solp(), before) << "applied before the frame boundary";
    EXPECT_EQ(f.Sim().SimTime(), t_key);
    ASSERT_TRUE(f.Tick());
    // Checks only that the panels have left the deployed state, not which state one frame has
    // brought them to.
    EXPECT_NE(solp().panel_status, vantor::craft::kPanelDeployed)
        << "G on deployed wings starts stowing them";
    EXPECT_EQ(f.FrameIndex(), 4);
    // The flight is still alive when the file is read, so what it has yet to write must be pushed
    // out first.
    f.Flush();
    std::ifstream in(o.journal);
    std::stringstream text;
    text << in.rdbuf();
    char line[64];
    // Seventeen significant digits tell any two doubles apart, so the journal must hold the exact
    // time and not a rounded one. The newlines at both ends make the match a whole line: the tail
    // of a longer number cannot pass. The longest such number takes 24 characters, so 64 are
    // enough.
    std::snprintf(line, sizeof line, "\n%.17g keydown G\n", t_key);
    EXPECT_NE(text.str().find(line), std::string::npos) << text.str();
    fs::remove_all(dir);
}

// Tick returns whether a frame ran, and the frame index must agree with it: refused ticks leave
// the index alone.
TEST(Flight, PauseHoldsTheFramesAndStepRunsOne)
{
    vantor::serve::FlightOptions o;
    o.root = VANTOR_TEST_ROOT;
    o.scenario = "Vantor/Mission";
    vantor::serve::Flight f(o);
    vantor::serve::ClientView view;
    // Paused before any tick, so the index must still be 0 after two refused ones.
    f.Handle(1, view, R"({"type":"pause"})");
    EXPECT_FALSE(f.Tick());
    EXPECT_FALSE(f.Tick());
    EXPECT_EQ(f.FrameIndex(), 0);
    // A step is good for one tick and does not lift the pause: the first Tick runs, the second is
    // refused again.
    f.Handle(1, view, R"({"type":"step"})");
    EXPECT_TRUE(f.Tick());
    EXPECT_FALSE(f.Tick());
    EXPECT_EQ(f.FrameIndex(), 1);
    f.Handle(1, view, R"({"type":"resume"})");
    EXPECT_TRUE(f.Tick());
    // Frame 2 is the stepped frame plus the one after resume. The state must carry the same count,
    // and the date formatted as the command line formats it.
    const json state = json::parse(f.State());
    EXPECT_EQ(state["frame"], 2);
    EXPECT_EQ(state["date"], vantor::cli::FormatMjd(f.Sim().Mjd()));
}

} // namespace

namespace {

// The poses the server sends carry each rest vertex to where the animations put it.
TEST(Flight, GroupPosesCarryTheRestVerticesToTheAnimatedOnes)
{
    vantor::sim::Simulation sim(VANTOR_TEST_ROOT);
    sim.LoadScenario(fs::path(VANTOR_TEST_ROOT) / "Scenarios/Vantor/Perihelion.scn");
    for (int i = 0; i < 50; ++i)
        sim.Step();
    const vantor::sim::Mesh *mesh = sim.MeshTemplate("VantorCraft", 0);
    ASSERT_NE(mesh, nullptr);
    // One pose for each mesh group, in group order, so the index g below serves the poses, the
    // mesh groups and the animated vertices alike.
    const std::vector<vantor::sim::GroupPose> poses = sim.GroupPoses("VantorCraft", 0);
    ASSERT_EQ(poses.size(), mesh->groups.size());
    int moved = 0;
    for (UINT g = 0; g < poses.size(); ++g) {
        const std::vector<VECTOR3> want = sim.AnimatedVertices("VantorCraft", 0, g);
        const auto &rest = mesh->groups[g].vertices;
        ASSERT_EQ(want.size(), rest.size());
        const MATRIX3 &r = poses[g].rot;
        for (std::size_t k = 0; k < rest.size(); ++k) {
            const VECTOR3 p{rest[k].x, rest[k].y, rest[k].z};
            // The rotation comes first, about the mesh origin, then the shift. With no rotation
            // and a shift of 0 0 1, the vertex 1 2 3 goes to 1 2 4. Shifting first would turn the
            // shift as well and give other points.
            const VECTOR3 got{r.m11 * p.x + r.m12 * p.y + r.m13 * p.z + poses[g].shift.x,
                              r.m21 * p.x + r.m22 * p.y + r.m23 * p.z + poses[g].shift.y,
                              r.m31 * p.x + r.m32 * p.y + r.m33 * p.z + poses[g].shift.z};
            EXPECT_NEAR(got.x, want[k].x, 1e-9) << "group " << g;
            EXPECT_NEAR(got.y, want[k].y, 1e-9) << "group " << g;
            EXPECT_NEAR(got.z, want[k].z, 1e-9) << "group " << g;
            // Counts vertices that end more than 1e-3 from rest, far above the 1e-9 allowed for
            // rounding. Without this count the test would also pass if nothing were animated and
            // every pose left its group in place.
            if (length(want[k] - p) > 1e-3) ++moved;
        }
    }
    EXPECT_GT(moved, 0) << "the deployed wings and boom should have moved some group";
    // A mesh index with no poses to give yields an empty list.
    EXPECT_TRUE(sim.GroupPoses("VantorCraft", 7).empty());
}

} // namespace

namespace {

// A record's fields as the state must carry them: names in line order, integers as JSON
// integers, the others as reals, each the value the module's own line holds.
template <class Line>
void ExpectNamedFields(const ojson &got, const std::string &text, const std::string &what)
{
    Line line{};
    // The text must fill the whole record, or the comparisons below would run against default
    // values. A failed ASSERT leaves only this helper, so the calling test goes on to its next
    // line.
    ASSERT_EQ(vantor::probe::ReadFields(text.c_str(), line), vantor::probe::FieldCount<Line>()) << what;
    ASSERT_TRUE(got.is_object()) << what << ": " << got;
    std::vector<std::string> names;
    Line::Fields(line, [&](const char *name, const auto &field) {
        names.push_back(name);
        // A name that was not sent becomes a null value, which the type check below reports under
        // that name.
        const ojson v = got.contains(name) ? got.at(name) : ojson();
        // The field arrives as a const reference, and a reference type is never integral, so the
        // qualifiers are stripped first. Otherwise integer fields would take the branch for reals.
        if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(field)>>) {
            EXPECT_TRUE(v.is_number_integer()) << what << "." << name << ": " << v;
            EXPECT_EQ(v, field) << what << "." << name;
        } else {
            // The parser keeps 1 as an integer and 1.0 as a float, so a real with a whole value
            // must still be sent with its decimal point or exponent.
            EXPECT_TRUE(v.is_number_float()) << what << "." << name << ": " << v;
            EXPECT_DOUBLE_EQ(v.get<double>(), field) << what << "." << name;
        }
    });
    // Comparing the full list also catches a field sent beyond the record's own. The order is only
    // visible because ojson keeps members as sent, where plain json sorts them by name.
    std::vector<std::string> order;
    for (const auto &[name, v] : got.items())
        order.push_back(name);
    EXPECT_EQ(order, names) << what;
}

// Every line each module writes arrives as its record's named fields, none as text; the
// hello carries the key table of each class flying.
TEST(Flight, EveryModuleLineIsSentAsTheNamedFieldsOfItsRecord)
{
    using vantor::craft::LdmaLine;
    using vantor::craft::SolpLine;
    using vantor::early::AntsLine;
    using vantor::early::FpmaLine;
    using vantor::probe::ModeLine;
    using vantor::stage::EnstLine;
    using Check = void (*)(const ojson &, const std::string &, const std::string &);
    // Each instance of ExpectNamedFields has the same signature, so one function pointer type lets
    // a single table hold checks for different records.
    struct Case {
        const char *scenario, *vessel_class;
        std::vector<std::pair<std::string, Check>> lines; // in the order the module writes them
    };
    const Case cases[] = {
        {"Vantor/Perihelion",
         "VantorCraft/vantor_craft",
         {{"SOLP", ExpectNamedFields<SolpLine>},
          {"LDMA", ExpectNamedFields<LdmaLine>},
          {"KROT", ExpectNamedFields<ModeLine>}}},
        {"Vantor/EarlyDesign",
         "VantorEarly/vantor_early",
         {{"ANTS", ExpectNamedFields<AntsLine>},
          {"FPMA", ExpectNamedFields<FpmaLine>},
          {"KRTP", ExpectNamedFields<ModeLine>}}},
        {"Vantor/Mission", "VantorCraft/vantor_stage", {{"ENST", ExpectNamedFields<EnstLine>}}},
    };
    for (const Case &c : cases) {
        vantor::serve::FlightOptions o;
        o.root = VANTOR_TEST_ROOT;
        o.scenario = c.scenario;
        vantor::serve::Flight f(o);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(f.Tick());
        const ojson state = ojson::parse(f.State());
        const std::string focus = state["focus"];
        // Read with no tick since State was called, so the text and the JSON describe the same
        // moment and their values can be compared exactly.
        const auto lines = f.Sim().ModuleLines(focus);
        ojson vessel;
        for (const ojson &v : state["vessels"])
            if (v["name"] == focus) vessel = v;
        // If no vessel bears the focus name, vessel is still null and contains gives false, so
        // this stops that case too.
        ASSERT_TRUE(vessel.contains("lines")) << c.scenario;
        EXPECT_EQ(vessel["other"], ojson::object()) << c.scenario << ": a line no record read";
        // The sizes must agree before the loop below uses one index for both lists.
        ASSERT_EQ(lines.size(), c.lines.size()) << c.scenario;
        std::vector<std::string> sent, written;
        for (const auto &[key, v] : vessel["lines"].items())
            sent.push_back(key);
        for (const auto &[key, check] : c.lines)
            written.push_back(key);
        ASSERT_EQ(sent, written) << c.scenario << ": the lines in the order the module wrote them";
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].first, c.lines[i].first) << c.scenario;
            c.lines[i].second(vessel["lines"][lines[i].first], lines[i].second,
                              std::string(c.scenario) + " " + lines[i].first);
        }

        const json hello = json::parse(f.Hello());
        const vantor::serve::ClassKeys *table = vantor::serve::KeysOf(c.vessel_class);
        ASSERT_NE(table, nullptr) << c.vessel_class;
        const json &keys = hello["keys"][c.vessel_class];
        EXPECT_EQ(keys["title"], table->title);
        ASSERT_EQ(keys["rows"].size(), table->rows.size()) << c.vessel_class;
        for (std::size_t i = 0; i < table->rows.size(); ++i) {
            EXPECT_EQ(keys["rows"][i]["keys"], table->rows[i].keys);
            EXPECT_EQ(keys["rows"][i]["effect"], table->rows[i].effect);
        }
    }
}

// What no record can take whole goes out as its text, under "other", so nothing is lost.
TEST(ModuleLines, ALineNoRecordTakesWholeIsSentAsItsText)
{
    struct Case {
        std::string key, text;
        bool named;
    };
    const Case cases[] = {
        {"ENST", "1 0", true},
        {"SOLP", "2 1.0000 0 0.0000 2 1.0000", true},
        {"KRTP", "0 0 1 293.0000 920.0000", true},
        {"ZZZZ", "1 2 3", false},                      // no record has the key
        {"ENST", "1", false},                          // a field missing
        {"ENST", "1 0 7", false},                      // more than the record holds
        {"SOLP", "2 1.0 0 0.0000 2 1.0000", false},    // not as the module writes it
        {"KROT", "0 0 1 293.0000 hot", false},         // not a number
        {"solp", "2 1.0000 0 0.0000 2 1.0000", false}, // keys as the modules write them
    };
    for (const Case &c : cases) {
        // WriteModuleLines adds its members to an object that is already open, so the caller opens
        // and closes it around the call.
        vantor::serve::JsonOut j;
        j.Object();
        vantor::serve::WriteModuleLines(j, {{c.key, c.text}});
        j.End();
        const json got = json::parse(j.Take());
        // A line goes to one side only. ENST with "1 0" becomes an object under lines and leaves
        // other empty; ENST with "1" leaves lines empty and appears in other as the text "1".
        if (c.named) {
            EXPECT_TRUE(got["lines"][c.key].is_object()) << c.key << " " << c.text << ": " << got;
            EXPECT_EQ(got["other"], json::object()) << c.text;
        } else {
            EXPECT_EQ(got["lines"], json::object()) << c.key << " " << c.text << ": " << got;
            EXPECT_EQ(got["other"], json({{c.key, c.text}})) << c.text;
        }
    }
}

} // namespace

namespace {

// Lists a record's field names by visiting a default one; the values are ignored, so no line text
// is needed.
template <class Line> std::vector<std::string> FieldNames()
{
    Line line{};
    std::vector<std::string> names;
    Line::Fields(line, [&](const char *name, const auto &) { names.push_back(name); });
    return names;
}

// The backticked words of the fields cell of docs/protocol.md's row for key; a row that says
// "as `OTHER`" gives OTHER's.
std::vector<std::string> DocumentedFields(const std::string &doc, const std::string &key)
{
    // The leading newline ties the match to the start of a table row, so the key in running text
    // or in a later cell is passed over.
    const std::string start = "\n| `" + key + "` |";
    const std::size_t at = doc.find(start);
    if (at == std::string::npos) return {};
    const std::size_t end = doc.find('\n', at + 1);
    const std::string row = doc.substr(at + 1, end - at - 1);
    // The search starts one character before the end to skip the bar that closes the row, and so
    // finds the bar that opens the last cell. From "| `K` | text | `x`, `y` |" it leaves " `x`,
    // `y` |". The fields must therefore be the last column, with nothing after the closing bar.
    const std::string cell = row.substr(row.rfind('|', row.size() - 2) + 1);
    std::vector<std::string> words;
    for (std::size_t q = cell.find('`'); q != std::string::npos; q = cell.find('`', q + 1)) {
        const std::size_t close = cell.find('`', q + 1);
        words.push_back(cell.substr(q + 1, close - q - 1));
        // Moves on to the closing backtick, so the next search starts beyond it and the text
        // between two words is not taken for a word.
        q = close;
    }
    // The cell keeps the space after its bar, so " as `" matches even at the cell's start. A
    // single word equal to the key itself is not followed, or the call would repeat without end.
    if (words.size() == 1 && words[0] != key && cell.find(" as `") != std::string::npos)
        return DocumentedFields(doc, words[0]);
    return words;
}

// The protocol's table of the lines names each record's fields, in line order, for every
// key the server has a record of.
TEST(ModuleLines, TheProtocolDocumentNamesEveryRecordsFields)
{
    std::ifstream in(VANTOR_PROTOCOL_DOC);
    std::stringstream doc;
    doc << in.rdbuf();
    // A file that cannot be opened also reads as empty, so a wrong path stops here instead of
    // failing once for each key.
    ASSERT_FALSE(doc.str().empty()) << VANTOR_PROTOCOL_DOC;
    const std::pair<std::string, std::vector<std::string>> records[] = {
        {"SOLP", FieldNames<vantor::craft::SolpLine>()}, {"LDMA", FieldNames<vantor::craft::LdmaLine>()},
        {"KROT", FieldNames<vantor::probe::ModeLine>()}, {"ANTS", FieldNames<vantor::early::AntsLine>()},
        {"FPMA", FieldNames<vantor::early::FpmaLine>()}, {"KRTP", FieldNames<vantor::probe::ModeLine>()},
        {"ENST", FieldNames<vantor::stage::EnstLine>()},
    };
    std::vector<std::string_view> keys;
    // Bound by reference because keys holds views into these strings; a copy made for each turn of
    // the loop would leave them dangling.
    for (const auto &[key, names] : records) {
        keys.push_back(key);
        EXPECT_EQ(DocumentedFields(doc.str(), key), names) << key;
    }
    // Order counts here: a new record must be added to the table above at the place the server
    // lists it.
    EXPECT_EQ(vantor::serve::KnownLineKeys(), keys) << "a record the server knows and this test does not";
}

} // namespace
