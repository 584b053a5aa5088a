// Files the command writes: temporaries with unique names beside their target, renamed into
// place only when whole and removed on every failure path (a signal handler removes the one
// being written), and the checks made on an output target before anything is flown.
#pragma once

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "cli/exit.h"

namespace vantor::cli {

// A save target must be a regular file or not exist yet, in a directory that exists. A symbolic
// link is written through: the file it names is replaced, the link stays.
void CheckWritable(const std::filesystem::path &file, std::string_view what);

// A temporary beside `target` with a short unique name (mkstemp), so that a target name near
// the length limit still gets one. Registered for removal by the signal handlers until
// Commit or destruction; the destructor removes an uncommitted one.
class TempFile {
public:
    explicit TempFile(const std::filesystem::path &target);
    ~TempFile();
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    const std::filesystem::path &Path() const { return path_; }
    int Fd() const { return fd_; }
    // All of text, or Failure naming the target.
    void Write(std::string_view text);
    // fsync-free close and rename onto the target; Failure on any error (the temporary goes).
    void Commit();

private:
    std::filesystem::path target_, path_;
    int fd_ = -1;
    int slot_ = -1;
};

// Written beside the target and renamed into place, so a failed write never leaves half a file.
void WriteFileAtomically(const std::filesystem::path &file, std::string_view text);
// A file another writer fills by name (gnuplot, Cairo): `fill` writes the temporary's path.
void WriteThroughTemp(const std::filesystem::path &file,
                      const std::function<void(const std::filesystem::path &)> &fill);

// A temporary folder beside `target`, removed with its contents when not committed (by the
// signal handlers too).
class TempDir {
public:
    explicit TempDir(const std::filesystem::path &target);
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::filesystem::path &Path() const { return path_; }
    // Replaces the target (an earlier folder goes as a whole) by this folder.
    void Commit();

private:
    std::filesystem::path target_, path_;
    bool committed_ = false;
    int slot_ = -1;
};

// The tree staged beside the executable: <exe dir>/../root, else the installed
// <exe dir>/../share/vantor.
std::filesystem::path DefaultRoot(const std::filesystem::path &executable);
// This program's own path (from /proc), else "vantor-sim".
std::filesystem::path CurrentExecutable();

// SIGINT, SIGTERM and SIGHUP set a flag the run checks between frames; a second one removes the
// temporaries being written (files and staging folders) and ends the process at once with 128 + N. SIGXFSZ is
// ignored, so that a write beyond the file size limit fails and takes the ordinary failure path.
void InstallSignalHandlers();
// The signal that asked the run to stop, or 0.
int StopSignal();

} // namespace vantor::cli
