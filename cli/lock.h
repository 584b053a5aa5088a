// A lock on a folder another run of the command may write into at the same time: flock on a
// lock file inside it, which names the holder (its PID and host) while it is held. A lock that
// is held is refused at once, never waited for; the lock goes with the process that held it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantor::cli {

class FolderLock {
public:
    // Shared holders may run side by side (the chunks of an emitted sweep); an exclusive one
    // runs alone.
    enum class Mode { Exclusive, Shared };

    // Takes the lock on `file`, made if need be. Refused (exit status 2) when another process
    // holds it, naming the holder as its file does, or when the file cannot be made; `what`
    // names the folder for the messages ("--out \"sweep-x\"").
    FolderLock(const std::filesystem::path &file, Mode mode, std::string_view what);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Held by another process right now: who, as its file says ("PID 12 on host n1 since ..."),
    // or empty when free.
    static std::string Holder(const std::filesystem::path &file);

private:
    std::filesystem::path file_;
    int fd_ = -1;
    bool exclusive_ = false;
};

} // namespace vantor::cli
