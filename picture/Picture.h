// The picture front-end: a photograph read row by row from a file, a stream
// or a memory buffer, converted to 8-bit sRGB on the way (embedded ICC
// profile, PNG sRGB/gAMA/cHRM, 16-bit samples), and laid onto a page in
// rows: EXIF orientation applied, resampled to the placed size, clipped to
// the printable area. Nothing holds the whole decoded picture, so memory
// follows the placed size and not the picture's.
//
//   std::string error;
//   auto source = OpenPicture("photo.jpg", {}, error);          // or stdin, memory
//   PicturePlacement where = PlaceFitted(OrientedWidth(source->Info()), ...);
//   PlacedPicture placed;
//   placed.Start(*source, where, source->Info().orientation, PixelOrder::Bgr, error);
//   for (int y = 0; y < placed.Visible().Height(); ++y)
//       placed.NextRow(row, error);                               // page rows, top to bottom
//
// Every failure is a message that names the picture (its path, "standard
// input" or the name given for a buffer) and what is wrong with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class RenderingIntent { Perceptual, RelativeColorimetric };

struct PictureReadOptions {
    // How colours beyond sRGB are brought into it. Perceptual keeps the
    // gradations of a wide-gamut photograph where relative colorimetric
    // would flatten them at the gamut edge, so it is the default.
    RenderingIntent intent = RenderingIntent::Perceptual;
    // A truncated or damaged picture is refused unless this is set; then it
    // is read as far as it goes, with a warning, and the rest left white
    // (JPEG: the decoder's grey).
    bool acceptDamaged = false;
    // A colour profile (ICC bytes) that replaces the picture's own, or gives
    // an untagged picture one; empty: the picture's own description.
    std::vector<std::uint8_t> inputProfile;
    // Where warnings go (a line without the program's name); null: standard
    // error prefixed with "warning: ".
    std::function<void(const std::string&)> warn;
};

struct PictureInfo {
    std::string name;          // as messages name the picture
    std::string format;        // "JPEG", "PNG", "PPM" or "PGM"
    int width = 0;             // as stored in the file, before orientation
    int height = 0;
    int bitsPerSample = 8;     // 8 or 16 (PPM/PGM: 8 or 16 after maxval)
    double dpiX = 0;           // the resolution the file states (JFIF density or
    double dpiY = 0;           // PNG pHYs, else EXIF); 0 when none or only an aspect
    int orientation = 1;       // EXIF orientation 1..8; 1 when absent
    std::vector<std::uint8_t> iccProfile; // embedded profile; empty when none
    std::string colourSpace;   // what the rows are converted from, for messages
};

// The size once the orientation is applied: orientations 5 to 8 swap sides.
inline bool OrientationSwapsSides(int orientation) { return orientation >= 5 && orientation <= 8; }
inline int OrientedWidth(const PictureInfo& i) {
    return OrientationSwapsSides(i.orientation) ? i.height : i.width;
}
inline int OrientedHeight(const PictureInfo& i) {
    return OrientationSwapsSides(i.orientation) ? i.width : i.height;
}
// The orientation that shows the picture as orientation does, then turned a
// quarter anticlockwise (a landscape picture onto a portrait page).
int TurnedAnticlockwise(int orientation);

// A picture being read. Rows come top to bottom in the stored orientation,
// width x 3 bytes of 8-bit sRGB, red first.
class PictureSource {
public:
    virtual ~PictureSource() = default;

    const PictureInfo& Info() const { return info; }

    // Lets the reader deliver a smaller picture where it can do so cheaply
    // and well (JPEG's DCT scaling by 1/2, 1/4, 1/8): rows of at least
    // minWidth x minHeight. Only before the first row; Width() and Height()
    // then tell the size delivered.
    virtual void ReduceTo(int minWidth, int minHeight) { (void)minWidth, (void)minHeight; }
    int Width() const { return width; }
    int Height() const { return height; }

    // The next count rows into out, rows stride bytes apart. False with a
    // message when the picture is damaged (unless accepted) or ends early.
    virtual bool ReadRows(std::uint8_t* out, std::size_t stride, int count,
                          std::string& error) = 0;
    int RowsRead() const { return rowsRead; }

    // A second reader of the same picture, independent of this one (it may
    // run on another thread), with the same reduction and colour conversion,
    // whose first row is row: for reading parts of a large picture at once
    // (the rows above are passed over when its first row is read).
    // Only where starting part way costs little: a single-scan JPEG read
    // from a file by its path or from a buffer. The part reader never warns
    // and takes any damage as an error, so that a caller can read the
    // picture again in order and report as a whole read does. Null when the
    // picture cannot be read in parts (error says why, if it went wrong).
    // Before the first row of this reader only; the part reader may borrow
    // this one's file, so it must go first.
    virtual std::unique_ptr<PictureSource> OpenPart(int row, std::string& error) {
        (void)row, (void)error;
        return nullptr;
    }

protected:
    PictureInfo info;
    int width = 0;
    int height = 0;
    int rowsRead = 0;
};

