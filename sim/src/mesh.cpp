// The MSHX1 text mesh format: reader and writer.
//
// The reader works on the non-blank lines of the text, so every count a header claims
// can be checked against what is left before anything is allocated for it.
#include "sim/mesh.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "sim/simulation.h"

namespace vantor::sim {
namespace {

// Lines a MATERIAL block takes after its header.
constexpr std::size_t kMaterialBlockLines = 4;
// Anything beyond this is not a mesh a person made, whatever the file length.
constexpr long kMaxCount = 10'000'000;

// Line feed is left out because the reader cuts the text at it first. Carriage return counts as
// blank, so a file with CRLF line ends reads like one with plain line feeds.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

// Gives a view into the same characters, not a copy, so the result lasts only as long as the text
// behind s. Text made of blanks alone comes back empty.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// The text is a view into the buffer handed to the parser, so that buffer must outlive every Line
// taken from it.
struct Line {
    std::string_view text; // trimmed, never empty
    int number;            // 1-based line number in the file
};

// A cursor over the lines that hold something. The constructor cuts up the whole text at once and
// lines_ stays unchanged afterwards, so references from Peek and Next remain valid while parsing
// moves on.
class Reader {
public:
    Reader(std::string_view text, std::string_view label) : label_(label)
    {
        int number = 0;
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            ++number;
            std::string_view t = Trim(text.substr(pos, end - pos));
            // A blank line is dropped but still counted, so messages give the line number an
            // editor shows: "MSHX1", a blank line and "GROUPS 0" are stored with the numbers 1 and
            // 3.
            if (!t.empty()) lines_.push_back({t, number});
            // For a last line without a line feed, end is text.size(), so pos lands one past it
            // and the loop stops.
            pos = end + 1;
        }
        last_number_ = number > 0 ? number : 1;
    }

    bool AtEnd() const { return next_ == lines_.size(); }
    std::size_t Remaining() const { return lines_.size() - next_; }
    // Has no end check of its own: call it only after AtEnd() has returned false.
    const Line &Peek() const { return lines_[next_]; }

    // The argument only words the message for a text that ends too early. Whether the line really
    // is what was expected is for the caller to check.
    const Line &Next(std::string_view expected)
    {
        if (AtEnd()) Fail(last_number_, "unexpected end of mesh, expected " + std::string(expected), "");
        return lines_[next_++];
    }

    // Always throws, and the parser relies on that: after a failed check it goes straight on to
    // use the value as valid. The message reads like a compiler's, label:line: what, got "value".
    [[noreturn]] void Fail(int line, const std::string &what, std::string_view value) const
    {
        std::ostringstream msg;
        msg << label_ << ":" << line << ": " << what << ", got \"" << value << "\"";
        throw Error(msg.str());
    }

private:
    std::string label_;
    std::vector<Line> lines_;
    std::size_t next_ = 0;
    int last_number_ = 0;
};

// Splits a line into blank-separated fields.
std::vector<std::string_view> Fields(std::string_view s)
{
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSpace(s[i]))
            ++i;
        std::size_t start = i;
        while (i < s.size() && !IsSpace(s[i]))
            ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Keyword of a line and the rest after it.
std::pair<std::string_view, std::string_view> SplitKeyword(std::string_view s)
{
    // The line is already trimmed, so it starts with its keyword. Blanks inside the rest are kept,
    // which lets names hold several words: "LABEL main hull" gives "LABEL" and "main hull".
    std::size_t i = 0;
    while (i < s.size() && !IsSpace(s[i]))
        ++i;
    return {s.substr(0, i), Trim(s.substr(i))};
}

bool ParseLong(std::string_view s, long &out)
{
    // from_chars takes a minus sign but no plus sign, so a leading plus is removed first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The number must fill the whole field: "12x" stops before the end and fails, and so does a
    // value too large for a long.
    return ec == std::errc() && p == s.data() + s.size();
}

template <typename T> bool ParseReal(std::string_view s, T &out)
{
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars also accepts "inf" and "nan", which the last test turns away. With T = float, a
    // number outside float's range fails here too, even if a double could hold it.
    return ec == std::errc() && p == s.data() + s.size() && std::isfinite(out);
}

// Reads top down in the one order the format allows: magic line, groups, materials, textures.
// Groups name materials and textures by index before those tables have been read, so the upper
// bounds of these indices are checked at the very end.
class MeshParser {
public:
    MeshParser(std::string_view text, std::string_view label) : in_(text, label) {}

