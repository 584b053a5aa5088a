// The modules' scenario lines as the records with named fields the modules keep them in
// (SolpLine, LdmaLine, ModeLine, AntsLine, FpmaLine, EnstLine), read from their value text
// with the records' own reader. A test of the text itself (the saved characters, the
// reading rules) reads the text, so that a reader bug cannot hide behind the same reader.
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

#include "early/early_lines.h"
#include "probe/core/scenario_lines.h"
#include "probe/craft/craft_lines.h"
#include "sim/simulation.h"
#include "stage/stage_lines.h"
#include "tests/common/vantor_test_util.h"

namespace vantor_test {

// A record's fields by name, for failure messages: "motor_status=2 payload_released=1".
template <class Line> std::string FieldsText(const Line &line)
{
    std::ostringstream s;
    const char *blank = "";
    Line::Fields(line, [&](const char *name, const auto &value) {
        s << blank << name << "=" << value;
        blank = " ";
    });
    return s.str();
}

// A record from a line's value text (the text after its key). Every field must read.
template <class Line> Line LineRecord(const std::string &values, std::string_view what = "line")
{
    Line line{};
    const int read = vantor::probe::ReadFields(values.c_str(), line);
    EXPECT_EQ(read, vantor::probe::FieldCount<Line>()) << what << " \"" << values << "\"";
    return line;
}

// A vessel's module line as its record; `key` for the mode line, whose key is the design's.
template <class Line>
Line ModuleRecord(vantor::sim::Simulation &sim, std::string_view vessel, std::string_view key = Line::kKey)
{
    const std::string values = ModuleValue(sim, vessel, key);
    if (values == "<none>") {
        ADD_FAILURE() << vessel << " has no " << key << " line";
        return Line{};
    }
    return LineRecord<Line>(values, std::string(vessel) + " " + std::string(key));
}

} // namespace vantor_test

// GoogleTest prints a record through these (found by argument-dependent lookup).
namespace vantor::craft {
inline void PrintTo(const SolpLine &l, std::ostream *os)
{
    *os << vantor_test::FieldsText(l);
}
inline void PrintTo(const LdmaLine &l, std::ostream *os)
{
    *os << vantor_test::FieldsText(l);
}
} // namespace vantor::craft
namespace vantor::probe {
inline void PrintTo(const ModeLine &l, std::ostream *os)
{
    *os << vantor_test::FieldsText(l);
}
} // namespace vantor::probe
namespace vantor::early {
inline void PrintTo(const AntsLine &l, std::ostream *os)
{
    *os << vantor_test::FieldsText(l);
}
inline void PrintTo(const FpmaLine &l, std::ostream *os)
{
    *os << vantor_test::FieldsText(l);
}
} // namespace vantor::early
namespace vantor::stage {
inline void PrintTo(const EnstLine &l, std::ostream *os)
{
    *os << vantor_test::FieldsText(l);
}
} // namespace vantor::stage
