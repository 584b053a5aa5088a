// Runs a fuzz target's entry on files, without libFuzzer: the seed corpus as a smoke
// test in the ordinary and sanitizer builds. Arguments are files or directories.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Feeds each file's bytes to the one target entry linked in, all in a single process, so static
// state a target keeps carries over from input to input. A finding aborts the process on the spot;
// the exit code reports only unreadable files and empty runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

int RunFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return 1;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Printed before the call, so after an abort the last such line names the input that caused
    // it.
    std::fprintf(stderr, "running %s (%zu bytes)\n", file.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    int bad = 0, runs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        if (std::filesystem::is_directory(arg)) {
            std::vector<std::filesystem::path> files;
            for (const auto &e : std::filesystem::directory_iterator(arg))
                if (e.is_regular_file()) files.push_back(e.path());
            // Directory iteration has no specified order; sorting keeps the run order repeatable.
            std::sort(files.begin(), files.end());
            for (const auto &f : files)
                bad += RunFile(f), ++runs;
        } else {
            bad += RunFile(arg), ++runs;
        }
    }
    std::fprintf(stderr, "%d inputs run\n", runs);
    // An empty folder gives bad 0 and runs 0, which exits 1 rather than passing with nothing
    // tested.
    return bad == 0 && runs > 0 ? 0 : 1;
}
