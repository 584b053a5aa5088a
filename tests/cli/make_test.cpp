// The Makefile's serve target as a user meets it: it builds only what it serves, and Ctrl-C on
// a terminal stops the server with no error line of make's after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tests/common/vantor_command.h"

namespace {

// Checks make's serve target in two ways: by reading the commands it would run, and by running it
// on a terminal and interrupting it. The second test forks, connects the child to a pair of pipes,
// collects its output until the server says it is up, types Ctrl-C and then reads on to the end.
// OnPath asks the shell whether a tool can be found, so that a machine without it skips the test.
bool OnPath(const char *tool)
{
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(MakeServe, BuildsOnlyWhatItServes)
{
    if (!OnPath("make")) GTEST_SKIP() << "make is not installed";
    // With -n make prints the commands without running them, so nothing is built here.
    const vantor_test::CommandResult r =
        vantor_test::RunCommand({"/usr/bin/env", "make", "-n", "-C", VANTOR_SOURCE_DIR, "serve"});
    ASSERT_EQ(r.status, 0) << r.err;
    const size_t build = r.out.find("cmake --build ");
    ASSERT_NE(build, std::string::npos) << r.out;
    const std::string line = r.out.substr(build, r.out.find('\n', build) - build);
    EXPECT_NE(line.find(" --target vantor-sim "), std::string::npos) << line;
    EXPECT_EQ(line.find("test"), std::string::npos) << "no tests built to serve: " << line;
    // npm's own output goes where the build's does.
    EXPECT_NE(r.out.find("npm ci --no-audit --no-fund --loglevel=error >&2"), std::string::npos) << r.out;
}

TEST(MakeServe, CtrlCOnATerminalEndsWithoutAnErrorLineOfMake)
{
    if (!OnPath("make") || !OnPath("script")) GTEST_SKIP() << "make or script (util-linux) is not installed";
    // script gives make a terminal; Ctrl-C typed into it reaches make, its shell and the server.
    int in[2], out[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    // Each -o tells make to treat that target as up to date, so the existing build is served as it
    // is. Port 0 lets the system pick a free one.
    const std::string command = std::string("make -C ") + VANTOR_SOURCE_DIR +
                                " -o build-run -o web serve BUILD=" + VANTOR_BUILD_DIR + " ARGS='--port 0'";
    const pid_t pid = ::fork();
    // If script cannot be started, the child leaves by _exit, without running the test program's
    // exit handlers; the parent then reads the end of the output.
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::close(in[1]);
        ::close(out[0]);
        ::execlp("script", "script", "-qfec", command.c_str(), "/dev/null", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    std::string seen;
    bool interrupted = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        // The wait is limited to 100 ms so that the deadline is also checked while the server is
        // silent.
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char buf[4096];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            seen.append(buf, static_cast<size_t>(n));
        }
        // The whole text so far is searched, since the marker may arrive split over two reads.
        if (!interrupted && seen.find("(Ctrl-C stops)") != std::string::npos) {
            // Byte 3 is Ctrl-C; the terminal turns it into SIGINT for the foreground process
            // group.
            ASSERT_EQ(::write(in[1], "\003", 1), 1);
            interrupted = true;
        }
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid, SIGKILL);
            break;
        }
    }
    ::close(in[1]);
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(interrupted) << "the server never said it was up: " << seen;
    // 130 is 128 plus SIGINT's 2, the status make would quote in its error line.
    EXPECT_EQ(seen.find("make: ***"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("Error 130"), std::string::npos) << seen;
}

} // namespace
