// Where a picture goes on the printable area, in device dots.
#pragma once

struct PlacedRect {
    long left, top, right, bottom;
};

// Fitted: as large as the printable area allows with the aspect kept, centred.
// A picture of exactly the printable size lands dot for dot.
PlacedRect FitPicture(long pictureWidth, long pictureHeight, long areaWidth, long areaHeight);

// At its physical size: pictureDpi dots of the picture per inch, through the
// device's logical resolution (which carries the scaling), centred; parts
// beyond the printable area are cut off by the band clipping.
PlacedRect PlaceAtDpi(long pictureWidth, long pictureHeight, long pictureDpi, long logPixelsX,
                      long logPixelsY, long areaWidth, long areaHeight);
