/*
 * Finds the scenario files in the bundled folder, reads their description blocks, pairs them with
 * scripts of the same name and prints the result. ListBundled settles the root, lets
 * BundledScenarios build the sorted list and writes it out. BundledScript answers for a single
 * scenario path and returns an empty path for no. The existence checks use the error_code forms,
 * so a missing folder shows as an empty result rather than an exception.
 */
#include "run/list.h"

#include <algorithm>
#include <ostream>
#include <sstream>
#include <system_error>

#include "cli/files.h"
#include "cli/text.h"
#include "run/run.h"

namespace vantor::run {

using cli::CurrentExecutable;
using cli::DefaultRoot;
using cli::Quote;
using cli::ReadFile;

namespace fs = std::filesystem;

std::vector<BundledScenario> BundledScenarios(const fs::path &root)
{
    std::vector<BundledScenario> list;
    const fs::path dir = root / "Scenarios" / kBundledFolder;
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return list;
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec) || entry.path().extension() != ".scn") continue;
        BundledScenario b;
        b.file = entry.path();
        b.name = std::string(kBundledFolder) + "/" + entry.path().stem().string();
        fs::path script = entry.path();
        script.replace_extension(".script");
        b.has_script = fs::is_regular_file(script, ec);
        std::istringstream in(ReadFile(entry.path()));
        std::string line;
        bool inside = false;
        while (std::getline(in, line)) {
            // Files with CRLF line ends would otherwise leave a carriage return in the
            // description.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.starts_with("BEGIN_DESC")) {
                inside = true;
            } else if (line.starts_with("END_DESC")) {
                break;
            } else if (inside) {
                // The newline goes in only once there is text, so blank lines at the start of the
                // block vanish.
                b.description += (b.description.empty() ? "" : "\n") + line;
            }
        }
        list.push_back(std::move(b));
    }
    // Directory iteration has no defined order; sorting makes the listing repeatable.
    std::sort(list.begin(), list.end(), [](const auto &a, const auto &b) { return a.name < b.name; });
    return list;
}

fs::path BundledScript(const fs::path &scenario, const fs::path &root)
{
    std::error_code ec;
    // Both paths are made canonical before the comparison, so relative forms and symbolic links to
    // the same place match. A file in a subfolder is not counted as bundled, since its parent
    // differs.
    const fs::path folder = fs::weakly_canonical(root / "Scenarios" / kBundledFolder, ec);
    if (ec) return {};
    const fs::path file = fs::weakly_canonical(scenario, ec);
    if (ec || file.parent_path() != folder) return {};
    fs::path script = file;
    script.replace_extension(".script");
    return fs::is_regular_file(script, ec) ? script : fs::path();
}

int ListBundled(const fs::path &root_given, std::ostream &out, std::ostream &err)
{
    const fs::path root = root_given.empty() ? DefaultRoot(CurrentExecutable()) : root_given;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        err << "vantor-sim: root directory " << Quote(root.string())
            << " does not exist (give one with --root)\n";
        return 2;
    }
    const std::vector<BundledScenario> list = BundledScenarios(root);
    // An absent folder and one without scenarios look alike here, as both give an empty list.
    if (list.empty()) {
        err << "vantor-sim: no bundled scenarios in " << Quote((root / "Scenarios" / kBundledFolder).string())
            << '\n';
        return 2;
    }
    out << "Bundled scenarios (vantor-sim run NAME; without a NAME the mission flies " << kMissionLegs[0]
        << " then " << kMissionLegs[1] << "):\n";
    for (const BundledScenario &b : list) {
        out << "\n"
            << b.name << (b.has_script ? "  (script " + b.file.stem().string() + ".script)" : "") << "\n";
        std::istringstream in(b.description);
        std::string line;
        while (std::getline(in, line))
            out << "    " << line << "\n";
    }
    return 0;
}

} // namespace vantor::run
