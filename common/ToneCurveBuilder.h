// Turns a colour adjustment into the three tone curves of a job (red, green,
// blue; 256 bytes each), and keeps the working state the Colour Adjust page
// and the Fine Adjust editor draw their previews from.
//
// Each result curve is fine(basic(i)): the basic stage is a gamma row, then a
// contrast slope and a brightness offset; the fine stage is the user's curve
// (a gamma curve through one point, a straight line, or a natural cubic
// spline through the control points).
#pragma once

#include <windows.h>

#include "ColorAdjustSettings.h"

// Resource type and ids of the eleven gamma rows (11 x 256 bytes).
constexpr WORD kGammaTablesType = 2002;
constexpr WORD kGammaTablesIdUi = 116;
constexpr WORD kGammaTablesIdRender = 177;
constexpr DWORD kGammaTablesSize = 11 * 256;

struct CurveWork {
    BYTE mode;
    BYTE pointIn;
    BYTE pointOut;
    BYTE count;
    BYTE table[256];
    BYTE x[256];
    BYTE y[256];
    double z[256]; // one sixth of the spline's second derivative at each point
    SHORT dragX;   // the point the editor is dragging
    SHORT dragY;
};

struct FineWork {
    BYTE enabled;
    BYTE eachColor;
    BYTE selectedColor;
    CurveWork curves[CurveCount];
};

struct BasicWork {
    BasicAdjustSettings settings;
    BYTE tables[3][256]; // red, green, blue
};

class ToneCurveBuilder {
public:
    // The rows are found in the module handed to each operation, by the
    // lookup of the DLL the builder is linked into (the Win32 resource calls
    // in zr80ui, the engine's in zr80rend); each DLL names its own id.
    explicit ToneCurveBuilder(WORD gammaTablesId);
    ~ToneCurveBuilder();
    ToneCurveBuilder(const ToneCurveBuilder&) = delete;
    ToneCurveBuilder& operator=(const ToneCurveBuilder&) = delete;

    // False when a work buffer could not be allocated. Build still delivers
    // the right curves then; the editing operations do nothing.
    bool IsValid() const { return fine_ && basic_; }

    // The whole construction into result[768]: red, green, blue curves.
    void Build(const BasicAdjustSettings& basic, const FineAdjustSettings& fine, HMODULE module,
               BYTE* result);

    void SetBasic(const BasicAdjustSettings& basic, HMODULE module);
    void RecomputeBasic(HMODULE module);
    void GetBasic(BasicAdjustSettings& basic) const;

    void LoadCurves(const FineAdjustSettings& fine);
    void StoreCurves(FineAdjustSettings& fine) const;
    void RecomputeCurve(int index);

    // Map a 24-bit bottom-up DIB in place; a null pixel pointer means the
    // pixels follow the header.
    void ApplyCurvesToBitmap(const BITMAPINFOHEADER* header, BYTE* pixels) const;
    void ApplyBasicToBitmap(const BITMAPINFOHEADER* header, BYTE* pixels) const;

    // The working state, for the pages and the editor; null when invalid or
    // out of range.
    FineWork* Fine() { return fine_; }
    BasicWork* Basic() { return basic_; }
    CurveWork* Curve(int index);

    // The stages on their own, on caller-owned storage. Both compute in the
    // arithmetic of CurveArithmetic.h and leave the caller's floating-point
    // environment as they found it.
    static void ComputeBasicTables(const BasicAdjustSettings& basic, const BYTE* gammaRows,
                                   BYTE tables[3][256]);
    static void ComputeCurve(CurveWork& curve);

private:
    static void BasicTablesBody(const BasicAdjustSettings& basic, const BYTE* gammaRows,
                                BYTE tables[3][256]);
    static void CurveBody(CurveWork& curve);
    // The eleven rows copied out of the module, or null when the module has
    // none; release with FreeGammaRows.
    const BYTE* LoadGammaRows(HMODULE module, HGLOBAL* copy) const;
    static void FreeGammaRows(HGLOBAL copy);

    WORD gammaTablesId_;
    FineWork* fine_;
    BasicWork* basic_;
};