    // Works once per parser: it uses up the reader and moves the mesh out.
    Mesh Parse()
    {
        const Line &magic = in_.Next("MSHX1");
        if (magic.text != "MSHX1")
            in_.Fail(magic.number, "not an MSHX1 mesh: the first line must be MSHX1", magic.text);

        // Each group takes at least its GEOM line.
        long ngroups = Count(in_.Next("GROUPS"), "GROUPS", in_.Remaining());
        mesh_.groups.reserve(static_cast<std::size_t>(ngroups));
        for (long g = 0; g < ngroups; ++g)
            ParseGroup();

        // Both tables may be missing. Each method leaves a line with another keyword unread, so a
        // file can go from its groups straight to TEXTURES, while MATERIALS after TEXTURES ends up
        // as an unexpected line below.
        if (!in_.AtEnd()) ParseMaterials();
        if (!in_.AtEnd()) ParseTextures();
        if (!in_.AtEnd()) in_.Fail(in_.Peek().number, "unexpected line after the mesh", in_.Peek().text);

        // An index may equal the table's size, not just stay below it: with two materials 0, 1 and
        // 2 pass and 3 fails. Without a MATERIALS table only 0 passes.
        for (std::size_t g = 0; g < mesh_.groups.size(); ++g) {
            const MeshGroup &grp = mesh_.groups[g];
            if (grp.material > static_cast<int>(mesh_.materials.size()))
                in_.Fail(material_lines_[g],
                         "group material index beyond the " + std::to_string(mesh_.materials.size()) +
                             " materials",
                         std::to_string(grp.material));
            if (grp.texture > static_cast<int>(mesh_.textures.size()))
                in_.Fail(texture_lines_[g],
                         "group texture index beyond the " + std::to_string(mesh_.textures.size()) +
                             " textures",
                         std::to_string(grp.texture));
        }
        // mesh_ is a member, so without the move the return would copy all of the geometry.
        return std::move(mesh_);
    }

private:
    // "KEY n" with 0 <= n <= limit.
    long Count(const Line &line, std::string_view key, std::size_t limit)
    {
        auto f = Fields(line.text);
        if (f.size() != 2 || f[0] != key)
            in_.Fail(line.number, std::string(key) + " line expected (\"" + std::string(key) + " n\")",
                     line.text);
        long n = 0;
        if (!ParseLong(f[1], n) || n < 0)
            in_.Fail(line.number, std::string(key) + " count must be a whole number >= 0", f[1]);
        // n is known not to be negative here, so the cast keeps its value. Callers reserve memory
        // for n entries right after this, and the limit ties that to lines that are really there.
        if (n > kMaxCount || static_cast<unsigned long>(n) > limit)
            in_.Fail(line.number, std::string(key) + " count exceeds what the rest of the file holds", f[1]);
        return n;
    }

    // Takes the whole rest of the line as the number, so "MATERIAL 2 x" fails. The cap also makes
    // the cast to int lossless; the bound by table size is checked in Parse.
    int Index(const Line &line, std::string_view key, std::string_view value)
    {
        long n = 0;
        if (!ParseLong(value, n) || n < 0 || n > kMaxCount)
            in_.Fail(line.number, std::string(key) + " index must be a whole number >= 0", value);
        return static_cast<int>(n);
    }

    // LABEL, MATERIAL and TEXTURE may come in any order or be left out, and a repeated one
    // replaces the earlier. GEOM must come last, since it closes the group.
    void ParseGroup()
    {
        MeshGroup grp;
        int material_line = 0, texture_line = 0;
        for (;;) {
            const Line &line = in_.Next("GEOM");
            auto [key, rest] = SplitKeyword(line.text);
            if (key == "LABEL") {
                grp.label = std::string(rest);
            } else if (key == "MATERIAL") {
                grp.material = Index(line, key, rest);
                material_line = line.number;
            } else if (key == "TEXTURE") {
                grp.texture = Index(line, key, rest);
                texture_line = line.number;
            } else if (key == "GEOM") {
                ParseGeometry(line, grp);
                break;
            } else {
                in_.Fail(line.number, "unknown group line (LABEL, MATERIAL, TEXTURE or GEOM expected)",
                         line.text);
            }
        }
        mesh_.groups.push_back(std::move(grp));
        // One entry per group, in step with mesh_.groups, so that Parse can report a bad index at
        // the line that set it.
        material_lines_.push_back(material_line);
        texture_lines_.push_back(texture_line);
    }

