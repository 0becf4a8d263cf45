/*
 * Turns a model number into its record and keeps paper id reads inside the loaded data.
 */
#include "ModelResource.h"

ModelResource::ModelResource(int modelIndex, HMODULE module)
    : DriverResource(kModelResourceType, module) {
    ModelResource::Load(modelIndex);
}

bool ModelResource::Load(int n) {
    return DriverResource::Load(n + kModelIdBase);
}

const ModelRecord* ModelResource::Record() const {
    return As<ModelRecord>();
}

int ModelResource::PaperCount() const {
    const ModelRecord* record = Record();
    // A 26-byte resource yields at most (26 - 20) / 2 = 3 ids, whatever paperCount claims.
    return record ? CountThatFits(record->paperCount, sizeof(ModelRecord), sizeof(SHORT)) : 0;
}

int ModelResource::PaperId(int i) const {
    if (i < 0 || i >= PaperCount())
        return 0;
    return Record()->paperIds[i];
}
