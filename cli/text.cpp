/*
 * Turns command text into words and numbers, and builds the strings used in messages, hints and
 * file names. The functions keep no state between calls, and case folding and the letter tests
 * cover ASCII only, so the result does not depend on the locale. Nearest folds both sides with
 * Lower before comparing, and Format is Fmt with one fixed format.
 */
#include "cli/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>

namespace vantor::cli {

std::string Quote(std::string_view s)
{
    // Appended piece by piece: "\"" + std::string draws a false -Wrestrict from GCC 12.
    std::string q;
    q.reserve(s.size() + 2);
    q += '"';
    q += s;
    q += '"';
    return q;
}

std::string Upper(std::string_view s)
{
    std::string u(s);
    for (char &c : u)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return u;
}

std::string Lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::vector<std::string_view> Words(std::string_view line)
{
    // The views point into the caller's text, so they are good only while that text lives.
    std::vector<std::string_view> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r')
            ++j;
        // Blanks at the end leave j equal to i, so no empty word is added: "a  b " gives "a" and
        // "b".
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

std::optional<double> Number(std::string_view word)
{
    double value = 0;
    const char *end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    // The whole word must be used up, so "1.5x" fails because ptr stops at the x. from_chars
    // accepts "inf" and "nan", hence the finite test; an empty word comes back as an error.
    if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

std::string Format(double v)
{
    return Fmt("%.10g", v);
}

std::string Fmt(const char *format, double v)
{
    char buf[64];
    // The format must take exactly one double. Text beyond 63 characters is cut, never written
    // past the buffer.
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

std::string Nearest(std::string_view word, const std::vector<std::string> &candidates)
{
    // Edit distance (insertions, deletions, substitutions and swaps of neighbours), case aside.
    const std::string a = Lower(std::string(word));
    auto distance = [&a](const std::string &b) {
        // d[i][j] is the cost of turning the first i letters of a into the first j letters of b.
        std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
        for (size_t i = 0; i <= a.size(); ++i)
            d[i][0] = i;
        for (size_t j = 0; j <= b.size(); ++j)
            d[0][j] = j;
        for (size_t i = 1; i <= a.size(); ++i)
            for (size_t j = 1; j <= b.size(); ++j) {
                d[i][j] =
                    std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
                // A swap of neighbours costs 1 instead of two substitutions: "moed" is 1 away from
                // "mode".
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        return d[a.size()][b.size()];
    };
    std::string best;
    // One more than the largest distance accepted, because the test below is strict. Seven letters
    // give 7 / 3 + 1 = 3, so two edits pass; words of up to five letters allow one. On a tie the
    // earlier candidate stays.
    size_t best_d = std::max<size_t>(1, a.size() / 3) + 1;
    for (const std::string &c : candidates) {
        const size_t dist = distance(Lower(c));
        if (dist < best_d) {
            best_d = dist;
            best = c;
        }
    }
    return best;
}

std::string Slug(std::string_view s)
{
    std::string out;
    for (char c : s) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '.' || c == '_' || c == '-';
        // "Probe 1/a" becomes "Probe-1_a". The test is per byte, so a UTF-8 letter of two bytes
        // gives two underscores.
        out += ok ? c : (c == ' ' ? '-' : '_');
    }
    return out;
}

std::string ReadFile(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // When the file did not open, nothing is inserted and the text stays empty, so callers cannot
    // tell that from an empty file.
    text << in.rdbuf();
    return text.str();
}

} // namespace vantor::cli
