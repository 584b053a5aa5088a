#include "serve/module_lines.h"

#include <tuple>
#include <type_traits>

#include "early/early_lines.h"
#include "probe/core/scenario_lines.h"
#include "probe/craft/craft_lines.h"
#include "stage/stage_lines.h"

namespace vantor::serve {

namespace {

template <class L> struct Known {
    using Line = L;
    std::string_view key;
};

// Every record of the three modules, by the key each module writes it under. The probe
// core's mode line has no key of its own: each design names it.
constexpr std::tuple kKnown{
    Known<craft::SolpLine>{craft::SolpLine::kKey},
    Known<craft::LdmaLine>{craft::LdmaLine::kKey},
    Known<probe::ModeLine>{"KROT"},
    Known<early::AntsLine>{early::AntsLine::kKey},
    Known<early::FpmaLine>{early::FpmaLine::kKey},
    Known<probe::ModeLine>{"KRTP"},
    Known<stage::EnstLine>{stage::EnstLine::kKey},
};

template <class Line> bool WriteRecord(JsonOut &j, std::string_view key, const std::string &values)
{
    Line line{};
    if (probe::ReadFields(values.c_str(), line) != probe::FieldCount<Line>()) return false;
    // Only a text the record gives back as it is: what it does not hold would be lost.
    char again[probe::kScenarioValueSize];
    probe::FormatFields(line, again);
    if (values != again) return false;
    j.Key(key).Object();
    Line::Fields(line, [&](const char *name, const auto &field) {
        j.Key(name);
        if constexpr (std::is_integral_v<std::remove_cvref_t<decltype(field)>>)
            j.Int(field);
        else
            j.Real(field);
    });
    j.End();
    return true;
}

} // namespace

std::vector<std::string_view> KnownLineKeys()
{
    return std::apply([](const auto &...known) { return std::vector<std::string_view>{known.key...}; },
                      kKnown);
}

bool WriteLineFields(JsonOut &j, std::string_view key, const std::string &values)
{
    return std::apply(
        [&](const auto &...known) {
            return (... ||
                    (known.key == key &&
                     WriteRecord<typename std::remove_cvref_t<decltype(known)>::Line>(j, key, values)));
        },
        kKnown);
}

void WriteModuleLines(JsonOut &j, const std::vector<std::pair<std::string, std::string>> &lines)
{
    std::vector<const std::pair<std::string, std::string> *> other;
    j.Key("lines").Object();
    for (const auto &line : lines)
        if (!WriteLineFields(j, line.first, line.second)) other.push_back(&line);
    j.End().Key("other").Object();
    for (const auto *line : other)
        j.Key(line->first).Str(line->second);
    j.End();
}

} // namespace vantor::serve
