// Scenario files: reading the sections, handing each vessel's block to its module,
// and writing the world back in the same layout.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "sim/src/internal.h"

namespace vantor::sim {

using detail::ReadBlock;
using detail::SceneSection;
using detail::VesselRec;

namespace {

constexpr double kMaxAbsMjd = 1e6; // [d] scenario dates the ephemerides are evaluated for

std::string_view TrimView(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return s.substr(b, e - b);
}

std::string_view LeftTrim(std::string_view s)
{
    size_t b = 0;
    while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    return s.substr(b);
}

struct TextLine {
    int no;
    std::string_view text; // into the scenario's text, without the line end
};

std::string At(std::string_view file, int line)
{
    return std::string(file) + ":" + std::to_string(line) + ": ";
}

// A line quoted for a message: bytes that are not printable ASCII as \xNN, and no more than
// the start of a long one, since the file may be anything but text.
std::string Quoted(std::string_view s)
{
    constexpr size_t kMaxShown = 60;
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t k = 0; k < s.size() && k < kMaxShown; ++k) {
        const auto c = static_cast<unsigned char>(s[k]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += s.size() > kMaxShown ? "\"..." : "\"";
    return out;
}

// A scenario is text in a byte encoding: a UTF-8 byte-order mark is dropped, a UTF-16 or
// UTF-32 one refused (their text would read as lines of NUL-riddled bytes).
std::string_view WithoutByteOrderMark(std::string_view text, std::string_view file)
{
    if (text.starts_with("\xEF\xBB\xBF")) return text.substr(3);
    const bool utf32 = text.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
                       text.starts_with(std::string_view("\0\0\xFE\xFF", 4));
    if (utf32 || text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
        throw Error(At(file, 1) + "not a scenario: a " + (utf32 ? "UTF-32" : "UTF-16") +
                    " byte-order mark (save the file as UTF-8 or plain text)");
    return text;
}

// Lines of the text; a NUL byte in one is refused, since every reader after this one (the
// modules' included) takes a line to end at the first NUL.
std::vector<TextLine> SplitLines(std::string_view text, std::string_view file)
{
    std::vector<TextLine> out;
    int no = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view l = text.substr(start, end - start);
        if (const size_t nul = l.find('\0'); nul != std::string_view::npos)
            throw Error(At(file, no + 1) + "not a scenario: a NUL byte at column " + std::to_string(nul + 1) +
                        ", got " + Quoted(l));
        // Every CR at the end goes: keeping all but one would lose one more per save and load.
        while (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        out.push_back({++no, l});
        start = end + 1;
    }
    return out;
}

struct ShipBlock {
    int line_no;
    std::string name, class_name;
    std::vector<detail::ScenarioLine> lines;
};

} // namespace

void detail::World::LoadText(std::string_view text, std::string_view label)
{
    const std::string file(label);
    const std::vector<TextLine> lines = SplitLines(WithoutByteOrderMark(text, file), file);
    std::vector<SceneSection> secs;
    std::vector<ShipBlock> ships;
    std::string focus_name;
    int focus_line = 0;
    double mjd = Mjd();

    size_t i = 0;
    // Collects the lines up to the closing keyword; throws if there is none.
    auto body_until = [&](const std::string &end_kw, int begin_line) {
        std::vector<const TextLine *> body;
        for (++i; i < lines.size(); ++i) {
            if (TrimView(lines[i].text) == end_kw) return body;
            body.push_back(&lines[i]);
        }
        throw Error(At(file, begin_line) + "section has no " + end_kw + ", got \"" +
                    std::string(TrimView(lines[begin_line - 1].text)) + "\"");
    };

    for (; i < lines.size(); ++i) {
        const std::string_view t = TrimView(lines[i].text);
        const int no = lines[i].no;
        if (t.empty()) continue;
        if (t == "BEGIN_DESC") {
            SceneSection s{SceneSection::Desc, {}};
            for (const TextLine *l : body_until("END_DESC", no))
                s.lines.emplace_back(l->text);
            secs.push_back(std::move(s));
        } else if (t == "BEGIN_ENVIRONMENT") {
            SceneSection s{SceneSection::Environment, {}};
            for (const TextLine *l : body_until("END_ENVIRONMENT", no)) {
                std::istringstream in{std::string(TrimView(l->text))};
                std::string k1, k2, extra;
                in >> k1;
                if (k1 == "System") {
                    in >> k2;
                    if (k2 != "Sol" || (in >> extra))
                        throw Error(At(file, l->no) + "only the system Sol is known, got \"" +
                                    std::string(TrimView(l->text)) + "\"");
                } else if (k1 == "Date") {
                    in >> k2;
                    double v = 0;
                    if (k2 != "MJD" || !(in >> v) || (in >> extra) || !std::isfinite(v))
                        throw Error(At(file, l->no) + "Date needs \"MJD <number>\", got \"" +
                                    std::string(TrimView(l->text)) + "\"");
                    // Far outside it the planets' ephemerides give no finite positions.
                    if (std::fabs(v) > kMaxAbsMjd)
                        throw Error(At(file, l->no) +
                                    "Date MJD must lie in -1000000 to 1000000 (880 BC to AD 4596), where the "
                                    "planets' ephemerides are evaluated, got \"" +
                                    std::string(TrimView(l->text)) + "\"");
                    mjd = v;
                } else if (!k1.empty()) {
                    s.lines.emplace_back(l->text);
                }
            }
            secs.push_back(std::move(s));
        } else if (t == "BEGIN_FOCUS") {
            for (const TextLine *l : body_until("END_FOCUS", no)) {
                const std::string_view lt = TrimView(l->text);
                if (lt.empty()) continue;
                if (lt.substr(0, 5) != "Ship " || TrimView(lt.substr(5)).empty())
                    throw Error(At(file, l->no) + "focus needs \"Ship <name>\", got \"" + std::string(lt) +
                                "\"");
                focus_name = std::string(TrimView(lt.substr(5)));
                focus_line = l->no;
            }
            secs.push_back({SceneSection::Focus, {}});
        } else if (t == "BEGIN_SHIPS") {
            const std::vector<const TextLine *> body = body_until("END_SHIPS", no);
            for (size_t k = 0; k < body.size(); ++k) {
                const std::string_view head = TrimView(body[k]->text);
                if (head.empty()) continue;
                const size_t colon = head.find(':');
                if (colon == std::string_view::npos || colon == 0 || TrimView(head.substr(colon + 1)).empty())
                    throw Error(At(file, body[k]->no) + "vessel line needs \"<name>:<class>\", got \"" +
                                std::string(head) + "\"");
                ShipBlock ship{body[k]->no,
                               std::string(TrimView(head.substr(0, colon))),
                               std::string(TrimView(head.substr(colon + 1))),
                               {}};
                bool closed = false;
                for (++k; k < body.size(); ++k) {
                    const std::string_view l = LeftTrim(body[k]->text);
                    if (TrimView(l) == "END") {
                        closed = true;
                        break;
                    }
                    if (TrimView(l).empty()) continue;
                    ship.lines.push_back({body[k]->no, std::string(l)});
                }
                if (!closed)
                    throw Error(At(file, ship.line_no) + "vessel block has no END, got \"" +
                                std::string(head) + "\"");
                ships.push_back(std::move(ship));
            }
            // A second BEGIN_SHIPS adds its vessels to the one list written back: writing
            // every vessel once per section would make the saved file unreadable.
            if (std::none_of(secs.begin(), secs.end(),
                             [](const SceneSection &sec) { return sec.kind == SceneSection::Ships; }))
                secs.push_back({SceneSection::Ships, {}});
        } else if (t.substr(0, 6) == "BEGIN_") {
            // A section this host does not know: kept as it stands and written back.
            SceneSection s{SceneSection::Raw, {std::string(lines[i].text)}};
            const std::string end_kw = "END_" + std::string(t.substr(6));
            for (const TextLine *l : body_until(end_kw, no))
                s.lines.emplace_back(l->text);
            s.lines.emplace_back(lines[i].text);
            secs.push_back(std::move(s));
        } else {
            throw Error(At(file, no) +
                        "not a scenario: a line outside the sections must start one (BEGIN_...), got " +
                        Quoted(t));
        }
    }

    std::unordered_set<std::string_view> names;
    names.reserve(ships.size());
    for (const ShipBlock &s : ships)
        if (!names.insert(s.name).second || FindVessel(s.name) != nullptr)
            throw Error(At(file, s.line_no) + "duplicate vessel name, got \"" + s.name + "\"");
    if (!focus_name.empty() && !names.contains(focus_name) && FindVessel(focus_name) == nullptr)
        throw Error(At(file, focus_line) + "focus names no vessel of the scenario, got \"" + focus_name +
                    "\"");

    // The clock starts at the scenario's date.
    t_s = 0;
    mjd0 = mjd;
    UpdateBodies();
    const size_t first_new = vessels.size();
    vessels.reserve(first_new + ships.size());
    vessels_by_name.reserve(first_new + ships.size());
    vessel_handles.reserve(first_new + ships.size());
    // Only this load's look-ups are kept (a nested load shares the outer one's).
    struct CacheGuard {
        std::unique_ptr<LoadCache> &cache;
        bool own;
        explicit CacheGuard(std::unique_ptr<LoadCache> &c) : cache(c), own(c == nullptr)
        {
            if (own) cache = std::make_unique<LoadCache>();
        }
        ~CacheGuard()
        {
            if (own) cache.reset();
        }
    } cache_guard(load_cache);
    try {
        for (ShipBlock &s : ships) {
            ReadBlock block;
            block.file = file;
            block.lines = std::move(s.lines);
            try {
                Create(s.name, s.class_name, nullptr, &block);
            } catch (const Error &e) {
                const std::string msg = e.what();
                // Messages from the host lines already carry file and line.
                if (msg.rfind(file + ":", 0) == 0) throw;
                throw Error(At(file, s.line_no) + msg);
            }
        }
    } catch (...) {
        // Leave the world as it was before this scenario.
        while (vessels.size() > first_new) {
            VesselRec &v = *vessels.back();
            DropVisual(v);
            if (focus == &v) focus = nullptr;
            if (v.iface != nullptr && v.module->exit != nullptr) v.module->exit(v.iface);
            RemoveVessel(&v);
        }
        throw;
    }
    if (!focus_name.empty()) focus = FindVessel(focus_name);
    if (focus == nullptr && !vessels.empty()) focus = vessels.front().get();
    sections = std::move(secs);
    scenario_label = file;
}

void detail::World::SaveState(VesselRec &v, detail::WriteBlock &out)
{
    if (v.iface != nullptr && v.iface->Version() >= 1) {
        static_cast<VESSEL2 *>(v.iface)->clbkSaveState(&out);
    } else {
        // A plain VESSEL has no callbacks: only the host's own lines.
        detail::WriteHostLines(v, out);
    }
}

std::string detail::World::SaveText()
{
    std::vector<SceneSection> secs = sections;
    auto has = [&](SceneSection::Kind k) {
        return std::any_of(secs.begin(), secs.end(), [k](const SceneSection &s) { return s.kind == k; });
    };
    if (!has(SceneSection::Environment)) secs.push_back({SceneSection::Environment, {}});
    if (!has(SceneSection::Focus)) secs.push_back({SceneSection::Focus, {}});
    if (!has(SceneSection::Ships)) secs.push_back({SceneSection::Ships, {}});

    std::string out;
    char buf[400]; // "%.10f" of any finite date, whole
    bool first = true;
    for (const SceneSection &s : secs) {
        if (s.kind == SceneSection::Focus && focus == nullptr) continue;
        if (!first) out += "\n";
        first = false;
        switch (s.kind) {
        case SceneSection::Desc:
            out += "BEGIN_DESC\n";
            for (const auto &l : s.lines)
                out += l + "\n";
            out += "END_DESC\n";
            break;
        case SceneSection::Environment:
            out += "BEGIN_ENVIRONMENT\n  System Sol\n";
            std::snprintf(buf, sizeof buf, "  Date MJD %.10f\n", Mjd());
            out += buf;
            for (const auto &l : s.lines)
                out += l + "\n";
            out += "END_ENVIRONMENT\n";
            break;
        case SceneSection::Focus:
            out += "BEGIN_FOCUS\n  Ship " + focus->name + "\nEND_FOCUS\n";
            break;
        case SceneSection::Ships:
            out += "BEGIN_SHIPS\n";
            for (const auto &v : vessels) {
                detail::WriteBlock block;
                SaveState(*v, block);
                out += v->name + ":" + v->class_name + "\n";
                for (const auto &l : block.lines) {
                    out += "  " + l.key;
                    if (!l.value.empty()) out += " " + l.value;
                    out += "\n";
                }
                out += "END\n";
            }
            out += "END_SHIPS\n";
            break;
        case SceneSection::Raw:
            for (const auto &l : s.lines)
                out += l + "\n";
            break;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------
// Simulation: scenario API
// ---------------------------------------------------------------------------------
void Simulation::LoadScenario(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error("cannot read scenario " + file.string());
    std::ostringstream text;
    text << in.rdbuf();
    impl_->LoadText(text.str(), file.string());
}

void Simulation::LoadScenarioText(std::string_view text, std::string_view file_label)
{
    impl_->LoadText(text, file_label);
}

std::string Simulation::SaveScenarioText()
{
    return impl_->SaveText();
}

void Simulation::SaveScenario(const std::filesystem::path &file)
{
    const std::string text = impl_->SaveText();
    const std::filesystem::path dir =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const std::filesystem::path tmp =
        dir / ("." + file.filename().string() + ".tmp" + std::to_string(static_cast<long>(getpid())));
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw Error("cannot write " + tmp.string());
        out << text;
        out.flush();
        if (!out) {
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            throw Error("cannot write " + tmp.string());
        }
    }
    std::error_code ec;
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw Error("cannot replace " + file.string() + ": " + ec.message());
    }
}

std::string Simulation::Description() const
{
    std::string out;
    for (const SceneSection &s : impl_->sections) {
        if (s.kind != SceneSection::Desc) continue;
        for (const auto &l : s.lines)
            out += l + "\n";
    }
    return out;
}

} // namespace vantor::sim
