// A vessel class's module: the class's config file under Config/Vessels/ names it, and
// Modules/<name>.so holds it, opened once for the world and closed when the Simulation ends.
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>

#include "sim/src/internal.h"

namespace vantor::sim {

namespace {

// Narrows the range from b up to but not including e from both ends, so text that is all blanks
// ends with b equal to e and gives an empty string. The casts matter because isspace is undefined
// for a negative char.
std::string Trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

} // namespace

// Checks a name part by part between slashes before it is joined to the root, so no part can step
// up or restart the path: "a/b" passes, while "/a", "a//b" and "../a" fail.
bool detail::SafeRelativeName(std::string_view name)
{
    if (name.empty() || name.front() == '/') return false;
    size_t start = 0;
    // The bound includes name.size() so that a trailing slash shows up as an empty last part: for
    // "a/" the second pass starts at 2, finds nothing and refuses the name.
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    for (char c : name)
        if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == ':') return false;
    return true;
}

// While a scenario load holds load_cache, each class's config is read once however many vessels
// use it. A look-up that throws stores nothing.
detail::ModuleRec *detail::World::ModuleForClass(const std::string &class_name)
{
    if (load_cache != nullptr) {
        auto &known = load_cache->class_modules;
        if (auto it = known.find(class_name); it != known.end()) return it->second;
        detail::ModuleRec *m = ModuleFromConfig(class_name);
        known.emplace(class_name, m);
        return m;
    }
    return ModuleFromConfig(class_name);
}

detail::ModuleRec *detail::World::ModuleFromConfig(const std::string &class_name)
{
    if (!SafeRelativeName(class_name))
        throw Error("vessel class \"" + class_name + "\" is not a relative name under the root");
    const std::string cfg_rel = "Config/Vessels/" + class_name + ".cfg";
    std::ifstream cfg(root / cfg_rel);
    if (!cfg)
        throw Error("unknown vessel class \"" + class_name + "\": no " + cfg_rel + " under " + root.string());
    std::string line, module;
    int line_no = 0;
    // The first "module" line decides. Its key matches in any case but its value keeps its own: "
    // MODULE = Foo " gives "Foo". An empty value is refused here, with its line number.
    while (std::getline(cfg, line)) {
        ++line_no;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = Trim(std::string_view(line).substr(0, eq));
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        if (key != "module") continue;
        module = Trim(std::string_view(line).substr(eq + 1));
        if (!SafeRelativeName(module))
            throw Error(cfg_rel + ":" + std::to_string(line_no) +
                        ": module name is not a relative name, got \"" + module + "\"");
        break;
    }
    if (module.empty())
        throw Error(cfg_rel + ": no \"Module = <name>\" line for class \"" + class_name + "\"");

    // Classes naming the same module share one record, and with it one open handle.
    for (const auto &m : modules)
        if (m->name == module) return m.get();

    const std::string so_rel = "Modules/" + module + ".so";
    const std::filesystem::path so = root / so_rel;
    if (!std::filesystem::exists(so))
        throw Error("module \"" + module + "\" of class \"" + class_name + "\": no " + so_rel + " under " +
                    root.string());
    // RTLD_NOW makes unresolved functions fail here rather than at their first call; RTLD_LOCAL
    // keeps one module's symbols from resolving another's.
    void *handle = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *err = dlerror();
        throw Error("cannot load " + so.string() + ": " + (err != nullptr ? err : "unknown error"));
    }
    auto rec = std::make_unique<detail::ModuleRec>();
    rec->name = module;
    rec->handle = handle;
    rec->init = reinterpret_cast<VESSEL *(*)(OBJHANDLE, int)>(dlsym(handle, "ovcInit"));
    rec->exit = reinterpret_cast<void (*)(VESSEL *)>(dlsym(handle, "ovcExit"));
    // Taken before the move empties rec; the record itself stays where it is on the heap.
    detail::ModuleRec *out = rec.get();
    modules.push_back(std::move(rec)); // kept (and closed at the end) even when unusable
    if (out->init == nullptr) throw Error(so_rel + " (class \"" + class_name + "\") exports no ovcInit");
    return out;
}

} // namespace vantor::sim
