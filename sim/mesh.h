// In-memory meshes and the text mesh format (MSHX1) the installation's Meshes/ use.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "OrbiterAPI.h"
#include "sim/shared_vector.h"

namespace vantor::sim {

struct MeshVertex {
    double x, y, z;    // [m] vessel frame at rest
    double nx, ny, nz; // [-] normal
    double u, v;       // [-] texture coordinates
};

struct MeshGroup {
    std::string label; // optional LABEL
    int material = 0;  // 1-based index into materials, 0 none
    int texture = 0;   // 1-based index into textures, 0 none
    std::vector<MeshVertex> vertices;
    std::vector<std::array<int, 3>> triangles; // 0-based vertex indices
};

// Copies share their parts until a part is changed (see SharedVector).
struct Mesh {
    SharedVector<MeshGroup> groups;
    SharedVector<std::string> material_names;
    SharedVector<MATERIAL> materials;
    SharedVector<std::string> textures;
    std::string source; // name it was loaded by (under Meshes/, no .msh), empty if made in memory
};

// Parses MSHX1 text; throws vantor::sim::Error naming `file_label`, the line and the value.
Mesh ParseMesh(std::string_view text, std::string_view file_label);
Mesh LoadMeshFile(const std::filesystem::path &file);
std::string WriteMesh(const Mesh &mesh);

} // namespace vantor::sim
