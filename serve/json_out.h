// A JSON text written straight into a string, for the messages sent every frame: building
// a nlohmann::json tree for them costs several times the encoding budget. Commas are placed
// by a stack of open containers; strings are escaped, and bytes that are not UTF-8 become
// U+FFFD, so whatever a scenario holds the text stays valid JSON.
#pragma once

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace vantor::serve {

class JsonOut {
public:
    JsonOut() { s_.reserve(8192); }
    JsonOut &Object() { return Open('{'); }
    JsonOut &Array() { return Open('['); }
    JsonOut &End()
    {
        s_ += open_.back() ? '}' : ']';
        open_.pop_back();
        first_.pop_back();
        return *this;
    }
    // Inside an object: the next value's key.
    JsonOut &Key(std::string_view k)
    {
        Comma();
        Quoted(k);
        s_ += ':';
        after_key_ = true;
        return *this;
    }
    JsonOut &Str(std::string_view v)
    {
        Comma();
        Quoted(v);
        return *this;
    }
    JsonOut &Bool(bool v)
    {
        Comma();
        s_ += v ? "true" : "false";
        return *this;
    }
    JsonOut &Int(long long v)
    {
        Comma();
        char buf[24];
        s_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        return *this;
    }
    // Shortest text that reads back as the same number; null when not finite.
    template <class F> JsonOut &Num(F v)
    {
        Comma();
        if (!std::isfinite(v)) {
            s_ += "null";
            return *this;
        }
        char buf[32];
        s_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
        return *this;
    }
    // The same, with a point or an exponent always, so that a reader that types its numbers
    // takes it as a real even when it is whole.
    JsonOut &Real(double v)
    {
        const std::size_t at = s_.size();
        Num(v);
        if (std::isfinite(v) && s_.find_first_of(".e", at) == std::string::npos) s_ += ".0";
        return *this;
    }
    std::string Take() { return std::move(s_); }

private:
    JsonOut &Open(char c)
    {
        Comma();
        s_ += c;
        open_.push_back(c == '{');
        first_.push_back(true);
        return *this;
    }
    void Comma()
    {
        if (after_key_) {
            after_key_ = false;
            return;
        }
        if (first_.empty()) return;
        if (!first_.back()) s_ += ',';
        first_.back() = false;
    }
    void Quoted(std::string_view v)
    {
        s_ += '"';
        std::size_t run = 0; // start of the bytes not yet copied, all plain
        for (std::size_t i = 0; i < v.size(); ++i) {
            const auto c = static_cast<unsigned char>(v[i]);
            if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') continue;
            s_.append(v.data() + run, i - run);
            if (c == '"' || c == '\\') {
                s_ += '\\';
                s_ += static_cast<char>(c);
            } else if (c < 0x20) {
                static const char hex[] = "0123456789abcdef";
                s_ += "\\u00";
                s_ += hex[c >> 4];
                s_ += hex[c & 15];
            } else if (const std::size_t n = Utf8Length(v, i); n == 0) {
                s_ += "\xEF\xBF\xBD";
            } else {
                s_.append(v.data() + i, n);
                i += n - 1;
            }
            run = i + 1;
        }
        s_.append(v.data() + run, v.size() - run);
        s_ += '"';
    }
    // Bytes of the well-formed UTF-8 sequence starting at i, 0 if there is none.
    static std::size_t Utf8Length(std::string_view v, std::size_t i)
    {
        const auto c = static_cast<unsigned char>(v[i]);
        const std::size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        if (n == 0 || i + n > v.size()) return 0;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(v[i + k]) & 0xC0) != 0x80) return 0;
        return n;
    }

    std::string s_;
    std::vector<bool> open_, first_; // per open container: object?, nothing written yet?
    bool after_key_ = false;
};

} // namespace vantor::serve
