/*
 * Tests the text form of a mesh in both directions. One test writes a Mesh with WriteMesh, parses
 * it back and compares the two through ExpectSameMesh. Others give ParseMesh hand-written text,
 * first in the looser spellings it accepts, then with an error in each case. Failures must arrive
 * as Error, with a message that names the file and, for parsed text, the line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "sim/mesh.h"
#include "sim/simulation.h"
#include "tests/common/vantor_test_util.h"

namespace vantor::sim {
namespace {

using vantor_test::SameColour;

// Numbers are compared with == and no tolerance, so a writer that drops digits fails, but 0.0 and
// -0.0 count as equal. The ASSERT checks on sizes guard the indexing of both meshes; they return
// from this helper only, not from the test that calls it.
void ExpectSameMesh(const Mesh &a, const Mesh &b)
{
    ASSERT_EQ(a.groups.size(), b.groups.size());
    for (std::size_t g = 0; g < a.groups.size(); ++g) {
        const MeshGroup &x = a.groups[g], &y = b.groups[g];
        EXPECT_EQ(x.label, y.label);
        EXPECT_EQ(x.material, y.material);
        EXPECT_EQ(x.texture, y.texture);
        ASSERT_EQ(x.vertices.size(), y.vertices.size());
        for (std::size_t i = 0; i < x.vertices.size(); ++i) {
            const MeshVertex &p = x.vertices[i], &q = y.vertices[i];
            EXPECT_TRUE(p.x == q.x && p.y == q.y && p.z == q.z && p.nx == q.nx && p.ny == q.ny &&
                        p.nz == q.nz && p.u == q.u && p.v == q.v)
                << "group " << g << " vertex " << i;
        }
        EXPECT_EQ(x.triangles, y.triangles);
    }
    EXPECT_EQ(a.material_names, b.material_names);
    ASSERT_EQ(a.materials.size(), b.materials.size());
    for (std::size_t m = 0; m < a.materials.size(); ++m) {
        const MATERIAL &p = a.materials[m], &q = b.materials[m];
        EXPECT_TRUE(SameColour(p.diffuse, q.diffuse) && SameColour(p.ambient, q.ambient) &&
                    SameColour(p.specular, q.specular) && SameColour(p.emissive, q.emissive) &&
                    p.power == q.power)
            << "material " << m;
    }
    EXPECT_EQ(a.textures, b.textures);
}

TEST(MeshFormat, WriteThenParseGivesTheSameMeshAndText)
{
    Mesh m;
    MeshGroup g1;
    g1.label = "wing arm";
    // Material and texture numbers count from 1, so 2 is "heat shield" and 0 stands for none.
    g1.material = 2;
    g1.texture = 1;
    // Values that are hard to carry through text: 1.0 / 3.0 can need 17 significant digits to come
    // back as the same double, and the exponents run from -300 to 300.
    g1.vertices = {{0.1, -2.5e-7, 1.0 / 3.0, 0, 1, 0, 0.25, 0.75},
                   {0.746, 0, 0.436, -0.0, 0, 1, 1, 0},
                   {1e300, -1e-300, 123456789.125, 0.6, 0.8, 0, 0.5, 0.5}};
    g1.triangles = {{0, 1, 2}, {2, 1, 0}};
    MeshGroup g2; // no label, no material, no triangles
    g2.vertices = {{1, 2, 3, 0, 0, 0, 0, 0}};
    m.groups = {g1, g2};
    m.material_names = {"bus", "heat shield"};
    MATERIAL a{{0.1f, 0.2f, 0.3f, 1}, {0.05f, 0.1f, 0.15f, 1}, {0.7f, 0.7f, 0.7f, 0.5f}, {0, 0, 0, 1}, 12.5f};
    MATERIAL b{{1.0f / 3.0f, 0.9f, 0.93f, 1}, {0.4f, 0.4f, 0.4f, 1}, {0, 0, 0, 1}, {0.5f, 0.05f, 0, 1}, 0};
    m.materials = {a, b};
    m.textures = {"exhaust_atrcs.dds"};

    const std::string text = WriteMesh(m);
    const Mesh back = ParseMesh(text, "round.msh");
    ExpectSameMesh(m, back);
    // Writing the parsed mesh again must give the same characters. This can also show a difference
    // that == passes over, such as the sign of a zero.
    EXPECT_EQ(WriteMesh(back), text);
}

TEST(MeshFormat, ReadsShortFormsBlankLinesTrailingBlanksAndCrlf)
{
    // The three vertex lines carry 3, 6 and 8 numbers: position, then normal, then texture
    // coordinates. Line ends mix CRLF and LF, and a comment follows the semicolon on the GEOM
    // line.
    const std::string text =
        "MSHX1\r\n\r\nGROUPS 1   \r\nLABEL  box top \r\nMATERIAL 1\nGEOM 3 1 ; a comment\n"
        "0 0 0\n1 0 0 0 0 1\n   0 1 0 0 0 1 0.5 1\n\n0 1 2\n"
        "MATERIALS 1\nshield\nMATERIAL shield\n1 1 1 1\n0.5 0.5 0.5 1\n0 0 0 1\n0 0 0 1 \n";
    const Mesh m = ParseMesh(text, "short.msh");
    ASSERT_EQ(m.groups.size(), 1u);
    // Blanks around the label go, the one inside it stays.
    EXPECT_EQ(m.groups[0].label, "box top");
    EXPECT_EQ(m.groups[0].material, 1);
    EXPECT_EQ(m.groups[0].texture, 0);
    ASSERT_EQ(m.groups[0].vertices.size(), 3u);
    EXPECT_EQ(m.groups[0].vertices[0].nz, 0.0); // missing normal reads as zero
    EXPECT_EQ(m.groups[0].vertices[1].nz, 1.0);
    EXPECT_EQ(m.groups[0].vertices[2].u, 0.5);
    ASSERT_EQ(m.materials.size(), 1u);
    EXPECT_EQ(m.materials[0].power, 0.0f); // specular without power
    EXPECT_EQ(m.materials[0].ambient.r, 0.5f);
    EXPECT_TRUE(m.textures.empty());
}

TEST(MeshFormat, BadInputNamesFileLineAndValue)
{
    const std::string head = "MSHX1\nGROUPS 1\nMATERIAL 1\nGEOM 3 1\n";
    const std::string verts = "0 0 0\n1 0 0\n0 1 0\n";
    const std::string mats = "MATERIALS 1\nm\nMATERIAL m\n1 1 1 1\n1 1 1 1\n0 0 0 1\n0 0 0 1\n";
    struct Case {
        std::string text;
        std::string expected; // substring of the message
    };
    const Case cases[] = {
        {"MSHX2\n", "bad.msh:1: not an MSHX1 mesh: the first line must be MSHX1, got \"MSHX2\""},
        {"", "bad.msh:1: unexpected end of mesh, expected MSHX1"},
        {"MSHX1\nGROUPS 999999999999\n",
         "bad.msh:2: GROUPS count exceeds what the rest of the file holds, got \"999999999999\""},
        {"MSHX1\nGROUPS -1\n", "bad.msh:2: GROUPS count must be a whole number >= 0, got \"-1\""},
        {"MSHX1\nGROUPS 1\nGEOM 100000 100000\n0 0 0\n",
         "bad.msh:3: GEOM counts exceed what the rest of the file holds"},
        {head + "0 0 0\n1 0 0\n",
         "bad.msh:4: GEOM counts exceed what the rest of the file holds, got \"GEOM 3 1\""},
        {"MSHX1\nGROUPS 1\nLABEL arm\n", "bad.msh:3: unexpected end of mesh, expected GEOM"},
        {head + "0 0 0\n1 0 nan\n0 1 0\n0 1 2\n",
         "bad.msh:6: vertex value is not a finite number, got \"nan\""},
        {head + "0 0 0\n1e999 0 0\n0 1 0\n0 1 2\n",
         "bad.msh:6: vertex value is not a finite number, got \"1e999\""},
        {head + "0 0 0\n1 0 0x\n0 1 0\n0 1 2\n",
         "bad.msh:6: vertex value is not a finite number, got \"0x\""},
        {head + "0 0 0\n1 0\n0 1 0\n0 1 2\n", "bad.msh:6: vertex line needs 3, 6 or 8 numbers"},
        {head + verts + "0 1 3\n", "bad.msh:8: triangle vertex index outside 0..2, got \"3\""},
        {head + verts + "0 1 2\n", "bad.msh:3: group material index beyond the 0 materials, got \"1\""},
        {head + verts + "0 1 2\nMATERIALS 1\nm\nMATERIAL n\n1 1 1 1\n1 1 1 1\n0 0 0 1\n0 0 0 1\n",
         "bad.msh:11: MATERIAL block name differs from the listed \"m\", got \"n\""},
        {head + verts + "0 1 2\nMATERIALS 1\nm\nMATERIAL m\n1 1 1 1\n1 1 1\n0 0 0 1\n0 0 0 1\n",
         "bad.msh:13: colour line needs r g b a, got \"1 1 1\""},
        {head + verts + "0 1 2\n" + mats + "TEXTURES 2\na\n", "bad.msh:16: TEXTURES count exceeds"},
        {head + verts + "0 1 2\n" + mats + "TEXTURES 0\nextra\n",
         "bad.msh:17: unexpected line after the mesh, got \"extra\""},
        {"MSHX1\nGROUPS 1\nFLAG 3\nGEOM 0 0\n", "bad.msh:3: unknown group line"},
    };
    for (const Case &c : cases) {
        try {
            ParseMesh(c.text, "bad.msh");
            // Not fatal, so the remaining cases still run.
            ADD_FAILURE() << "no error for:\n" << c.text;
        } catch (const Error &e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos)
                << "message: " << e.what() << "\nexpected: " << c.expected;
        }
    }
}

TEST(MeshFormat, MissingFileIsNamed)
{
    const std::filesystem::path file = "/nonexistent/Meshes/none.msh";
    try {
        LoadMeshFile(file);
        FAIL() << "no error";
    } catch (const Error &e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/Meshes/none.msh"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace vantor::sim
