#include "cli/files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "cli/text.h"

namespace vantor::cli {
namespace fs = std::filesystem;

namespace {

// Paths of the temporaries being written, for the signal handler: fixed storage, as a
// handler may not allocate.
constexpr int kSlots = 16;
constexpr size_t kPathMax = 4096;
std::array<char[kPathMax], kSlots> g_temp_paths{};
std::array<std::atomic<bool>, kSlots> g_temp_used{};
volatile sig_atomic_t g_stop_signal = 0;

int Register(const fs::path &path)
{
    const std::string &s = path.native();
    if (s.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_temp_used[i].load() || !g_temp_used[i].compare_exchange_strong(expected, true)) continue;
        std::memcpy(g_temp_paths[i], s.c_str(), s.size() + 1);
        return i;
    }
    return -1;
}

void Unregister(int slot)
{
    if (slot >= 0) g_temp_used[slot].store(false);
}

void OnStopSignal(int signo)
{
    if (g_stop_signal != 0) {
        // Asked twice: no waiting for the frame to end.
        for (int i = 0; i < kSlots; ++i)
            if (g_temp_used[i].load()) ::unlink(g_temp_paths[i]);
        ::_exit(128 + signo);
    }
    g_stop_signal = signo;
}

std::string Errno()
{
    return std::strerror(errno);
}

fs::path Dir(const fs::path &target)
{
    const fs::path dir = target.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

} // namespace

void CheckWritable(const fs::path &file, std::string_view what)
{
    const std::string where = std::string(what) + ": cannot write " + Quote(file.string());
    if (file.filename().empty() || file.filename() == "." || file.filename() == "..")
        throw sim::Error(std::string(what) + ": " + Quote(file.string()) + " names no file");
    const fs::path dir = file.parent_path();
    std::error_code ec;
    if (!dir.empty() && !fs::is_directory(dir, ec))
        throw sim::Error(where + ": no directory " + Quote(dir.string()));
    const fs::file_status st = fs::symlink_status(file, ec);
    if (fs::is_directory(st)) throw sim::Error(where + ": it is a directory");
    // A device, a FIFO or a socket would be replaced by a regular file on rename, or block.
    const fs::file_status target = fs::status(file, ec);
    if (fs::exists(target) && !fs::is_regular_file(target))
        throw sim::Error(where + ": it exists and is not a regular file");
    if (::access(Dir(file).c_str(), W_OK) != 0) throw sim::Error(where + ": directory not writable");
}

TempFile::TempFile(const fs::path &target) : target_(target)
{
    // Short and unique: a target name near the length limit keeps room for none of its own.
    std::string name = (Dir(target) / ".vantor-XXXXXX").string();
    fd_ = ::mkstemp(name.data());
    if (fd_ < 0) throw Failure("cannot write " + Quote(target.string()) + ": " + Errno());
    path_ = name;
    slot_ = Register(path_);
}

TempFile::~TempFile()
{
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
    Unregister(slot_);
}

void TempFile::Write(std::string_view text)
{
    const char *p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw Failure("cannot write " + Quote(target_.string()) + ": " + Errno());
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void TempFile::Commit()
{
    // mkstemp makes the file 0600; a saved file gets the ordinary mode.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) throw Failure("cannot write " + Quote(target_.string()) + ": " + Errno());
    if (::rename(path_.c_str(), target_.c_str()) != 0)
        throw Failure("cannot write " + Quote(target_.string()) + ": " + Errno());
    path_.clear();
    Unregister(slot_);
    slot_ = -1;
}

void WriteFileAtomically(const fs::path &file, std::string_view text)
{
    TempFile tmp(file);
    tmp.Write(text);
    tmp.Commit();
}

void WriteThroughTemp(const fs::path &file, const std::function<void(const fs::path &)> &fill)
{
    TempFile tmp(file);
    try {
        fill(tmp.Path());
    } catch (const Failure &) {
        throw;
    } catch (const sim::Error &e) {
        throw Failure(e.what());
    }
    tmp.Commit();
}

TempDir::TempDir(const fs::path &target) : target_(target)
{
    std::string name = (Dir(target) / ".vantor-XXXXXX").string();
    if (::mkdtemp(name.data()) == nullptr)
        throw Failure("cannot make a folder beside " + Quote(target.string()) + ": " + Errno());
    path_ = name;
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!committed_) fs::remove_all(path_, ec);
}

void TempDir::Commit()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(path_.c_str(), 0777 & ~mask);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(target_, ec))) {
        // Swapped in one step, so that no moment shows neither report; the old one then goes.
        if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
            committed_ = true;
            fs::remove_all(path_, ec);
            return;
        }
        if (errno != EINVAL && errno != ENOSYS)
            throw Failure("cannot replace " + Quote(target_.string()) + ": " + Errno());
        // A file system without the exchange: the old folder aside first, then the new one in.
        std::string aside = (Dir(target_) / ".vantor-old-XXXXXX").string();
        if (::mkdtemp(aside.data()) == nullptr || ::rename(target_.c_str(), aside.c_str()) != 0)
            throw Failure("cannot replace " + Quote(target_.string()) + ": " + Errno());
        if (::rename(path_.c_str(), target_.c_str()) != 0) {
            const std::string why = Errno();
            ::rename(aside.c_str(), target_.c_str());
            throw Failure("cannot replace " + Quote(target_.string()) + ": " + why);
        }
        committed_ = true;
        fs::remove_all(aside, ec);
        return;
    }
    if (::rename(path_.c_str(), target_.c_str()) != 0)
        throw Failure("cannot write " + Quote(target_.string()) + ": " + Errno());
    committed_ = true;
}

fs::path CurrentExecutable()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("vantor-sim") : exe;
}

fs::path DefaultRoot(const fs::path &executable)
{
    const fs::path dir = executable.parent_path();
    std::error_code ec;
    const fs::path staged = (dir / ".." / "root").lexically_normal();
    if (fs::is_directory(staged, ec)) return staged;
    const fs::path installed = (dir / ".." / "share" / "vantor").lexically_normal();
    if (fs::is_directory(installed, ec)) return installed;
    return staged;
}

void InstallSignalHandlers()
{
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
}

int StopSignal()
{
    return g_stop_signal;
}

} // namespace vantor::cli
