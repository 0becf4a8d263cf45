// The paper record of one paper (resource type 600, id paperId + 9).
#pragma once

#include "DriverResource.h"

class PaperResource : public DriverResource {
public:
    // Loads the record of paper paperId at once.
    explicit PaperResource(int paperId, HMODULE module = nullptr);

    // Loads paper n.
    bool Load(int n) override;

    const PaperRecord* Record() const;
    int ResolutionCount() const;
    // Resolution entry i (from 0), or null when there is none.
    const ResolutionEntry* Resolution(int i) const;
};
