// The model record of one model (resource type 500, id 300 + modelIndex).
#pragma once

#include "DriverResource.h"

class ModelResource : public DriverResource {
public:
    // Loads the record of model modelIndex (counting from 1) at once.
    explicit ModelResource(int modelIndex, HMODULE module = nullptr);

    // Loads model n.
    bool Load(int n) override;

    // The record, or null when it was not found or is too short to be one.
    const ModelRecord* Record() const;
    // Paper ids the record really holds (never more than its size allows).
    int PaperCount() const;
    // Paper id i (from 0), or 0 when there is none.
    int PaperId(int i) const;
};
