#include "PaperResource.h"

PaperResource::PaperResource(int paperId, HMODULE module)
    : DriverResource(kPaperResourceType, module) {
    PaperResource::Load(paperId);
}

bool PaperResource::Load(int n) {
    return DriverResource::Load(n + kPaperIdOffset);
}

const PaperRecord* PaperResource::Record() const {
    return data != nullptr && size >= sizeof(PaperRecord) ? static_cast<const PaperRecord*>(data)
                                                          : nullptr;
}

int PaperResource::ResolutionCount() const {
    const PaperRecord* record = Record();
    if (record == nullptr || record->resolutionCount <= 0)
        return 0;
    const int fits = static_cast<int>((size - sizeof(PaperRecord)) / sizeof(ResolutionEntry));
    return record->resolutionCount < fits ? record->resolutionCount : fits;
}

const ResolutionEntry* PaperResource::Resolution(int i) const {
    if (i < 0 || i >= ResolutionCount())
        return nullptr;
    return &Record()->entries[i];
}
