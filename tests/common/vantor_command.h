// Runs a program as a child process, as a person at a shell would: its exit status, stdout
// and stderr, with the limits, environment and signal some tests need.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char **environ;

namespace vantor_test {

struct CommandOptions {
    long file_size_limit = -1;     // [bytes] RLIMIT_FSIZE; SIGXFSZ left as the command sets it
    long address_space_limit = -1; // [bytes] RLIMIT_AS
    // Variables set (or replaced) in the command's environment, PATH among them.
    std::vector<std::pair<std::string, std::string>> env;
    int signal = 0; // sent once the command flies, then has run for signal_after
    std::chrono::milliseconds signal_after{0};
    // Sent again this long after the first, when not zero (a user pressing Ctrl-C twice).
    std::chrono::milliseconds again_after{0};
    // True once the command is flying (its handlers are in place); polled before the signal,
    // so that a slow start on a loaded machine does not meet the signal's default action.
    std::function<bool()> flying;
};

struct CommandResult {
    int status = -1; // exit status, or 128 + N when killed by signal N
    std::string out, err;
};

namespace detail {

// An unnamed file for one of the child's streams: nothing is left in the temp folder.
inline int ScratchFile()
{
    std::string name = (std::filesystem::temp_directory_path() / "vantor-test-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

inline std::string ReadBack(int fd)
{
    std::string s;
    ::lseek(fd, 0, SEEK_SET);
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        s.append(buf, static_cast<size_t>(n));
    ::close(fd);
    return s;
}

} // namespace detail

// argv[0] is the program's path.
inline CommandResult RunCommand(std::vector<std::string> argv, const CommandOptions &opt = {})
{
    std::vector<char *> args;
    for (std::string &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    // The environment is made before the fork: the child only duplicates and executes.
    std::vector<std::string> env_text;
    for (char **e = environ; *e != nullptr; ++e) {
        bool replaced = false;
        for (const auto &[k, v] : opt.env)
            replaced = replaced || std::strncmp(*e, (k + "=").c_str(), k.size() + 1) == 0;
        if (!replaced) env_text.emplace_back(*e);
    }
    for (const auto &[k, v] : opt.env)
        env_text.push_back(k + "=" + v);
    std::vector<char *> envp;
    for (std::string &e : env_text)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const int out = detail::ScratchFile(), err = detail::ScratchFile();
    if (out < 0 || err < 0) {
        ADD_FAILURE() << "cannot make a scratch file: " << std::strerror(errno);
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        if (opt.file_size_limit >= 0) {
            const rlimit lim{static_cast<rlim_t>(opt.file_size_limit),
                             static_cast<rlim_t>(opt.file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        if (opt.address_space_limit >= 0) {
            const rlimit lim{static_cast<rlim_t>(opt.address_space_limit),
                             static_cast<rlim_t>(opt.address_space_limit)};
            ::setrlimit(RLIMIT_AS, &lim);
        }
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    if (pid > 0 && opt.signal != 0) {
        for (int i = 0; opt.flying && !opt.flying() && i < 6000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(opt.signal_after);
        ::kill(pid, opt.signal);
        if (opt.again_after.count() > 0) {
            std::this_thread::sleep_for(opt.again_after);
            ::kill(pid, opt.signal);
        }
    }
    int status = 0;
    CommandResult r;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    else
        ADD_FAILURE() << "cannot run " << argv[0] << ": " << std::strerror(errno);
    r.out = detail::ReadBack(out);
    r.err = detail::ReadBack(err);
    return r;
}

#ifdef VANTOR_SIM_EXE
// The build's vantor-sim with these arguments.
inline CommandResult RunSim(std::vector<std::string> args, const CommandOptions &opt = {})
{
    args.insert(args.begin(), VANTOR_SIM_EXE);
    return RunCommand(std::move(args), opt);
}
#endif

} // namespace vantor_test
