// What zr80print was asked to do, as parsed from its command line. Plain
// host types only: the option parser and the job are compiled with different
// wide-character settings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using ChannelValues = std::array<int, 3>; // red, green, blue

class PageFeed;

struct PrintOptions {
    std::vector<std::string> images; // one page each; "-" standard input
    // Instead of images: pages given while the job runs (PageFeed.h), by a
    // giver that keeps the feed until RunPrintJob returns.
    PageFeed* feed = nullptr;
    // Or pages asked for one at a time as the job is ready for them: the
    // next page into page (its bytes may be kept and filled again), or
    // false with end set when there is none, or false with a message in
    // error, which ends the job with it.
    std::function<bool(std::vector<std::uint8_t>& page, bool& end, std::string& error)> nextPage;
    std::string output;              // "-" for standard output
    // Where the stream goes as it renders, a page at a time: after each page
    // its bytes, in pieces, in order; false (with a message in error) ends
    // the job with that message. The stream's file (output) then gives back
    // the space of what was passed on, so it holds about a page at most.
    // No preview: that needs the whole stream.
    std::function<bool(const std::uint8_t* bytes, std::size_t size, std::string& error)> pageBytes;
    bool letterLong = false;
    bool landscape = false;
    bool orientationGiven = false; // else pictures turn to suit the page
    bool crop = false;             // fill the printable area, cut the overflow
    int copies = 1;
    int scale = 100;
    int density = 0; // 0 photo, 1 high contrast
    int sharpness = 4; // the driver's list index: 0 none, 1..7 for -3..+3
    std::optional<ChannelValues> gamma;
    std::optional<ChannelValues> brightness;
    std::optional<ChannelValues> contrast;
    std::string colorFile;
    std::optional<ChannelValues> fill;
    int imageDpi = 0;          // 0: fit pictures to the printable area
    bool imageDpiFromFile = false; // the resolution each picture states
    bool relativeColorimetric = false; // else perceptual
    std::string inputProfile; // ICC profile for the pictures' pixels; empty: their own
    bool acceptDamaged = false;
    std::string preview; // "-" standard output
    bool progress = false; // a line per page on standard error
    // Threads that place a picture, the job's own included; 0: as the CPUs
    // the process may use allow (PlacedPicture::SetThreads).
    int threads = 0;
    // SIGTERM, SIGINT and SIGHUP remove the job's files and end the process;
    // a program with handlers of its own (the printer application) says no.
    bool signalHandlers = true;
};

// The driver a job goes through and the printer it is printed on, chosen by
// the caller: the file the print host loads as GDI would, the driver's name
// as its INF installs it (the driver finds its model by it) and the name of
// the printer set up with it in the hosted spooler, whose output is the job's.
struct PrintDriver {
    std::string file;
    std::string name;
    std::string printer;
};

// Runs the job; returns the exit status (0, or 1 with a message in error).
int RunPrintJob(const PrintDriver& driver, const PrintOptions& options, std::string& error);

// The page the driver reports for a job's paper and orientation, in device
// dots: the printable area, where it sits on the sheet, and the sheet.
struct PageGeometry {
    long width = 0, height = 0;         // printable area
    long offsetX = 0, offsetY = 0;      // sheet corner to printable area
    long sheetWidth = 0, sheetHeight = 0;
    long dpiX = 0, dpiY = 0;            // the device's resolution
};

// Asks the driver (a device enabled with the job's settings, no document)
// what page it would print; false with a message in error.
bool QueryPageGeometry(const PrintDriver& driver, const PrintOptions& options, PageGeometry& geometry,
                       std::string& error);

// Reads a colour-adjustment file as a job would; false with the reason.
bool CheckColorFile(const std::string& path, std::string& error);
