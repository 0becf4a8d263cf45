// The colour stage of the picture readers: rows as the file stores them
// (grey or RGB, 8 or 16 bits) into 8-bit sRGB RGB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Picture.h"

// How a reader hands its rows to the colour stage. 16-bit samples are in
// the host's byte order.
struct NativeLayout {
    int channels = 3; // 1 grey, 3 RGB, 4 CMYK
    int bits = 8;     // 8 or 16
    bool inverted = false; // CMYK with 0 for full ink (Adobe's JPEGs)
    std::size_t RowBytes(int width) const {
        return std::size_t(width) * channels * (bits / 8);
    }
};

// Where a picture's colours come from, as its file describes them.
struct ColourDescription {
    std::vector<std::uint8_t> icc; // an embedded profile wins over the rest
    bool assigned = false;         // icc is the user's (--input-profile), not the file's
    bool srgb = false;             // PNG sRGB chunk
    double gamma = 0;              // PNG gAMA (file gamma, 0.45455 for 2.2); 0: none
    bool haveChromaticities = false;
    double white[2] = {}, red[2] = {}, green[2] = {}, blue[2] = {}; // PNG cHRM
};

// The CMYK profile a CMYK picture without one of its own is read by:
// Ghostscript's default, which Debian ships in libgs-common (what
// Ghostscript and CUPS's filters assume for untagged CMYK).
inline constexpr char kDefaultCmykProfile[] = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

class ColourStage {
public:
    ColourStage();
    ~ColourStage();
    ColourStage(const ColourStage&) = delete;
    ColourStage& operator=(const ColourStage&) = delete;

    // Sets the stage up for rows of the layout. A profile of the file that
    // cannot be used is reported through warn and the picture taken as sRGB
    // (its pixels are still good), a CMYK one as kDefaultCmykProfile. False
    // with a message when there is no way to sRGB: a CMYK picture without
    // any usable profile, or a profile the user gave that does not fit.
    // colourSpace gets a short description for messages. Out of memory
    // throws std::bad_alloc.
    bool Setup(const ColourDescription& description, const NativeLayout& layout,
               RenderingIntent intent, const std::string& name,
               const std::function<void(const std::string&)>& warn, std::string& colourSpace,
               std::string& error);

    // True when rows of the layout are already 8-bit sRGB RGB: the reader
    // may decode straight into the caller's row.
    bool Identity() const;

    // count native rows (in, inStride apart) to sRGB rows (out, outStride).
    void Convert(const std::uint8_t* in, std::size_t inStride, std::uint8_t* out,
                 std::size_t outStride, int width, int count) const;

private:
    struct Transform;
    std::unique_ptr<Transform> transform;
    NativeLayout layout;
};
