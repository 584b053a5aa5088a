// vantor-sim sweep on this machine: results of the real probe, the same bytes whatever the
// number of workers, failed cases recorded, sweep files refused, parameters expanded.
#include <algorithm>
#include <sstream>

#include "tests/common/csv.h"
#include "tests/sweep/sweep_fixture.h"

namespace vantor::sweep_test {
namespace {

std::vector<std::string> Records(const std::string &csv)
{
    std::vector<std::string> lines;
    std::istringstream in(csv);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(line.ends_with('\r')) << "records end in CRLF: " << line;
        if (line.ends_with('\r')) line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST_F(SweepTest, ProbeFailsOnlyWhenTurnedFarAndLong)
{
    vantor_test::WriteFile(dir / "small.toml", SmallSweep());
    const Result r = Sim("small.toml --out one --jobs 1");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = Records(vantor_test::ReadFile(dir / "one/results.csv"));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "case,theta_deg,outage_s,bus_peak_K,failed,failure_t_s,status,message");
    // The bus in the shield's shadow stays near 293 K; turned 60 deg for 1200 s it passes 573 K.
    auto field = [&](int row, int col) {
        return vantor_test::CsvFields(rows.at(static_cast<size_t>(row))).at(static_cast<size_t>(col));
    };
    EXPECT_TRUE(rows[1].starts_with("1,3,600,")) << rows[1];
    EXPECT_LT(std::stod(field(1, 3)), 300);
    EXPECT_EQ(field(1, 4), "0");
    EXPECT_EQ(field(1, 5), "");
    EXPECT_EQ(field(3, 4), "0"); // 60 deg for 600 s: hot, not failed
    EXPECT_GT(std::stod(field(3, 3)), 400);
    EXPECT_LT(std::stod(field(3, 3)), 573);
    EXPECT_TRUE(rows[4].starts_with("4,60,1200,")) << rows[4];
    EXPECT_GT(std::stod(field(4, 3)), 573);
    EXPECT_EQ(field(4, 4), "1");
    EXPECT_GT(std::stod(field(4, 5)), 600);
    EXPECT_LT(std::stod(field(4, 5)), 1200);
    for (int k = 1; k <= 4; ++k)
        EXPECT_TRUE(rows[static_cast<size_t>(k)].ends_with(",ok,")) << rows[static_cast<size_t>(k)];
    // Heat maps of the two outputs with numbers, the boundary between case 3 and case 4.
    for (const char *f :
         {"plots/bus_peak_K.png", "plots/bus_peak_K.gp", "plots/failure_t_s.png", "plots/boundary.dat"})
        EXPECT_TRUE(fs::is_regular_file(dir / "one" / f)) << f;
    EXPECT_FALSE(fs::exists(dir / "one/cases")) << "case folders are removed unless --keep";
    // Cells by index: case 4 (1, 1) against case 2 (0, 1) and case 3 (1, 0).
    EXPECT_EQ(vantor_test::ReadFile(dir / "one/plots/boundary.dat"),
              "0.5 0.5\n1.5 0.5\n\n0.5 0.5\n0.5 1.5\n\n");

    // Every core at once gives the same bytes.
    const Result all = Sim("small.toml --out all --jobs 4");
    ASSERT_EQ(all.status, 0) << all.err;
    ExpectSameResults(dir / "one", dir / "all");
}

// One parameter: a line plot of each output against it, its data in the parameter's order.
TEST_F(SweepTest, OneParameterDrawsLinePlots)
{
    std::string text = SmallSweep();
    const std::string outage = "[[parameter]]\nname = \"outage_s\"\nvalues = [600, 1200]\n";
    text.replace(text.find(outage), outage.size(), "");
    text.replace(text.find("value = \"{outage_s}\""), std::string("value = \"{outage_s}\"").size(),
                 "value = \"1500\"");
    text.replace(text.find("values = [3, 60]"), std::string("values = [3, 60]").size(), "values = [60, 3]");
    vantor_test::WriteFile(dir / "line.toml", text);
    const Result r = Sim("line.toml --out out");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "gnuplot says nothing";
    const std::string gp = vantor_test::ReadFile(dir / "out/plots/bus_peak_K.gp");
    EXPECT_NE(gp.find("plot 'bus_peak_K.dat' using 1:2 with linespoints"), std::string::npos) << gp;
    EXPECT_TRUE(fs::is_regular_file(dir / "out/plots/bus_peak_K.png"));
    EXPECT_TRUE(fs::is_regular_file(dir / "out/plots/failure_t_s.png")) << "the 60 deg case fails";
    const std::string data = vantor_test::ReadFile(dir / "out/plots/bus_peak_K.dat");
    EXPECT_TRUE(data.starts_with("# theta_deg bus_peak_K\n3 ")) << data;
    EXPECT_NE(data.find("\n60 "), std::string::npos) << data;
    EXPECT_FALSE(fs::exists(dir / "out/plots/boundary.dat")) << "a boundary only on heat maps";
}

// A flight refused while running, one out of time, and one that finishes: each recorded, the
// sweep going on; paths in messages relative to the sweep folder.
TEST_F(SweepTest, FailedCasesRecordedWithStatusAndMessage)
{
    vantor_test::WriteFile(dir / "base.script", "0 warp 100\n0 focus VantorCraft\n600 warp 100\n");
    vantor_test::WriteFile(dir / "f.toml",
                           "[base]\nscenario = \"" + BaseScenario() + "\"\nscript = \"base.script\"\n" + R"(
[run]
time_limit = 3
[[parameter]]
name = "target"
values = ["VantorCraft", "Nobody"]
[[parameter]]
name = "end_s"
values = [600, 1e7]
[[set]]
script_line = 2
field = 3
value = "{target}"
[[set]]
script_line = 3
field = 1
value = "{(end_s + 100) * 2 / 2 - 100}"
[[output]]
name = "tps_final_K"
vessel = "VantorCraft"
final = "KROT_5"
)");
    const Result r = Sim("f.toml --out out --jobs 4 --keep");
    ASSERT_EQ(r.status, 0) << r.err;
    // The templates over the script: a word, and an expression written back to twelve digits.
    EXPECT_EQ(vantor_test::ReadFile(dir / "out/cases/0003/case.script"),
              "0 warp 100\n0 focus Nobody\n600 warp 100\n");
    EXPECT_EQ(vantor_test::ReadFile(dir / "out/cases/0002/case.script"),
              "0 warp 100\n0 focus VantorCraft\n10000000 warp 100\n");
    const std::vector<std::string> rows = Records(vantor_test::ReadFile(dir / "out/results.csv"));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_TRUE(rows[1].starts_with("1,VantorCraft,600,1")) << rows[1];
    EXPECT_TRUE(rows[1].ends_with(",ok,")) << rows[1];
    EXPECT_EQ(rows[2], "2,VantorCraft,10000000,,timeout,no result within 3 s");
    // RFC 4180: the message holds quotes, so it is quoted and its quotes doubled.
    EXPECT_TRUE(rows[3].starts_with("3,Nobody,600,,exit 2,\"vantor-sim: cases/0003/case.script:2:"))
        << rows[3];
    EXPECT_NE(rows[3].find("\"\"Nobody\"\""), std::string::npos) << rows[3];
    EXPECT_EQ(rows[3].find(dir.string()), std::string::npos) << "no absolute path: " << rows[3];
    EXPECT_TRUE(rows[4].starts_with("4,Nobody,10000000,,exit 2,")) << rows[4];
}

// Stopped by a signal: the flights are stopped with it, status 128 + N, no results; the
// earlier ones in the folder are left as they were.
TEST_F(SweepTest, SignalStopsTheWorkersAndTheSweep)
{
    vantor_test::WriteFile(dir / "long.script", "0 warp 100\n1000000000 warp 100\n");
    vantor_test::WriteFile(dir / "s.toml",
                           "[base]\nscenario = \"" + BaseScenario() + "\"\nscript = \"long.script\"\n" +
                               "[[parameter]]\nname = \"n\"\nvalues = [1, 2, 3]\n"
                               "[[output]]\nname = \"o\"\nvessel = \"VantorCraft\"\npeak = \"KROT_4\"\n");
    // An earlier sweep's results in the folder stay until this one's are whole.
    fs::create_directories(dir / "out/plots");
    vantor_test::WriteFile(dir / "out/plots/o.gp", "plot 1\n");
    vantor_test::WriteFile(dir / "out/results.csv", "case,n,o,status,message\r\n1,1,300,ok,\r\n");
    const Result r = Shell("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) +
                               " --quiet s.toml --out out --jobs 3 & pid=$!; "
                               "for i in $(seq 200); do [ $(ls out/cases/*/log.txt 2>/dev/null | wc -l) -ge "
                               "3 ] && break; sleep 0.05; "
                               "done; sleep 0.3; "
                               "kill -TERM $pid; wait $pid",
                           dir);
    EXPECT_EQ(r.status, 128 + 15) << r.err;
    EXPECT_EQ(vantor_test::ReadFile(dir / "out/results.csv"), "case,n,o,status,message\r\n1,1,300,ok,\r\n");
    EXPECT_EQ(vantor_test::ReadFile(dir / "out/plots/o.gp"), "plot 1\n");
    EXPECT_NE(
        r.err.find("vantor-sim: stopped by SIGTERM; 0 of 3 cases have a result; the earlier results in"),
        std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("are left as they were"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out/cases")) << "the stopped cases are cleared away";
    // No worker is left: none has the sweep folder as its working directory.
    for (const auto &p : fs::directory_iterator("/proc")) {
        std::error_code ec;
        EXPECT_NE(fs::read_symlink(p.path() / "cwd", ec), dir / "out") << "flight left running: " << p.path();
    }
}

// A flight killed from outside is recorded with its signal, and the sweep goes on.
TEST_F(SweepTest, KilledFlightRecordedWithItsSignal)
{
    vantor_test::WriteFile(dir / "long.script", "0 warp 100\n1000000000 warp 100\n");
    vantor_test::WriteFile(dir / "k.toml",
                           "[base]\nscenario = \"" + BaseScenario() +
                               "\"\nscript = \"long.script\"\n[run]\ntime_limit = 2\n" +
                               "[[parameter]]\nname = \"n\"\nvalues = [1, 2, 0]\n"
                               "[[set]]\nscript_line = 2\nfield = 1\nvalue = \"{n * 1000000000}\"\n"
                               "[[output]]\nname = \"o\"\nvessel = \"VantorCraft\"\npeak = \"KROT_4\"\n");
    // Both flights would outlast their 2 s; case 1's worker is killed, case 2 runs out of time.
    // Case 3 ends at once with a result (a sweep without any is no success).
    const Result r =
        Shell("vantor-sim sweep --root " + ShellQuote(VANTOR_TEST_ROOT) +
                  " --quiet k.toml --out out --jobs 1 & pid=$!; "
                  "for i in $(seq 200); do w=$(pgrep -P $pid); [ -n \"$w\" ] && break; sleep 0.05; done; "
                  "kill -KILL $w; wait $pid",
              dir);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = Records(vantor_test::ReadFile(dir / "out/results.csv"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1], "1,1,,signal 9,killed by signal 9 (Killed)");
    EXPECT_EQ(rows[2], "2,2,,timeout,no result within 2 s");
    EXPECT_TRUE(rows[3].starts_with("3,0,293")) << rows[3];
}

// Bad sweep files: status 2, a message naming the file and line, and nothing written.
TEST_F(SweepTest, RefusedSweepFilesWriteNothing)
{
    const std::string base = "[base]\nscenario = \"" + BaseScenario() + "\"\n";
    const std::string par = "[[parameter]]\nname = \"a\"\nvalues = [1, 2]\n";
    const std::string out = "[[output]]\nname = \"b\"\nvessel = \"VantorCraft\"\npeak = \"KROT_4\"\n";
    struct Case {
        std::string text, says;
    } cases[] = {
        {base + par + out + "[run]\nwrap = 100\n", "f.toml:11: unknown key \"wrap\" in [run]"},
        {base + par + out + "[[set]]\nvessel = \"VantorCraft\"\nline = \"AROT\"\nvalue = \"{c} 0 0\"\n",
         "no parameter \"c\""},
        {base + par + out + "[[set]]\nvessel = \"Other\"\nline = \"AROT\"\nvalue = \"{a} 0 0\"\n",
         "no vessel \"Other\" in the base scenario"},
        {base + "[[parameter]]\nname = \"a\"\nrange = { from = 1, to = 0, step = 1 }\n" + out,
         "f.toml:5: range needs from <= to"},
        {base + par + "[[output]]\nname = \"b\"\nvessel = \"V\"\npeak = \"X\"\nfinal = \"Y\"\n",
         "f.toml:6: an output takes exactly one of"},
        {base + par + out + "[plot]\nboundary = \"nope\"\n", "boundary \"nope\" is no output"},
        {"[base]\nscenario = \"missing.scn\"\n" + par + out, "f.toml:2: no scenario \"missing.scn\""},
        {base + par + out + "x = [", "f.toml:10: "},
        // A line key that is no line of the vessel: the module would never read it.
        {base + par + out + "[[set]]\nvessel = \"VantorCraft\"\nline = \"AROX\"\nvalue = \"{a} 0 0\"\n",
         "f.toml:10: vessel VantorCraft has no AROX line in the base scenario (did you mean AROT?); a "
         "setting "
         "adds a whole line only with add = true"},
        {base + par + out +
             "[[set]]\nvessel = \"VantorCraft\"\nline = \"KROT\"\nfield = 2\nadd = true\nvalue = \"1\"\n",
         "f.toml:14: add = true adds a whole scenario line: it takes no script_line and no field"},
        // What no flight could give, found before any flies.
        {base + par + "[[output]]\nname = \"b\"\nvessel = \"VantorCraft\"\npeak = \"KROT_9\"\n",
         "f.toml:6: output b: the telemetry of VantorCraft has no column \"KROT_9\""},
        {base + par + "[[output]]\nname = \"b\"\nvessel = \"VantorCraft\"\nsaved = \"KROTT\"\n",
         "f.toml:6: output b: vessel VantorCraft saves no KROTT line (did you mean KROT?)"},
        {base + par + "[[output]]\nname = \"b\"\nvessel = \"VantorCraft\"\nsaved = \"KROT\"\nfield = 9\n",
         "f.toml:6: output b: the KROT line of VantorCraft has 5 fields, not 9"},
        {"[base]\nscenario = \"bad-class.scn\"\n" + par + out,
         "bad-class.scn:15: unknown vessel class \"VantorCraft/no_such_class\""},
        {base + par + out + "[run]\nwarp = 1e7\n", "f.toml: --frame 0.02 with --warp 10000000: the step"},
    };
    std::string bad = vantor_test::ReadFile(BaseScenario());
    bad.replace(bad.find("VantorCraft/vantor_craft"), 24, "VantorCraft/no_such_class");
    vantor_test::WriteFile(dir / "bad-class.scn", bad);
    for (const Case &c : cases) {
        vantor_test::WriteFile(dir / "f.toml", c.text);
        const Result r = Sim("f.toml --out out");
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_TRUE(r.err.starts_with("vantor-sim: ")) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir / "out")) << c.text;
    }
    const Result none = Sim("no-such-sweep");
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no sweep \"no-such-sweep\""), std::string::npos) << none.err;
}