    void ParseGeometry(const Line &geom, MeshGroup &grp)
    {
        auto f = Fields(geom.text);
        long nv = 0, nt = 0;
        // Fields after the two counts are accepted and ignored.
        if (f.size() < 3 || !ParseLong(f[1], nv) || !ParseLong(f[2], nt) || nv < 0 || nt < 0)
            in_.Fail(geom.number, "GEOM needs a vertex and a triangle count >= 0", geom.text);
        // Each count is capped before the two are added, so the sum stays at or below 20,000,000
        // and cannot overflow. Every vertex and triangle takes one line, hence the comparison with
        // the lines left.
        if (nv > kMaxCount || nt > kMaxCount || static_cast<unsigned long>(nv + nt) > in_.Remaining())
            in_.Fail(geom.number, "GEOM counts exceed what the rest of the file holds", geom.text);

        grp.vertices.reserve(static_cast<std::size_t>(nv));
        for (long i = 0; i < nv; ++i) {
            const Line &line = in_.Next("a vertex line");
            auto v = Fields(line.text);
            if (v.size() != 3 && v.size() != 6 && v.size() != 8)
                in_.Fail(line.number, "vertex line needs 3, 6 or 8 numbers (x y z [nx ny nz [u v]])",
                         line.text);
            // Zeros stand in for what a short line leaves out: "1 2 3" gives a vertex with a zero
            // normal and zero u and v. The size check above keeps k within the eight places.
            double n[8] = {0, 0, 0, 0, 0, 0, 0, 0};
            for (std::size_t k = 0; k < v.size(); ++k)
                if (!ParseReal(v[k], n[k]))
                    in_.Fail(line.number, "vertex value is not a finite number", v[k]);
            grp.vertices.push_back({n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7]});
        }

        grp.triangles.reserve(static_cast<std::size_t>(nt));
        for (long i = 0; i < nt; ++i) {
            const Line &line = in_.Next("a triangle line");
            auto t = Fields(line.text);
            if (t.size() != 3) in_.Fail(line.number, "triangle line needs three vertex indices", line.text);
            std::array<int, 3> tri{};
            for (std::size_t k = 0; k < 3; ++k) {
                long idx = 0;
                // Indices count from 0 within this group's own vertices, so with nv = 4 the valid
                // ones are 0 to 3. A group without vertices can have no triangles.
                if (!ParseLong(t[k], idx) || idx < 0 || idx >= nv)
                    in_.Fail(line.number, "triangle vertex index outside 0.." + std::to_string(nv - 1), t[k]);
                tri[k] = static_cast<int>(idx);
            }
            grp.triangles.push_back(tri);
        }
    }

    void ParseMaterials()
    {
        const Line &head = in_.Peek();
        if (SplitKeyword(head.text).first != "MATERIALS") return;
        // The header is taken before Remaining() is asked, so it does not count towards its own
        // limit. With 13 lines left, 13 / 6 allows two materials.
        in_.Next("MATERIALS");
        // Each material takes its name line, its block header and its four colour lines.
        long n = Count(head, "MATERIALS", in_.Remaining() / (2 + kMaterialBlockLines));
        mesh_.material_names.reserve(static_cast<std::size_t>(n));
        // The whole line is the name, blanks included. All names come first, and the blocks follow
        // in the same order.
        for (long i = 0; i < n; ++i)
            mesh_.material_names.emplace_back(in_.Next("a material name").text);
        mesh_.materials.reserve(static_cast<std::size_t>(n));
        for (long i = 0; i < n; ++i) {
            const Line &line = in_.Next("a MATERIAL block");
            auto [key, name] = SplitKeyword(line.text);
            if (key != "MATERIAL") in_.Fail(line.number, "MATERIAL block expected", line.text);
            const std::string &listed = mesh_.material_names[static_cast<std::size_t>(i)];
            if (name != listed)
                in_.Fail(line.number, "MATERIAL block name differs from the listed \"" + listed + "\"", name);
            MATERIAL m{};
            ReadColour(m.diffuse, nullptr);
            ReadColour(m.ambient, nullptr);
            ReadColour(m.specular, &m.power);
            ReadColour(m.emissive, nullptr);
            mesh_.materials.push_back(m);
        }
    }

    void ReadColour(COLOUR4 &c, float *power)
    {
        const Line &line = in_.Next("a colour line (r g b a)");
        auto f = Fields(line.text);
        // Only the specular line is read with a power pointer, so only there a fifth number is
        // allowed. If it is missing, v[4] is still 0 and the power becomes 0.
        if (f.size() != 4 && !(power && f.size() == 5))
            in_.Fail(line.number, power ? "specular line needs r g b a [power]" : "colour line needs r g b a",
                     line.text);
        float v[5] = {0, 0, 0, 0, 0};
        for (std::size_t k = 0; k < f.size(); ++k)
            if (!ParseReal(f[k], v[k])) in_.Fail(line.number, "colour value is not a finite number", f[k]);
        c = {v[0], v[1], v[2], v[3]};
        if (power) *power = v[4];
    }

    void ParseTextures()
    {
        const Line &head = in_.Peek();
        if (SplitKeyword(head.text).first != "TEXTURES") return;
        in_.Next("TEXTURES");
        long n = Count(head, "TEXTURES", in_.Remaining());
        mesh_.textures.reserve(static_cast<std::size_t>(n));
        for (long i = 0; i < n; ++i)
            mesh_.textures.emplace_back(in_.Next("a texture name").text);
    }

