// The served flight's journal: every command applied, in the run command's script language,
// at the exact start time of the frame it preceded, so that
//   vantor-sim run SCENARIO --frame F --script JOURNAL --until T
// flies the same frames and saves the same scenario.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace vantor::serve {

class Journal {
public:
    Journal() = default;
    // Starts the file anew with its header (comment lines the script reader skips) and the
    // starting warp as a command, so the replay needs no --warp. Empty path: no journal.
    void Open(const std::filesystem::path &file, std::string_view scenario, double frame_s, double warp);
    bool IsOpen() const { return out_.is_open(); }
    const std::filesystem::path &File() const { return file_; }
    // "T COMMAND ARGS" with T written exactly; flushed at once so a stop loses nothing.
    void Command(double t, std::string_view command);
    // A line the replay skips (saves, loads, pauses): what happened, for a reader.
    void Note(double t, std::string_view text);
    void Close();

private:
    std::filesystem::path file_;
    std::ofstream out_;
};

// FILE, FILE-2.ext, FILE-3.ext, ...: the n-th journal of a session (n from 1).
std::filesystem::path NthJournal(const std::filesystem::path &file, int n);

} // namespace vantor::serve
