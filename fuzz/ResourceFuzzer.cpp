// Any bytes as the .res image of a module, read through the resource lookup
// and the device-description wrappers, and a holder that builds its settings
// from that module: every record is read only as far as the image reaches
// (AddressSanitizer watches the copy the module keeps), counts never exceed
// what fits, and the holder ends with a DEVMODE that carries the signature.
#include <windows.h>

#include <hosted/Resources.h>

#include <cstdint>
#include <initializer_list>

#include "DevModeHolder.h"
#include "FuzzCheck.h"
#include "ModelResource.h"
#include "PaperResource.h"
#include "StringResource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    HMODULE module = hosted::LoadResourceOnlyModule(data, size, "fuzz.dll");
    if (module == nullptr) {
        return 0;
    }
    for (int modelIndex = 0; modelIndex <= 3; ++modelIndex) {
        ModelResource model(modelIndex, module);
        if (model.Record() == nullptr) {
            FUZZ_CHECK(model.PaperCount() == 0, "a missing model has no papers");
            continue;
        }
        FUZZ_CHECK(model.PaperCount() >= 0 && model.size >= sizeof(ModelRecord),
                   "a model record is whole");
        FUZZ_CHECK(model.PaperCount() <= int((model.size - sizeof(ModelRecord)) / sizeof(SHORT)),
                   "the paper list lies inside the record");
        for (int i = 0; i < model.PaperCount(); ++i) {
            PaperResource paper(model.PaperId(i), module);
            if (paper.Record() == nullptr) {
                FUZZ_CHECK(paper.ResolutionCount() == 0, "a missing paper has no resolutions");
                continue;
            }
            for (int r = 0; r < paper.ResolutionCount(); ++r) {
                const ResolutionEntry* entry = paper.Resolution(r);
                FUZZ_CHECK(entry != nullptr, "every counted resolution is there");
                volatile SHORT read = entry->printableHeight;
                (void)read;
            }
        }
    }
    for (int id : {1, 16, 17, 18, 100, 292, 293, 1000, 32767}) {
        StringResource text(module);
        if (text.Load(id)) {
            FUZZ_CHECK(text.Text() != nullptr, "a loaded string has a text");
            (void)lstrlenW(text.Text());
        }
    }
    {
        DevModeHolder holder(module, static_cast<HANDLE>(nullptr));
        holder.BuildDefaults();
        holder.UpdateDerived();
        FUZZ_CHECK(holder.DevMode() == nullptr || HasDriverSignature(&holder.DevMode()->dm),
                   "the holder's DEVMODE carries the signature");
    }
    FreeLibrary(module);
    return 0;
}
