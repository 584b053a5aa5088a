// The README's key tables from the modules' key table the server sends the page
// (serve/module_keys.cpp), so that the two cannot differ:
//   vantor_readme_keys README.md           exit status 1, naming the first line that differs
//   vantor_readme_keys --write README.md   writes the tables in
#include <algorithm>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "serve/module_keys.h"

namespace {

constexpr std::string_view kBegin =
    "<!-- The key tables below are written from serve/module_keys.cpp by make "
    "readme-keys; a test fails when they differ. -->\n";
constexpr std::string_view kEnd = "<!-- End of the key tables. -->\n";

int Usage()
{
    std::cerr << "usage: vantor_readme_keys [--write] README.md\n";
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const bool write = argc == 3 && std::string_view(argv[1]) == "--write";
    if (argc != (write ? 3 : 2)) return Usage();
    const std::string file = argv[argc - 1];
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::cerr << "vantor_readme_keys: cannot read " << file << "\n";
        return 2;
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    const std::size_t begin = text.find(kBegin);
    const std::size_t end = begin == std::string::npos ? begin : text.find(kEnd, begin);
    if (end == std::string::npos) {
        std::cerr << file << ": no key tables between the lines\n" << kBegin << kEnd;
        return 1;
    }
    const std::size_t from = begin + kBegin.size();
    const std::string want = "\n" + vantor::serve::KeysMarkdown() + "\n";
    const std::string have = text.substr(from, end - from);
    if (write) {
        if (have == want) return 0;
        text.replace(from, end - from, want);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        std::cout << "vantor_readme_keys: wrote the key tables into " << file << "\n";
        return 0;
    }
    if (have == want) return 0;
    // The first line that differs, numbered as in the README.
    std::istringstream a(have), b(want);
    std::string la, lb;
    int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + from, '\n'));
    while (true) {
        const bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
        if (!ga && !gb) break;
        if (!ga || !gb || la != lb) {
            std::cerr << file << ":" << line << ": the key tables differ from serve/module_keys.cpp"
                      << " (make readme-keys writes them)\n  README: " << (ga ? la : "(nothing)")
                      << "\n  table:  " << (gb ? lb : "(nothing)") << "\n";
            break;
        }
        ++line;
    }
    return 1;
}
