#include "cli/files.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

// Paths of the temporaries being written (files, and folders such as a report's staging), for
// the signal handler: fixed storage, as a handler may not allocate.
constexpr int kSlots = 16;
constexpr size_t kPathMax = 4096;
std::array<char[kPathMax], kSlots> g_temp_paths{};
std::array<std::atomic<bool>, kSlots> g_temp_used{};
std::array<bool, kSlots> g_temp_is_dir{};
volatile sig_atomic_t g_stop_signal = 0;

int Register(const fs::path &path, bool is_dir = false)
{
    const std::string &s = path.native();
    if (s.size() >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_temp_used[i].load() || !g_temp_used[i].compare_exchange_strong(expected, true)) continue;
        std::memcpy(g_temp_paths[i], s.c_str(), s.size() + 1);
        g_temp_is_dir[i] = is_dir;
        return i;
    }
    return -1;
}

void Unregister(int slot)
{
    if (slot >= 0) g_temp_used[slot].store(false);
}

// getdents64's record; the C library's readdir may allocate, which a handler must not.
struct DirEntry64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1]; // as long as the record
};

bool IsDots(const char *n)
{
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

// A folder and what it holds, with system calls alone (safe in a signal handler); links are
// removed, never followed.
void RemoveTree(int parent, const char *name, int depth)
{
    if (::unlinkat(parent, name, 0) == 0 || depth > 16) return;
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    char buf[1024];
    // Read again from the start until a pass finds nothing left: removing entries while
    // reading may skip some.
    for (bool removed = true; removed;) {
        removed = false;
        ::lseek(fd, 0, SEEK_SET);
        for (long n; (n = ::syscall(SYS_getdents64, fd, buf, sizeof buf)) > 0;)
            for (long off = 0; off < n;) {
                const auto *e = reinterpret_cast<const DirEntry64 *>(buf + off);
                off += e->d_reclen;
                if (IsDots(e->d_name)) continue;
                RemoveTree(fd, e->d_name, depth + 1);
                removed = true;
            }
    }
    ::close(fd);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

void OnStopSignal(int signo)
{
    if (g_stop_signal != 0) {
        // Asked twice: no waiting for the frame to end, nothing half-written left behind.
        for (int i = 0; i < kSlots; ++i) {
            if (!g_temp_used[i].load()) continue;
            if (g_temp_is_dir[i])
                RemoveTree(AT_FDCWD, g_temp_paths[i], 0);
            else
                ::unlink(g_temp_paths[i]);
        }
        ::_exit(128 + signo);
    }
    g_stop_signal = signo;
}

// Where a write onto `target` goes: through a symbolic link (or a chain of them) to the file
// it names, so that the link stays a link.
fs::path WriteTarget(const fs::path &target)
{
    fs::path p = target;
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path to = fs::read_symlink(p, ec);
        if (ec) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p;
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

void CheckWritable(const fs::path &given, std::string_view what)
{
    const std::string where = std::string(what) + ": cannot write " + Quote(given.string());
    if (given.filename().empty() || given.filename() == "." || given.filename() == "..")
        throw sim::Error(std::string(what) + ": " + Quote(given.string()) + " names no file");
    // A link is written through: what must be writable is the file it names.
    const fs::path file = WriteTarget(given);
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

TempFile::TempFile(const fs::path &target) : target_(WriteTarget(target))
{
    // Short and unique: a target name near the length limit keeps room for none of its own.
    std::string name = (Dir(target_) / ".vantor-XXXXXX").string();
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
    path_ = fs::absolute(name);
    slot_ = Register(path_, true);
}

TempDir::~TempDir()
{
    std::error_code ec;
    if (!committed_) fs::remove_all(path_, ec);
    Unregister(slot_);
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
            // The old folder now sits at the temporary's name, still registered for the
            // handler: it goes either way.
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
    Unregister(slot_);
    slot_ = -1;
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
    // A terminal or ssh session that goes away stops a run as SIGTERM does.
    ::sigaction(SIGHUP, &sa, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
}

int StopSignal()
{
    return g_stop_signal;
}

} // namespace vantor::cli
