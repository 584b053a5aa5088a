// Scenario files: reading the sections, handing each vessel's block to its module (the
// host's own lines in it are vessel_lines.cpp's), and writing the world back in the same
// layout.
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

// A vessel's block: its "<name>:<class>" line and its lines up to END.
struct ShipBlock {
    int line_no;
    std::string name, class_name;
    std::vector<detail::ScenarioLine> lines;
};

// What a scenario's text says, read whole before anything in the world changes.
struct ScenarioContent {
    std::vector<SceneSection> sections;
    std::vector<ShipBlock> ships;
    std::string focus_name;
    int focus_line = 0;
    double mjd = 0; // the world's date unless the environment gives one
};

// The sections of a scenario's lines, one reader for each kind: a reader starts on its
// BEGIN_ line and leaves the position on its END_ line.
class SectionReader {
public:
    SectionReader(const std::vector<TextLine> &lines, const std::string &file, double mjd)
        : lines_(lines), file_(file)
    {
        out_.mjd = mjd;
    }
    ScenarioContent Read();

private:
    // Collects the lines up to the closing keyword; throws if there is none.
    std::vector<const TextLine *> BodyUntil(const std::string &end_kw, int begin_line);
    void ReadDesc(int no);
    void ReadEnvironment(int no);
    void ReadFocus(int no);
    void ReadShips(int no);
    void ReadUnknown(std::string_view begin_kw, int no);

    const std::vector<TextLine> &lines_;
    const std::string &file_;
    size_t i_ = 0;
    ScenarioContent out_;
};

ScenarioContent SectionReader::Read()
{
    for (; i_ < lines_.size(); ++i_) {
        const std::string_view t = TrimView(lines_[i_].text);
        const int no = lines_[i_].no;
        if (t.empty()) continue;
        if (t == "BEGIN_DESC") {
            ReadDesc(no);
        } else if (t == "BEGIN_ENVIRONMENT") {
            ReadEnvironment(no);
        } else if (t == "BEGIN_FOCUS") {
            ReadFocus(no);
        } else if (t == "BEGIN_SHIPS") {
            ReadShips(no);
        } else if (t.substr(0, 6) == "BEGIN_") {
            ReadUnknown(t, no);
        } else {
            throw Error(At(file_, no) +
                        "not a scenario: a line outside the sections must start one (BEGIN_...), got " +
                        Quoted(t));
        }
    }
    return std::move(out_);
}

std::vector<const TextLine *> SectionReader::BodyUntil(const std::string &end_kw, int begin_line)
{
    std::vector<const TextLine *> body;
    for (++i_; i_ < lines_.size(); ++i_) {
        if (TrimView(lines_[i_].text) == end_kw) return body;
        body.push_back(&lines_[i_]);
    }
    throw Error(At(file_, begin_line) + "section has no " + end_kw + ", got \"" +
                std::string(TrimView(lines_[begin_line - 1].text)) + "\"");
}

void SectionReader::ReadDesc(int no)
{
    SceneSection s{SceneSection::Desc, {}};
    for (const TextLine *l : BodyUntil("END_DESC", no))
        s.lines.emplace_back(l->text);
    out_.sections.push_back(std::move(s));
}

void SectionReader::ReadEnvironment(int no)
{
    SceneSection s{SceneSection::Environment, {}};
    for (const TextLine *l : BodyUntil("END_ENVIRONMENT", no)) {
        std::istringstream in{std::string(TrimView(l->text))};
        std::string k1, k2, extra;
        in >> k1;
        if (k1 == "System") {
            in >> k2;
            if (k2 != "Sol" || (in >> extra))
                throw Error(At(file_, l->no) + "only the system Sol is known, got \"" +
                            std::string(TrimView(l->text)) + "\"");
        } else if (k1 == "Date") {
            in >> k2;
            double v = 0;
            if (k2 != "MJD" || !(in >> v) || (in >> extra) || !std::isfinite(v))
                throw Error(At(file_, l->no) + "Date needs \"MJD <number>\", got \"" +
                            std::string(TrimView(l->text)) + "\"");
            // Far outside it the planets' ephemerides give no finite positions.
            if (std::fabs(v) > kMaxAbsMjd)
                throw Error(At(file_, l->no) +
                            "Date MJD must lie in -1000000 to 1000000 (880 BC to AD 4596), where the "
                            "planets' ephemerides are evaluated, got \"" +
                            std::string(TrimView(l->text)) + "\"");
            out_.mjd = v;
        } else if (!k1.empty()) {
            s.lines.emplace_back(l->text);
        }
    }
    out_.sections.push_back(std::move(s));
}

void SectionReader::ReadFocus(int no)
{
    for (const TextLine *l : BodyUntil("END_FOCUS", no)) {
        const std::string_view lt = TrimView(l->text);
        if (lt.empty()) continue;
        if (lt.substr(0, 5) != "Ship " || TrimView(lt.substr(5)).empty())
            throw Error(At(file_, l->no) + "focus needs \"Ship <name>\", got \"" + std::string(lt) + "\"");
        out_.focus_name = std::string(TrimView(lt.substr(5)));
        out_.focus_line = l->no;
    }
    out_.sections.push_back({SceneSection::Focus, {}});
}

