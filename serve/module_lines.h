// The modules' own scenario lines as the server sends them: a line whose key a record of the
// modules knows goes out as that record's named fields, any other line as its text, so a
// client reads fields by name and nothing a module writes is lost.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/json_out.h"

namespace vantor::serve {

// The keys of the records the server knows, in the order of its table.
std::vector<std::string_view> KnownLineKeys();

// The line as a member KEY: {field: value, ...} of the object being written, when a record
// has the key and its fields written back give exactly the value text; false, with nothing
// written, otherwise. Integer fields are JSON integers, the others numbers with a point.
bool WriteLineFields(JsonOut &j, std::string_view key, const std::string &values);

// "lines": {KEY: {field: value, ...}, ...} and "other": {KEY: "value text", ...}, each in the
// order the module wrote its lines.
void WriteModuleLines(JsonOut &j, const std::vector<std::pair<std::string, std::string>> &lines);

} // namespace vantor::serve
