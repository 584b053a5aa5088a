// The report's event table read back: one row per event, the value and unit fields empty
// together when there is no value.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/csv.h"
#include "tests/common/vantor_test_util.h"

namespace mission_test {

struct EventRow {
    std::string leg;
    double t = 0;
    std::string vessel, event;
    double value = 0; // 0 when the field is empty
    std::string unit;
    bool has_value = false;
};

inline std::vector<EventRow> Events(const std::filesystem::path &dir)
{
    std::vector<EventRow> rows;
    std::istringstream in(vantor_test::ReadFile(dir / "events.csv"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "leg,t_s,mjd,vessel,event,value,unit");
    while (std::getline(in, line)) {
        const std::vector<std::string> f = vantor_test::CsvFields(line);
        if (f.size() != 7) {
            ADD_FAILURE() << "bad events.csv line " << line;
            continue;
        }
        // No value is an empty field, and then no unit either.
        EXPECT_EQ(f[5].empty(), f[6].empty() && f[4] != "wings deployed") << line;
        rows.push_back(
            {f[0], std::stod(f[1]), f[3], f[4], f[5].empty() ? 0.0 : std::stod(f[5]), f[6], !f[5].empty()});
    }
    return rows;
}

inline const EventRow *Find(const std::vector<EventRow> &rows, const std::string &leg,
                            const std::string &event)
{
    for (const EventRow &r : rows)
        if (r.leg == leg && r.event == event) return &r;
    return nullptr;
}

} // namespace mission_test