    Reader in_;
    Mesh mesh_;
    // Line numbers of each group's MATERIAL and TEXTURE lines, 0 where the group has none.
    std::vector<int> material_lines_, texture_lines_;
};

// Shortest text that reads back to the same value.
template <typename T> void PutReal(std::string &out, T v)
{
    char buf[64];
    // The shortest form of a double takes at most 24 characters, so the buffer cannot run out and
    // the error code can be ignored. to_chars also ignores the locale, so the decimal sign is a
    // point everywhere.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
    (void)ec;
    out.append(buf, p);
}

// Counterpart of ReadColour: a fifth number is written just when power is given, which WriteMesh
// does for the specular line.
void PutColour(std::string &out, const COLOUR4 &c, const float *power)
{
    PutReal(out, c.r);
    out += ' ';
    PutReal(out, c.g);
    out += ' ';
    PutReal(out, c.b);
    out += ' ';
    PutReal(out, c.a);
    if (power) {
        out += ' ';
        PutReal(out, *power);
    }
    out += '\n';
}

// A name stands on a line of its own: line breaks in it would change the structure, and
// an empty one would be read as a blank line.
std::string OneLine(std::string_view s, std::string_view fallback)
{
    // A line break inside a name becomes a blank: "left\nwing" is written as "left wing".
    std::string out(Trim(s));
    for (char &c : out)
        if (c == '\n' || c == '\r') c = ' ';
    return out.empty() ? std::string(fallback) : out;
}

// The listed name and the one in the MATERIAL block both come from here, because the parser
// rejects a file where they differ. material_names may be shorter than materials; the third
// material without a name becomes "material2".
std::string MaterialName(const Mesh &mesh, std::size_t i)
{
    std::string fallback = "material" + std::to_string(i);
    return OneLine(i < mesh.material_names.size() ? std::string_view(mesh.material_names[i]) : "", fallback);
}

} // namespace

Mesh ParseMesh(std::string_view text, std::string_view file_label)
{
    return MeshParser(text, file_label).Parse();
}

Mesh LoadMeshFile(const std::filesystem::path &file)
{
    // Binary mode passes the bytes on unchanged; the carriage returns of CRLF files are trimmed
    // off by the reader.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw Error(file.string() + ": cannot open the mesh file");
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw Error(file.string() + ": cannot read the mesh file");
    // The temporary from text.str() lives until this full expression ends, so the reader's views
    // into it hold for the whole parse.
    return ParseMesh(text.str(), file.string());
}

// Writes the sections in the order MeshParser reads them. A change to the layout here needs the
// matching change there.
std::string WriteMesh(const Mesh &mesh)
{
    std::string out = "MSHX1\nGROUPS " + std::to_string(mesh.groups.size()) + "\n";
    for (const MeshGroup &g : mesh.groups) {
        std::string label = OneLine(g.label, "");
        // LABEL is optional to the reader, so a group without a label simply gets no such line.
        if (!label.empty()) out += "LABEL " + label + "\n";
        out += "MATERIAL " + std::to_string(g.material) + "\n";
        out += "TEXTURE " + std::to_string(g.texture) + "\n";
        out += "GEOM " + std::to_string(g.vertices.size()) + " " + std::to_string(g.triangles.size()) + "\n";
        for (const MeshVertex &v : g.vertices) {
            // All eight numbers are written, even for a vertex that was read with three; its
            // normal, u and v then appear as zeros.
            const double n[8] = {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v};
            for (int k = 0; k < 8; ++k) {
                if (k) out += ' ';
                PutReal(out, n[k]);
            }
            out += '\n';
        }
        for (const auto &t : g.triangles)
            out += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
    }
    // Written even when the count is 0; the reader accepts "MATERIALS 0" and reads no names or
    // blocks after it.
    out += "MATERIALS " + std::to_string(mesh.materials.size()) + "\n";
    for (std::size_t i = 0; i < mesh.materials.size(); ++i)
        out += MaterialName(mesh, i) + "\n";
    // A second pass, because the parser takes the complete list of names before the first block.
    for (std::size_t i = 0; i < mesh.materials.size(); ++i) {
        const MATERIAL &m = mesh.materials[i];
        out += "MATERIAL " + MaterialName(mesh, i) + "\n";
        PutColour(out, m.diffuse, nullptr);
        PutColour(out, m.ambient, nullptr);
        PutColour(out, m.specular, &m.power);
        PutColour(out, m.emissive, nullptr);
    }
    out += "TEXTURES " + std::to_string(mesh.textures.size()) + "\n";
    // The fallback keeps a line for a texture with an empty name. Without it the reader would skip
    // the blank line, and the count and the later indices would no longer fit.
    for (std::size_t i = 0; i < mesh.textures.size(); ++i)
        out += OneLine(mesh.textures[i], "texture" + std::to_string(i)) + "\n";
    return out;
}

} // namespace vantor::sim
