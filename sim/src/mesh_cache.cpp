// Meshes by name under Meshes/: each file parsed once for the process, and every load a
// copy of its own that shares the parsed parts.
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "sim/src/internal.h"

namespace vantor::sim {

namespace {

// A mesh file parsed once for the process: every Simulation's loads of it share the
// geometry. The entry is read again when the file is no longer the one parsed.
struct ParsedMeshFile {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec modified;
    std::shared_ptr<const Mesh> mesh;

    bool Matches(const struct stat &st) const
    {
        return device == st.st_dev && inode == st.st_ino && size == st.st_size &&
               modified.tv_sec == st.st_mtim.tv_sec && modified.tv_nsec == st.st_mtim.tv_nsec;
    }
};

const Mesh &ParsedMesh(const std::filesystem::path &file, const struct stat &st)
{
    static std::unordered_map<std::string, ParsedMeshFile> parsed;
    auto it = parsed.find(file.native());
    if (it == parsed.end() || !it->second.Matches(st)) {
        auto mesh = std::make_shared<const Mesh>(LoadMeshFile(file));
        it = parsed
                 .insert_or_assign(file.native(), ParsedMeshFile{st.st_dev, st.st_ino, st.st_size, st.st_mtim,
                                                                 std::move(mesh)})
                 .first;
    }
    return *it->second.mesh;
}

} // namespace

Mesh *detail::World::LoadMesh(const std::string &name)
{
    if (!SafeRelativeName(name))
        throw Error("mesh name \"" + name + "\" is not a relative name under the root");
    const std::string rel = "Meshes/" + name + ".msh";
    const std::filesystem::path file = root / rel;
    struct stat st {};
    const struct stat *seen = nullptr;
    if (load_cache != nullptr)
        if (auto it = load_cache->mesh_files.find(name); it != load_cache->mesh_files.end())
            seen = &it->second;
    if (seen != nullptr) {
        st = *seen;
    } else {
        if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            throw Error("mesh \"" + name + "\": no " + rel + " under " + root.string());
        if (load_cache != nullptr) load_cache->mesh_files.emplace(name, st);
    }
    // Every load is a copy of its own to the module; the parts stay shared with the parsed
    // file until the module changes one (its materials), so a vessel costs a few pointers.
    meshes.push_back(std::make_unique<Mesh>(ParsedMesh(file, st)));
    mesh_handles.insert(meshes.back().get());
    meshes.back()->source = name;
    return meshes.back().get();
}

} // namespace vantor::sim
