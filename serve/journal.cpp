/*
 * Writes the commands and notes of a flight to one text file, each line stamped with its time.
 * Command and Note do nothing until Open has been given a path, so callers need not ask first.
 */
#include "serve/journal.h"

#include "run/script.h"
#include "sim/simulation.h"

namespace vantor::serve {

void Journal::Open(const std::filesystem::path &file, std::string_view scenario, double frame_s, double warp)
{
    // Opening an ofstream that is still open fails, so the earlier file is closed first; an empty
    // path then just leaves the journal off.
    Close();
    file_ = file;
    if (file.empty()) return;
    out_.open(file, std::ios::binary | std::ios::trunc);
    if (!out_) throw sim::Error("--journal: cannot write \"" + file.string() + "\"");
    out_ << "# vantor-sim serve journal\n"
         << "# scenario " << scenario << "\n"
         << "# frame " << run::ExactTime(frame_s) << "\n"
         << "# warp " << run::ExactTime(warp) << "\n"
         << "# replay: vantor-sim run " << scenario << " --frame " << run::ExactTime(frame_s) << " --script "
         << file.filename().string() << " --until T\n";
    Command(0, "warp " + run::ExactTime(warp));
}

void Journal::Command(double t, std::string_view command)
{
    if (!out_.is_open()) return;
    out_ << run::ExactTime(t) << ' ' << command << '\n';
    out_.flush();
}

void Journal::Note(double t, std::string_view text)
{
    if (!out_.is_open()) return;
    out_ << "# " << run::ExactTime(t) << ' ' << text << '\n';
    out_.flush();
}

void Journal::Close()
{
    if (out_.is_open()) out_.close();
}

std::filesystem::path NthJournal(const std::filesystem::path &file, int n)
{
    // For run.txt, n = 3 gives run-3.txt in the same folder; 1 or less gives run.txt itself.
    if (n <= 1) return file;
    std::filesystem::path p = file.parent_path() / (file.stem().string() + "-" + std::to_string(n));
    p += file.extension();
    return p;
}

} // namespace vantor::serve
