// Runs the vantor-sim command as a child process: its exit status and its stderr, with an
// optional limit on the size of the files it may write (to make a save fail on demand).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "vantor_test_util.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vantor::robust {

struct CommandResult {
    int status = -1; // exit status, -1 when killed by a signal
    std::string err; // everything written to stderr
};

inline CommandResult RunSim(const std::vector<std::string> &args, long file_size_limit = -1)
{
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fd[1], 2);
        const int null_fd = open("/dev/null", O_WRONLY);
        dup2(null_fd, 1);
        close(pipe_fd[0]);
        close(pipe_fd[1]);
        if (file_size_limit >= 0) {
            // A write beyond the limit fails with EFBIG instead of killing the process.
            signal(SIGXFSZ, SIG_IGN);
            const rlimit lim{static_cast<rlim_t>(file_size_limit), static_cast<rlim_t>(file_size_limit)};
            setrlimit(RLIMIT_FSIZE, &lim);
        }
        std::vector<char *> argv;
        static std::string exe = VANTOR_SIM_EXE;
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (std::string &a : copy)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(pipe_fd[1]);
    CommandResult r;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fd[0], buf, sizeof buf)) > 0;)
        r.err.append(buf, static_cast<size_t>(n));
    close(pipe_fd[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    return r;
}

using vantor_test::ReadFile;
using vantor_test::WriteFile;

// A fresh, empty directory for the running test, named after it.
inline std::filesystem::path TestDir()
{
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char &c : name)
        if (c == '/') c = '_';
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vantor_robust_" + std::to_string(getpid()) + "_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace vantor::robust
