// The bundled scenarios under <root>/Scenarios/Vantor and vantor-sim list.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::run {

// The bundled scenarios live here under <root>/Scenarios; each may have NAME.script beside it.
inline constexpr std::string_view kBundledFolder = "Vantor";
// The default run: leg one from the kick stage to the deployed probe, leg two the close pass.
inline constexpr std::string_view kMissionLegs[] = {"Vantor/Mission", "Vantor/Perihelion"};

// The bundled scenarios, sorted by name, as "Vantor/NAME" with their description.
struct BundledScenario {
    std::string name; // "Vantor/Mission"
    std::filesystem::path file;
    std::string description; // BEGIN_DESC block, lines joined with '\n'
    bool has_script = false; // NAME.script beside it
};
std::vector<BundledScenario> BundledScenarios(const std::filesystem::path &root);

// The script beside a bundled scenario (<root>/Scenarios/Vantor/NAME.script), or empty when
// the scenario is not a bundled one or has none.
std::filesystem::path BundledScript(const std::filesystem::path &scenario, const std::filesystem::path &root);

// vantor-sim list: the bundled scenarios with their descriptions. Exit status 0 or 2.
int ListBundled(const std::filesystem::path &root, std::ostream &out, std::ostream &err);

} // namespace vantor::run
