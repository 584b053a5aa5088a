/*
 * Looks for gnuplot along the search path and runs it on scripts in order, one child process at a
 * time, each waited for before the next starts. The first script that fails ends the batch with a
 * Failure, or with Stopped if a stop signal has been recorded by then.
 */
#include "cli/gnuplot.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "cli/files.h"
#include "cli/text.h"

namespace vantor::cli {

namespace fs = std::filesystem;

fs::path FindGnuplot()
{
    const char *env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/bin:/bin";
    size_t start = 0;
    // For "/a:/b" the starts are 0 and 3, then 6, which is past the size of 5 and ends the loop.
    // Empty entries are skipped.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        const std::string dir = path.substr(start, end - start);
        if (!dir.empty()) {
            const fs::path candidate = fs::path(dir) / "gnuplot";
            std::error_code ec;
            if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    // An empty path tells the caller that none was found.
    return {};
}

void RunGnuplot(const fs::path &gnuplot, const fs::path &script)
{
    // The child changes to this folder, so it gets the bare file name: plots/a.gp runs as a.gp
    // inside plots.
    const std::string dir = script.parent_path().empty() ? std::string(".") : script.parent_path().string();
    const std::string exe = gnuplot.string();
    const std::string name = script.filename().string();
    std::vector<char *> argv = {const_cast<char *>(exe.c_str()), const_cast<char *>(name.c_str()), nullptr};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        throw Failure("cannot start gnuplot for " + Quote(script.string()) + ": " + std::strerror(errno));
    // The strings and argv are built before the fork, so the child only makes system calls. _exit
    // keeps it from running the parent's exit handlers.
    if (pid == 0) {
        // The script names its files relative to its own folder.
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        ::execv(exe.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    // The stop handlers are installed without SA_RESTART, so a signal can interrupt the wait; it
    // is resumed until the child has ended.
    while (::waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) throw Failure("lost gnuplot for " + Quote(script.string()));
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
    // 127 is the child's own status for a failed execv; its 126 for a failed chdir gets the
    // general message below.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        throw Failure("cannot run gnuplot " + Quote(exe) + " for " + Quote(script.string()));
    throw Failure("gnuplot failed on " + Quote(script.string()) +
                  (WIFEXITED(status) ? " (exit status " + std::to_string(WEXITSTATUS(status)) + ")"
                                     : std::string(" (killed by a signal)")));
}

void RunGnuplotScripts(const fs::path &gnuplot, const std::vector<fs::path> &scripts)
{
    for (const fs::path &gp : scripts) {
        // A signal that came between two scripts, or during one that still succeeded, stops the
        // batch here before another gnuplot starts.
        if (const int signo = StopSignal()) throw Stopped(signo, " while plotting");
        try {
            RunGnuplot(gnuplot, gp);
        } catch (const Failure &) {
            // Ctrl-C reaches gnuplot too, which then fails: the signal is what stopped the run.
            if (const int signo = StopSignal()) throw Stopped(signo, " while plotting");
            throw;
        }
    }
}

} // namespace vantor::cli