void SectionReader::ReadShips(int no)
{
    const std::vector<const TextLine *> body = BodyUntil("END_SHIPS", no);
    for (size_t k = 0; k < body.size(); ++k) {
        const std::string_view head = TrimView(body[k]->text);
        if (head.empty()) continue;
        const size_t colon = head.find(':');
        if (colon == std::string_view::npos || colon == 0 || TrimView(head.substr(colon + 1)).empty())
            throw Error(At(file_, body[k]->no) + "vessel line needs \"<name>:<class>\", got \"" +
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
            throw Error(At(file_, ship.line_no) + "vessel block has no END, got \"" + std::string(head) +
                        "\"");
        out_.ships.push_back(std::move(ship));
    }
    // A second BEGIN_SHIPS adds its vessels to the one list written back: writing
    // every vessel once per section would make the saved file unreadable.
    if (std::none_of(out_.sections.begin(), out_.sections.end(),
                     [](const SceneSection &sec) { return sec.kind == SceneSection::Ships; }))
        out_.sections.push_back({SceneSection::Ships, {}});
}

// A section this host does not know: kept as it stands and written back.
void SectionReader::ReadUnknown(std::string_view begin_kw, int no)
{
    SceneSection s{SceneSection::Raw, {std::string(lines_[i_].text)}};
    const std::string end_kw = "END_" + std::string(begin_kw.substr(6));
    for (const TextLine *l : BodyUntil(end_kw, no))
        s.lines.emplace_back(l->text);
    s.lines.emplace_back(lines_[i_].text);
    out_.sections.push_back(std::move(s));
}

// Every vessel name of the scenario is new, to it and to the world, and the focus names a
// vessel that will be there.
void CheckNames(const detail::World &w, const ScenarioContent &scn, const std::string &file)
{
    std::unordered_set<std::string_view> names;
    names.reserve(scn.ships.size());
    for (const ShipBlock &s : scn.ships)
        if (!names.insert(s.name).second || w.FindVessel(s.name) != nullptr)
            throw Error(At(file, s.line_no) + "duplicate vessel name, got \"" + s.name + "\"");
    if (!scn.focus_name.empty() && !names.contains(scn.focus_name) && w.FindVessel(scn.focus_name) == nullptr)
        throw Error(At(file, scn.focus_line) + "focus names no vessel of the scenario, got \"" +
                    scn.focus_name + "\"");
}

// Creates the scenario's vessels in their order. When one fails, every vessel this load
// made (a module's own creations included) is handed back to its module and removed, so
// the world has the vessels it had before, and the error goes on to the caller.
void CreateVessels(detail::World &w, std::vector<ShipBlock> &ships, const std::string &file)
{
    using LoadCache = detail::World::LoadCache;
    const size_t first_new = w.vessels.size();
    w.vessels.reserve(first_new + ships.size());
    w.vessels_by_name.reserve(first_new + ships.size());
    w.vessel_handles.reserve(first_new + ships.size());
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
    } cache_guard(w.load_cache);
    try {
        for (ShipBlock &s : ships) {
            ReadBlock block;
            block.file = file;
            block.lines = std::move(s.lines);
            try {
                w.Create(s.name, s.class_name, nullptr, &block);
            } catch (const Error &e) {
                const std::string msg = e.what();
                // Messages from the host lines already carry file and line.
                if (msg.rfind(file + ":", 0) == 0) throw;
                throw Error(At(file, s.line_no) + msg);
            }
        }
    } catch (...) {
        while (w.vessels.size() > first_new) {
            VesselRec &v = *w.vessels.back();
            w.DropVisual(v);
            if (w.focus == &v) w.focus = nullptr;
            if (v.iface != nullptr && v.module->exit != nullptr) v.module->exit(v.iface);
            w.RemoveVessel(&v);
        }
        throw;
    }
}

} // namespace

// Nothing in the world changes before the whole text has been read and its names checked.
void detail::World::LoadText(std::string_view text, std::string_view label)
{
    const std::string file(label);
    const std::vector<TextLine> lines = SplitLines(WithoutByteOrderMark(text, file), file);
    ScenarioContent scn = SectionReader(lines, file, Mjd()).Read();
    CheckNames(*this, scn, file);

    // The clock starts at the scenario's date (and stays there should a vessel then fail).
    t_s = 0;
    mjd0 = scn.mjd;
    UpdateBodies();
    CreateVessels(*this, scn.ships, file);
    if (!scn.focus_name.empty()) focus = FindVessel(scn.focus_name);
    if (focus == nullptr && !vessels.empty()) focus = vessels.front().get();
    sections = std::move(scn.sections);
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
