// Modules of the hosted build: our DLLs are shared objects (named *.dll) that
// LoadLibraryW opens with dlopen. A module has one record and one reference
// count however it is named, so loading a DLL's own file again returns the
// same handle. DllMain runs with DLL_PROCESS_ATTACH on the first load and with
// DLL_PROCESS_DETACH on the last FreeLibrary, under one loader lock.
//
// Each module carries its compiled .res between the symbols
// zr80_resources_begin and zr80_resources_end (see cmake/ZR80Resources.cmake).
#include "ModuleTable.h"

#include <hosted/Resources.h>
#include <hosted/Utf.h>

#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <sys/stat.h>

namespace hosted::detail {

namespace {

typedef BOOL(WINAPI* DllMainProc)(HINSTANCE, DWORD, LPVOID);

struct Loader {
    std::recursive_mutex lock;
    std::set<Module*> modules;
    Module* main = nullptr;
};

Loader& TheLoader() {
    static Loader* loader = new Loader; // never destroyed: modules outlive exit handlers
    return *loader;
}

bool IsFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutableDir() {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    std::string path(buffer, static_cast<size_t>(n));
    return path.substr(0, path.rfind('/'));
}

// The folder this layer was loaded from. The DLLs are kept beside it, in the
// build's module folder as in an installed /usr/lib/zr80, so it plays the
// part of Windows' system folder without a path compiled in: a program
// installed elsewhere (zr80print in /usr/bin) finds the driver all the same.
std::string LayerDir() {
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&LayerDir), &info) == 0 || info.dli_fname == nullptr)
        return std::string();
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Windows' rules for the name, on our folders: backslashes are separators, a
// name without extension gets ".dll", a trailing dot means "no extension".
// A bare name is searched in the program's folder, then in ZR80_MODULE_PATH,
// then in the layer's own folder.
std::string Resolve(std::string name) {
    for (char& c : name)
        if (c == '\\')
            c = '/';
    const size_t slash = name.rfind('/');
    const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
    if (!base.empty() && base.back() == '.')
        name.pop_back();
    else if (base.find('.') == std::string::npos)
        name += ".dll";
    if (slash != std::string::npos)
        return IsFile(name) ? name : std::string();
    std::string dirs = ExecutableDir();
    if (const char* extra = std::getenv("ZR80_MODULE_PATH"))
        dirs += std::string(":") + extra;
    dirs += ":" + LayerDir();
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && IsFile(dir + "/" + name))
            return dir + "/" + name;
        start = end + 1;
    }
    return std::string();
}

// The .res image embedded in the shared object itself (not found through one
// of its dependencies).
std::unique_ptr<ResourceImage> EmbeddedResources(void* dl) {
    void* begin = ::dlsym(dl, "zr80_resources_begin");
    void* end = ::dlsym(dl, "zr80_resources_end");
    if (begin == nullptr || end == nullptr || end < begin)
        return nullptr;
    link_map* map = nullptr;
    Dl_info info;
    if (::dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || ::dladdr(begin, &info) == 0 ||
        info.dli_fname == nullptr || std::strcmp(info.dli_fname, map->l_name) != 0)
        return nullptr;
    return std::make_unique<ResourceImage>(static_cast<const BYTE*>(begin),
                                           static_cast<const BYTE*>(end) -
                                               static_cast<const BYTE*>(begin));
}

Module* FindByDl(Loader& loader, void* dl) {
    for (Module* m : loader.modules)
        if (m->dl == dl)
            return m;
    return nullptr;
}

void Release(Loader& loader, Module* module) {
    if (--module->refs > 0)
        return;
    if (module->dl) {
        if (auto entry = reinterpret_cast<DllMainProc>(::dlsym(module->dl, "DllMain")))
            entry(reinterpret_cast<HINSTANCE>(module), DLL_PROCESS_DETACH, nullptr);
    }
    loader.modules.erase(module);
    if (module->dl)
        ::dlclose(module->dl);
    delete module;
}

} // namespace

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return name;
}

Module* LookupModule(HMODULE handle) {
    Loader& loader = TheLoader();
    std::lock_guard<std::recursive_mutex> guard(loader.lock);
    if (handle == nullptr) {
        if (loader.main == nullptr) {
            auto* m = new Module;
            char buffer[PATH_MAX];
            const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
            const std::string path = n > 0 ? std::string(buffer, static_cast<size_t>(n)) : "";
            m->path = hosted::ToUtf16(path);
            m->fileName = FileNameOf(path);
            m->dl = ::dlopen(nullptr, RTLD_NOW);
            m->refs = 1;
            if (m->dl)
                m->resources = EmbeddedResources(m->dl);
            loader.main = m;
            loader.modules.insert(m);
        }
        return loader.main;
    }
    auto* module = reinterpret_cast<Module*>(handle);
    return loader.modules.count(module) ? module : nullptr;
}

} // namespace hosted::detail

using hosted::detail::Loader;
using hosted::detail::Module;

