// DevQueryPrintEx: the spooler asks, before it hands a job to the printer,
// whether the job's DEVMODE suits it; a refusal carries a message the user
// sees in the print queue.

#include "DevQueryPrint.h"

#include <windows.h>
#include <winddiui.h>

#include "ModelResource.h"
#include "PaperResource.h"
#include "PrivateDevMode.h"
#include "StringResource.h"
#include "UiModule.h"

namespace {

constexpr SHORT kMinCopies = 1;

bool HasResolution(const PaperResource& paper, SHORT x, SHORT y) {
    for (int i = 0; i < paper.ResolutionCount(); ++i) {
        const ResolutionEntry* entry = paper.Resolution(i);
        if (entry->xResolution == x && entry->yResolution == y)
            return true;
    }
    return false;
}

// Copies the message of a failed check with its NUL, or reports through
// cchNeeded how much room it takes. A message that cannot be loaded is
// reported as an empty text: the job is refused either way.
void ReportMessage(HMODULE module, JobCheck code, DEVQUERYPRINT_INFO& info) {
    StringResource message(module);
    const WCHAR* text = L"";
    if (message.Load(static_cast<int>(kJobMessageBase) + code))
        text = message.Text();
    const DWORD needed = static_cast<DWORD>(lstrlenW(text)) + 1;
    // A caller that gives no buffer has no room, whatever count it names.
    const DWORD room = info.pszErrorStr != nullptr ? info.cchErrorStr : 0;
    if (room < needed) {
        info.cchNeeded = needed;
        return;
    }
    CopyMemory(info.pszErrorStr, text, needed * sizeof(WCHAR));
}

} // namespace

JobCheck CheckJobDevMode(HMODULE module, const DEVMODEW* devMode) {
    if (devMode == nullptr)
        return JobCheckOk;
    if (!HasDriverSignature(devMode))
        return JobCheckBadDevMode;
    if (devMode->dmOrientation != DMORIENT_PORTRAIT && devMode->dmOrientation != DMORIENT_LANDSCAPE)
        return JobCheckBadOrientation;
    if (devMode->dmScale < kMinScale || devMode->dmScale > kMaxScale)
        return JobCheckBadScale;

    // The signature vouches for the private part, so modelIndex may be read.
    // A DEVMODE of ours that names a model we do not carry cannot have come
    // from this driver intact: its structure is what is wrong, and the job is
    // refused as an invalid DEVMODE rather than checked against some other
    // model's limits.
    const auto& ours = *reinterpret_cast<const PrivateDevMode*>(devMode);
    ModelResource model(ours.modelIndex, module);
    if (model.Record() == nullptr)
        return JobCheckBadDevMode;
    if (devMode->dmCopies < kMinCopies || devMode->dmCopies > model.Record()->maxCopies)
        return JobCheckBadCopies;

    // Resolutions are those of the model's first paper, whatever paper the
    // job names. A model without papers, or a paper record we lack, offers
    // no resolution at all.
    if (model.PaperCount() < 1)
        return JobCheckBadResolution;
    PaperResource paper(model.PaperId(0), module);
    if (!HasResolution(paper, devMode->dmPrintQuality, devMode->dmYResolution))
        return JobCheckBadResolution;
    return JobCheckOk;
}

// ---- DevQueryPrintEx ----------------------------------------------------

extern "C" BOOL WINAPI DevQueryPrintEx(PDEVQUERYPRINT_INFO pDQPInfo) {
    if (pDQPInfo == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const HMODULE module = UiModule();
    const JobCheck code = CheckJobDevMode(module, pDQPInfo->pDevMode);
    if (code == JobCheckOk)
        return TRUE;
    ReportMessage(module, code, *pDQPInfo);
    return FALSE;
}
