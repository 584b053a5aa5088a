// Load and unload entry of a vessel module: on load the module announces itself to the
// host with InitLib; on unload it calls ExitModule (or the older opcDLLExit) if the
// module defines one.
#include <dlfcn.h>

#include "Orbitersdk.h"

namespace {

using ExitFunc = void (*)(HINSTANCE);

HINSTANCE g_module = nullptr;
ExitFunc g_exit = nullptr;

HINSTANCE OwnHandle()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(&OwnHandle), &info) == 0 || info.dli_fname == nullptr) return nullptr;
    // RTLD_NOLOAD only looks the module up; drop the extra reference at once.
    void *handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle;
}

__attribute__((constructor)) void OnModuleLoad()
{
    g_module = OwnHandle();
    InitLib(g_module);
    if (g_module == nullptr) return;
    g_exit = reinterpret_cast<ExitFunc>(dlsym(g_module, "ExitModule"));
    if (g_exit == nullptr) g_exit = reinterpret_cast<ExitFunc>(dlsym(g_module, "opcDLLExit"));
}

__attribute__((destructor)) void OnModuleUnload()
{
    if (g_exit != nullptr) g_exit(g_module);
}

} // namespace

DLLCLBK int GetModuleVersion()
{
    static const int version = Date2Int("Aug 28 2016");
    return version;
}
