// A sweep file: the base scenario and script, the parameters and their values, the
// templates that set them in the base files, and what each flight yields.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vantor::sweep {

// One swept quantity with its values as text (the text is what goes into the files and
// into results.csv, so it is fixed once, here).
struct Parameter {
    std::string name;
    std::vector<std::string> values;
};

// A template applied over a base file: a vessel's scenario line (whole, or one field after
// its key) or a script line (whole, or one field: 1 the time, 2 the command, 3... its words).
struct Setting {
    bool script = false;
    std::string vessel; // scenario: vessel name
    std::string key;    // scenario: the line's key, such as AROT or KROT
    int line = 0;       // script: line number in the base script
    int field = 0;      // 0: the whole line after the key (scenario) or the whole line (script)
    bool add = false;   // scenario: the line may be one the vessel lacks, added to its block
    std::string value;  // template: "{name}" or "{expression}" over the parameters
    std::string where;  // "file:line" for messages
};

enum class OutputKind { Peak, Final, Event, Saved };

struct Output {
    std::string name;
    OutputKind kind = OutputKind::Peak;
    std::string vessel;
    std::string column; // peak, final, event: telemetry column
    double above = 0;   // event: the first row where the column exceeds this
    std::string key;    // saved: line key in the final scenario
    int field = 1;      // saved: number after the key (1-based)
    std::string where;
};

struct Definition {
    std::filesystem::path file;     // the sweep file
    std::string text;               // as read (copied verbatim by --emit)
    std::filesystem::path scenario; // base scenario and script, resolved
    std::filesystem::path script;
    std::string scenario_text, script_text;
    std::vector<Parameter> parameters;
    std::vector<Setting> settings;
    std::vector<Output> outputs;
    double frame_s = 0.02;
    double warp = 1;
    std::optional<double> until_s;
    double every_s = 1;        // [s] telemetry interval of each flight
    double time_limit_s = 600; // [s] wall time per case
    int cases_per_chunk = 16;  // --emit
    std::string boundary;      // output whose non-zero values mark failed cases on the heat maps
};

// Where the base files are, when not where the sweep file says (an emitted folder keeps
// its own copies).
struct BaseOverride {
    std::filesystem::path scenario, script;
};

// A sweep file given as a path, or as a name under <root>/Sweeps with ".toml" optional.
std::filesystem::path ResolveSweep(const std::string &name, const std::filesystem::path &root);

// Reads and checks a sweep file. Throws sim::Error naming the file, line and value.
Definition ReadDefinition(const std::filesystem::path &file, const std::filesystem::path &root,
                          const std::optional<BaseOverride> &base = std::nullopt);

} // namespace vantor::sweep
