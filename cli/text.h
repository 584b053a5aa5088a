// Small text helpers the command's units share: quoting for messages, case, words, numbers.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::cli {

// "value" with its quotes, for messages.
std::string Quote(std::string_view s);
std::string Upper(std::string_view s);
std::string Lower(std::string s);
// Words separated by blanks, tabs or carriage returns.
std::vector<std::string_view> Words(std::string_view line);
// A whole word as a finite number, else nothing.
std::optional<double> Number(std::string_view word);
// A number as "%.10g".
std::string Format(double v);
// One number through a printf format such as "%.2f K".
std::string Fmt(const char *format, double v);
// A name fit for a file and for a gnuplot string: letters, digits, '.', '_', '-' (blanks become '-').
std::string Slug(std::string_view s);
// The candidate nearest to a misspelt word (case aside, at most a third of its letters off),
// for "did you mean" hints; empty when none is that near.
std::string Nearest(std::string_view word, const std::vector<std::string> &candidates);
// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path &file);

} // namespace vantor::cli
