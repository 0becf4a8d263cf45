#include "ModelResource.h"

ModelResource::ModelResource(int modelIndex, HMODULE module)
    : DriverResource(kModelResourceType, module) {
    ModelResource::Load(modelIndex);
}

bool ModelResource::Load(int n) {
    return DriverResource::Load(n + kModelIdBase);
}

const ModelRecord* ModelResource::Record() const {
    return data != nullptr && size >= sizeof(ModelRecord) ? static_cast<const ModelRecord*>(data)
                                                          : nullptr;
}

int ModelResource::PaperCount() const {
    const ModelRecord* record = Record();
    if (record == nullptr || record->paperCount <= 0)
        return 0;
    const int fits = static_cast<int>((size - sizeof(ModelRecord)) / sizeof(SHORT));
    return record->paperCount < fits ? record->paperCount : fits;
}

int ModelResource::PaperId(int i) const {
    if (i < 0 || i >= PaperCount())
        return 0;
    return Record()->paperIds[i];
}
