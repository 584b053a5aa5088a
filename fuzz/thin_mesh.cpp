// vantor_fuzz_thin_mesh IN.msh OUT.msh
//
// Copies a mesh keeping every group, label, material and texture index but only the first
// triangle of each group. The modules address meshes by group and material index only, so
// a fuzz input behaves the same on the thin copy while loading it costs almost nothing.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>

#include "sim/mesh.h"

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: vantor_fuzz_thin_mesh IN.msh OUT.msh\n");
        return 2;
    }
    try {
        vantor::sim::Mesh mesh = vantor::sim::LoadMeshFile(argv[1]);
        for (vantor::sim::MeshGroup &g : mesh.groups) {
            if (g.triangles.empty()) continue;
            const std::array<int, 3> first = g.triangles.front();
            std::vector<vantor::sim::MeshVertex> kept;
            for (int i : first)
                kept.push_back(g.vertices.at(static_cast<size_t>(i)));
            g.vertices = kept;
            g.triangles = {{0, 1, 2}};
        }
        std::filesystem::create_directories(std::filesystem::path(argv[2]).parent_path());
        std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
        out << vantor::sim::WriteMesh(mesh);
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 2;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
