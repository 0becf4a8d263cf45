// ColorAdjustPage: the third page of the document sheet. It edits the job's
// basic colour adjustment (gamma, brightness and contrast per colour), hands
// the fine adjustment to the Fine Adjust editor, loads and saves both in a
// colour-adjustment file, and previews the basic adjustment on four ramps.
#pragma once

#include "PropertyPage.h"

#include "ColorAdjustSettings.h"
#include "ToneCurveBuilder.h"

class ColorAdjustPage : public PropertyPage {
public:
    ColorAdjustPage();
    ~ColorAdjustPage() override;
    // False when the page could not get its curve builder (no memory).
    bool Ready() const { return builder != nullptr; }

    BOOL ExchangeData(bool fromControls) override;
    BOOL OnInitDialog() override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT OnKillActive() override;
    LRESULT OnApply() override;
    BOOL DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The operations this page adds.
    virtual void SetDefaults();
    virtual void SaveToFile();

    // True when a file was loaded into the page's copies.
    BOOL LoadFromFile();

    // The page's working copies, for the sheet and its tests.
    const BasicAdjustSettings& Basic() const { return basic; }
    const FineAdjustSettings& Fine() const { return fine; }

private:
    bool CanChange() const;
    void CopyBasicToBuilder();
    void OnEditChanged(int editId);
    void ApplySameRule(int group);
    void ApplyEnablingRules();
    void RunFineAdjust();
    void InvalidatePreview();
    void DrawRamp(HDC dc, HMODULE module, WORD rampId, int placeId);

    ToneCurveBuilder* builder = nullptr;
    BasicAdjustSettings basic{};
    FineAdjustSettings fine{};
    RECT previewRect{};
    bool refreshing = false; // ExchangeData(false) is writing the controls
};
