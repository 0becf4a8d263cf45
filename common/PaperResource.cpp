/*
 * Finds a paper's record and returns pointers into the resource data itself, not copies.
 */
#include "PaperResource.h"

PaperResource::PaperResource(int paperId, HMODULE module)
    : DriverResource(kPaperResourceType, module) {
    PaperResource::Load(paperId);
}

bool PaperResource::Load(int n) {
    return DriverResource::Load(n + kPaperIdOffset);
}

const PaperRecord* PaperResource::Record() const {
    return As<PaperRecord>();
}

int PaperResource::ResolutionCount() const {
    const PaperRecord* record = Record();
    // With 46 bytes loaded, (46 - 26) / 10 gives 2 entries even if resolutionCount is 5.
    return record ? CountThatFits(record->resolutionCount, sizeof(PaperRecord),
                                  sizeof(ResolutionEntry))
                  : 0;
}

const ResolutionEntry* PaperResource::Resolution(int i) const {
    if (i < 0 || i >= ResolutionCount())
        return nullptr;
    // Record is not null here: without one ResolutionCount is 0 and no index passes.
    return &Record()->entries[i];
}