// The case table of list, range and seeded random parameters.
TEST_F(SweepTest, AWriteThatFailsWhileEmittingIsAFailureNotRefusedInput)
{
    vantor_test::WriteFile(dir / "small.toml", SmallSweep());
    // The case table cannot replace a folder of that name: the sweep file was good, the write failed.
    fs::create_directories(dir / "emitted" / "cases.csv");
    const Result r = Sim("small.toml --emit emitted");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cases.csv"), std::string::npos) << r.err;
}

TEST_F(SweepTest, ParameterFormsExpandInOrder)
{
    const std::string text = "[base]\nscenario = \"" + BaseScenario() + "\"\n" + R"(
[[parameter]]
name = "w"
values = ["a,b", 2.5]
[[parameter]]
name = "r"
range = { from = 0.1, to = 0.3, step = 0.1 }
[[parameter]]
name = "u"
random = { from = 10, to = 20, count = 2, seed = 7 }
[[output]]
name = "o"
vessel = "VantorCraft"
peak = "KROT_4"
)";
    vantor_test::WriteFile(dir / "p.toml", text);
    ASSERT_EQ(Sim("p.toml --emit e1").status, 0);
    ASSERT_EQ(Sim("p.toml --emit e2 --per-chunk 5").status, 0);
    const std::vector<std::string> rows = Records(vantor_test::ReadFile(dir / "e1/cases.csv"));
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0], "case,w,r,u");
    EXPECT_TRUE(rows[1].starts_with("1,\"a,b\",0.1,")) << rows[1];
    EXPECT_TRUE(rows[5].starts_with("5,\"a,b\",0.3,")) << rows[5]; // 0.3, not 0.30000000000000004
    EXPECT_TRUE(rows[7].starts_with("7,2.5,0.1,")) << rows[7];
    const std::string u1 = vantor_test::CsvFields(rows[1]).back(),
                      u2 = vantor_test::CsvFields(rows[2]).back();
    EXPECT_NE(u1, u2);
    for (const std::string &u : {u1, u2}) {
        EXPECT_GE(std::stod(u), 10);
        EXPECT_LT(std::stod(u), 20);
    }
    EXPECT_TRUE(rows[3].ends_with("," + u1)) << "the random values repeat for each other combination";
    // The same seed gives the same samples.
    EXPECT_EQ(vantor_test::ReadFile(dir / "e1/cases.csv"), vantor_test::ReadFile(dir / "e2/cases.csv"));
    EXPECT_EQ(Records(vantor_test::ReadFile(dir / "e2/chunks.csv")),
              (std::vector<std::string>{"chunk,first_case,last_case", "1,1,5", "2,6,10", "3,11,12"}));
}

} // namespace
} // namespace vantor::sweep_test
