// The keys each module answers, per vessel class: one table, sent to the page in the hello
// and written into the README's Keys section (tools/readme_keys.cpp), so the two never
// differ. In the texts `...` marks a key or a command as it is typed.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vantor::serve {

struct KeyRow {
    std::string_view keys;
    std::string_view effect;
};

struct ClassKeys {
    std::string_view vessel_class; // as the scenario names it, "VantorCraft/vantor_craft"
    std::string_view title;        // "The probe"
    std::span<const KeyRow> rows;
    std::string_view note; // after the table; may be empty
};

std::span<const ClassKeys> ModuleKeys();
// The table of a class; null for a class no module of ours is.
const ClassKeys *KeysOf(std::string_view vessel_class);

// The tables as the README shows them: per class its title line, the table and its note.
std::string KeysMarkdown();

} // namespace vantor::serve