extern "C" HMODULE WINAPI LoadLibraryW(LPCWSTR lpLibFileName) {
    if (lpLibFileName == nullptr || *lpLibFileName == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::string found = hosted::detail::Resolve(hosted::ToUtf8(lpLibFileName));
    char full[PATH_MAX];
    if (found.empty() || ::realpath(found.c_str(), full) == nullptr) {
        SetLastError(!found.empty() && errno == ENOMEM ? ERROR_NOT_ENOUGH_MEMORY
                                                       : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    Loader& loader = hosted::detail::TheLoader();
    std::lock_guard<std::recursive_mutex> guard(loader.lock);
    void* dl = ::dlopen(full, RTLD_NOW | RTLD_LOCAL);
    if (dl == nullptr) {
        // The loader says when it ran out of memory; that is no bad file.
        const char* why = ::dlerror();
        SetLastError(why != nullptr && std::strstr(why, "annot allocate memory") != nullptr
                         ? ERROR_NOT_ENOUGH_MEMORY
                         : ERROR_BAD_FORMAT);
        return nullptr;
    }
    if (Module* known = hosted::detail::FindByDl(loader, dl)) {
        ::dlclose(dl); // dlopen counted this load too
        ++known->refs;
        return reinterpret_cast<HMODULE>(known);
    }
    auto* module = new Module;
    module->dl = dl;
    module->path = hosted::ToUtf16(full);
    module->fileName = hosted::detail::FileNameOf(full);
    module->refs = 1;
    module->resources = hosted::detail::EmbeddedResources(dl);
    loader.modules.insert(module);
    auto entry = reinterpret_cast<hosted::detail::DllMainProc>(::dlsym(dl, "DllMain"));
    if (entry && !entry(reinterpret_cast<HINSTANCE>(module), DLL_PROCESS_ATTACH, nullptr)) {
        hosted::detail::Release(loader, module);
        SetLastError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return reinterpret_cast<HMODULE>(module);
}

extern "C" BOOL WINAPI FreeLibrary(HMODULE hLibModule) {
    Loader& loader = hosted::detail::TheLoader();
    std::lock_guard<std::recursive_mutex> guard(loader.lock);
    Module* module = hLibModule ? hosted::detail::LookupModule(hLibModule) : nullptr;
    if (module == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (module != loader.main)
        hosted::detail::Release(loader, module);
    return TRUE;
}

extern "C" FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    Module* module = hosted::detail::LookupModule(hModule);
    if (module == nullptr || module->dl == nullptr) {
        SetLastError(module ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Our shared objects export by name only.
    void* symbol = IS_INTRESOURCE(lpProcName) ? nullptr : ::dlsym(module->dl, lpProcName);
    if (symbol == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

// A buffer too small gets the first nSize - 1 characters and a NUL; the
// result is then nSize with ERROR_INSUFFICIENT_BUFFER (the Windows XP form
// left the text unterminated, which no caller can use safely).
extern "C" DWORD WINAPI GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize) {
    Module* module = hosted::detail::LookupModule(hModule);
    if (module == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (lpFilename == nullptr || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const std::u16string& path = module->path;
    if (path.size() + 1 > nSize) {
        for (DWORD i = 0; i + 1 < nSize; ++i)
            lpFilename[i] = static_cast<WCHAR>(path[i]);
        lpFilename[nSize - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    for (size_t i = 0; i < path.size(); ++i)
        lpFilename[i] = static_cast<WCHAR>(path[i]);
    lpFilename[path.size()] = 0;
    return static_cast<DWORD>(path.size());
}

// Null: the main program. Otherwise a loaded module by file name, without
// raising its count.
extern "C" HMODULE WINAPI GetModuleHandleW(LPCWSTR lpModuleName) {
    if (lpModuleName == nullptr)
        return reinterpret_cast<HMODULE>(hosted::detail::LookupModule(nullptr));
    std::string wanted = hosted::detail::FileNameOf(hosted::ToUtf8(lpModuleName));
    if (wanted.find('.') == std::string::npos)
        wanted += ".dll";
    Loader& loader = hosted::detail::TheLoader();
    std::lock_guard<std::recursive_mutex> guard(loader.lock);
    for (Module* m : loader.modules)
        if (m != loader.main && m->fileName == wanted)
            return reinterpret_cast<HMODULE>(m);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

namespace hosted {

HMODULE LoadResourceOnlyModule(const void* res, size_t size, const char* name) {
    auto* module = new Module;
    const BYTE* bytes = static_cast<const BYTE*>(res);
    module->resources =
        std::make_unique<hosted::detail::ResourceImage>(std::vector<BYTE>(bytes, bytes + size));
    module->path = hosted::ToUtf16(name ? name : "resources.dll");
    module->fileName = hosted::detail::FileNameOf(name ? name : "resources.dll");
    module->refs = 1;
    Loader& loader = hosted::detail::TheLoader();
    std::lock_guard<std::recursive_mutex> guard(loader.lock);
    loader.modules.insert(module);
    return reinterpret_cast<HMODULE>(module);
}

} // namespace hosted
