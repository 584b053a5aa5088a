#include "cli/lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "cli/exit.h"
#include "cli/text.h"

namespace vantor::cli {

namespace fs = std::filesystem;

namespace {

std::string HolderText()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) std::strcpy(host, "unknown");
    char when[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&now, &tm);
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
    return "PID " + std::to_string(::getpid()) + " on host " + host + " since " + when + "\n";
}

std::string Trimmed(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

} // namespace

FolderLock::FolderLock(const fs::path &file, Mode mode, std::string_view what)
    : file_(file), exclusive_(mode == Mode::Exclusive)
{
    // The file may be removed by the holder that ends just before it is locked here: the lock
    // then holds on a file no one else finds, so it is taken again on the one that is there.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            throw Refused(std::string(what) + ": cannot write into it: " + Quote(file.string()) + ": " +
                          std::strerror(errno));
        // Another process may look at the lock for an instant (FolderLock::Holder): a few tries.
        int locked = -1;
        for (int look = 0; look < 5 && locked != 0; ++look) {
            if (look > 0) ::usleep(10000);
            locked = ::flock(fd, (exclusive_ ? LOCK_EX : LOCK_SH) | LOCK_NB);
            if (locked != 0 && errno != EWOULDBLOCK) break;
        }
        if (locked != 0) {
            const int err = errno;
            ::close(fd);
            if (err != EWOULDBLOCK)
                throw Refused(std::string(what) + ": cannot lock " + Quote(file.string()) + ": " +
                              std::strerror(err));
            const std::string holder = Trimmed(ReadFile(file));
            throw Refused(std::string(what) + " is in use by another vantor-sim" +
                          (holder.empty() ? std::string() : " (" + holder + ")") +
                          ": wait for it to end, or name another folder");
        }
        struct stat held {
        }, now{};
        if (::fstat(fd, &held) == 0 && ::stat(file.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
            held.st_dev == now.st_dev) {
            fd_ = fd;
            break;
        }
        ::close(fd);
    }
    if (fd_ < 0) throw Refused(std::string(what) + ": cannot lock " + Quote(file.string()));
    if (exclusive_) {
        // Who holds it, for the message of the next one that tries.
        const std::string text = HolderText();
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, text.data(), text.size(), 0) < 0) {
            // A full disk still locks; the holder is then nameless.
        }
    }
}

FolderLock::~FolderLock()
{
    if (fd_ < 0) return;
    // An exclusive holder is alone: the file goes with it. Shared holders cannot know whether
    // others still hold it, so it stays (empty, it names no one).
    if (exclusive_) ::unlink(file_.c_str());
    ::close(fd_);
}

std::string FolderLock::Holder(const fs::path &file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (!held) return {};
    const std::string holder = Trimmed(ReadFile(file));
    return holder.empty() ? "another vantor-sim" : holder;
}

} // namespace vantor::cli