// The formats the readers take, as document formats (MIME types) for the
// printer application to offer, and by name for messages and help.
inline constexpr const char* kPictureMimeTypes[] = {
    "image/jpeg", "image/png", "image/tiff", "image/heic", "image/heif", "image/webp",
    "image/x-portable-pixmap", "image/x-portable-graymap"};
inline constexpr char kPictureFormatNames[] =
    "JPEG, PNG, TIFF, HEIF/HEIC, WebP, binary PPM/PGM";

// Opens a picture of one of those formats, recognised by its first bytes,
// and reads its header. path "-" is standard input. Null with a message on
// failure.
std::unique_ptr<PictureSource> OpenPicture(const std::string& path,
                                           const PictureReadOptions& options, std::string& error);
// The same from an open stream (not closed; read from where it stands) or a
// buffer that outlives the source; name is used in messages.
std::unique_ptr<PictureSource> OpenPictureStream(std::FILE* file, const std::string& name,
                                                 const PictureReadOptions& options,
                                                 std::string& error);
std::unique_ptr<PictureSource> OpenPictureMemory(const std::uint8_t* data, std::size_t size,
                                                 const std::string& name,
                                                 const PictureReadOptions& options,
                                                 std::string& error);

// Where the oriented picture lands, in page dots, origin at the top left of
// the printable area. The rectangle may reach beyond the area (cropped,
// enlarged, placed at its physical size); only the part inside is produced.
struct PicturePlacement {
    long left = 0, top = 0, right = 0, bottom = 0;
    long areaWidth = 0, areaHeight = 0;

    long Width() const { return right - left; }
    long Height() const { return bottom - top; }
    // True when part of the picture lies outside the area.
    bool Crops() const { return left < 0 || top < 0 || right > areaWidth || bottom > areaHeight; }
};

// As large as the area allows with the aspect kept, centred; a picture of
// exactly the area's size lands dot for dot.
PicturePlacement PlaceFitted(long pictureWidth, long pictureHeight, long areaWidth,
                             long areaHeight);
// Covering the whole area with the aspect kept, centred, the overflow cut off.
PicturePlacement PlaceCropped(long pictureWidth, long pictureHeight, long areaWidth,
                              long areaHeight);
// At its physical size: pictureDpi dots of the picture per inch, on a device
// of devDpiX x devDpiY dots per inch, centred.
PicturePlacement PlaceAtDpi(long pictureWidth, long pictureHeight, double pictureDpiX,
                            double pictureDpiY, double devDpiX, double devDpiY, long areaWidth,
                            long areaHeight);
// The placement scaled by percent about the area's centre, as an application
// applies a print scaling to what it placed.
PicturePlacement ScalePlacement(const PicturePlacement& placement, int percent);

enum class PixelOrder { Rgb, Bgr };

struct PageRect {
    long left = 0, top = 0, right = 0, bottom = 0;
    long Width() const { return right - left; }
    long Height() const { return bottom - top; }
};

// A picture laid onto the page: the source turned by its orientation,
// resampled to the placement and clipped to the area, delivered as page rows
// of the visible part, top to bottom. Orientations 1 and 2 stream: each page
// row is made when asked for. The others turn or flip the picture top to
// bottom, so the first NextRow makes the whole visible part (page-sized
// memory, never picture-sized); ReadAll writes it straight into the caller's
// buffer instead. Making the whole visible part at once takes threads of its
// own (SetThreads): the calling thread decodes while another resamples, or
// a JPEG that can be read in parts is read in stripes of rows side by side.
// They are gone when the call returns, also when it fails.
class PlacedPicture {
public:
    PlacedPicture();
    ~PlacedPicture();
    PlacedPicture(const PlacedPicture&) = delete;
    PlacedPicture& operator=(const PlacedPicture&) = delete;

    // orientation is an EXIF orientation (1 leaves the picture as stored).
    // False with a message when the placement shows nothing of the picture.
    bool Start(PictureSource& source, const PicturePlacement& placement, int orientation,
               PixelOrder order, std::string& error);

    // How many threads place the picture, the calling one included: 0 (the
    // default) chosen from the CPUs this process may use (none besides the
    // calling one on one CPU, else one resampling beside its decoding), 1
    // none besides the calling one, n up to that many (above two, a JPEG
    // that can be read in parts is read in n stripes: sooner on an idle
    // machine, for several times the processor time). The rows, messages
    // and warnings are the same whatever the count.
    void SetThreads(int count);
    // The threads the placement started besides the calling one.
    int ThreadsStarted() const;

    // The part of the page the picture covers, in page dots.
    const PageRect& Visible() const;

    // The next page row of the visible part: Visible().Width() x 3 bytes.
    bool NextRow(std::uint8_t* out, std::string& error);
    // All remaining rows into out, rows stride bytes apart.
    bool ReadAll(std::uint8_t* out, std::size_t stride, std::string& error);

private:
    struct State;
    std::unique_ptr<State> state;
    int threads = 0;
};
