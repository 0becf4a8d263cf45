// FineAdjustDialog: the modal Fine Adjust editor opened from the Colour
// Adjust page. The user shapes the four fine-adjust tone curves with the
// mouse on a 256 x 256 pixel graph, one pixel per level; four colour ramps
// under the graph preview the curves.
//
// The opener hands the dialog a copy of its FineAdjustSettings and takes it
// back only when the dialog ends with OK:
//
//     FineAdjustDialog editor;
//     editor.Settings() = fine;
//     if (editor.Run(pageWindow))
//         fine = editor.Settings();
#pragma once

#include "DialogBase.h"

#include "ColorAdjustSettings.h"
#include "ToneCurveBuilder.h"

class FineAdjustDialog : public DialogBase {
public:
    explicit FineAdjustDialog(HINSTANCE instance = nullptr);

    // The settings being edited: copied in by the opener before the dialog
    // runs, written by Defaults and OK.
    FineAdjustSettings& Settings() { return fineSettings; }
    const FineAdjustSettings& Settings() const { return fineSettings; }

    // DoModal with the opener's window as parent; true when the user
    // accepted (a result of 1), so the opener takes Settings() back.
    bool Run(HWND parent) { return DoModal(parent) == 1; }

    BOOL ExchangeData(bool fromControls) override;
    BOOL OnInitDialog() override;
    void OnPaint() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    BOOL DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The mouse over the graph: the key-state word of the message and the
    // pointer's position in the dialog's client coordinates.
    virtual void OnMouseMove(WPARAM keys, const POINT* position);
    virtual void OnLButtonDown(WPARAM keys, const POINT* position);
    virtual void OnLButtonUp(WPARAM keys, const POINT* position);

private:
    void ApplyEnabling();
    void RebuildList();
    void ChangeCurve();
    void RestoreDefaults();
    void ResetReadouts();
    void InvalidatePreview();
    void PlaceGraph();

    bool Press(const POINT& position);
    void Drag(const POINT& position);
    void ShowLevels(int x, int y, bool asSigned);

    void DrawGraph(HDC dc, bool background);
    void DrawCurve(HDC dc, int index, bool markers);
    void EraseCurve(HDC dc, bool markers);
    void DrawRamps(HDC dc);
    POINT PixelOf(int x, int y) const;

    ToneCurveBuilder builder;
    RECT rampRect{};
    BYTE adjust = 0;
    BYTE eachColor = 0;
    BYTE selectedColor = 0;
    BYTE curveIndex = CurveAll;
    SHORT pointMode = CurveModeMultiPoint;
    RECT curveRect{};
    DWORD dragging = 0;
    FineAdjustSettings fineSettings{};
};
