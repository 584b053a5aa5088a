// A tmpfs of a given size mounted for one test, so that a full (or read-only) disk is a real
// one: the command meets ENOSPC (or EROFS) from the kernel, not from a limit of its own.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace vantor_test {

class Tmpfs {
public:
    // `options` as mount -o takes them ("size=4m", "ro,size=1m").
    Tmpfs(const std::filesystem::path &dir, const std::string &options) : dir_(dir)
    {
        std::filesystem::create_directories(dir);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", options.find("ro") == 0 ? MS_RDONLY : 0,
                    options.substr(options.find("ro") == 0 ? 3 : 0).c_str()) != 0)
            why_ = "cannot mount a tmpfs on " + dir.string() + " (" + std::strerror(errno) +
                   "; the test needs root, or a user namespace that may mount)";
        else
            mounted_ = true;
    }
    ~Tmpfs()
    {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs &) = delete;
    Tmpfs &operator=(const Tmpfs &) = delete;
    // Why it could not be mounted, or empty.
    const std::string &Unavailable() const { return why_; }

private:
    std::filesystem::path dir_;
    bool mounted_ = false;
    std::string why_;
};

} // namespace vantor_test
