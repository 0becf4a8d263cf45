// zr80describe [RENDERING-DLL]
//
// Loads the rendering DLL (default zr80rend.dll, found like LoadLibraryW
// finds it) and prints its device description: model, papers with their
// sizes, printable areas and margins, resolution and copies. Exit status 0,
// or 1 with a message when the DLL or its model record cannot be loaded.
#include <windows.h>
#include <hosted/Utf.h>

#include "DeviceDescription.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc > 2 ||
        (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))) {
        std::fprintf(argc > 2 ? stderr : stdout, "usage: zr80describe [RENDERING-DLL]\n");
        return argc > 2 ? 1 : 0;
    }
    const std::string name = argc == 2 ? argv[1] : "zr80rend.dll";
    HMODULE module = LoadLibraryW(hosted::AsWide(hosted::ToUtf16(name)));
    if (module == nullptr) {
        std::fprintf(stderr, "zr80describe: cannot load %s (error %u)\n", name.c_str(),
                     static_cast<unsigned>(GetLastError()));
        return 1;
    }
    WCHAR path[MAX_PATH];
    const bool named = GetModuleFileNameW(module, path, MAX_PATH) != 0;
    const std::string entry = DescribeEntry(module);
    const std::string model = DescribeModel(module, 1);
    FreeLibrary(module);
    if (model.empty()) {
        std::fprintf(stderr, "zr80describe: %s carries no model record 1\n", name.c_str());
        return 1;
    }
    std::printf("%s\n%s%s", named ? hosted::ToUtf8(path).c_str() : name.c_str(), entry.c_str(),
                model.c_str());
    return 0;
}
