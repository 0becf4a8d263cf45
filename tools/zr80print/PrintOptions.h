// What zr80print was asked to do, as parsed from its command line. Plain
// host types only: the option parser and the job are compiled with different
// wide-character settings.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

using ChannelValues = std::array<int, 3>; // red, green, blue

struct PrintOptions {
    std::vector<std::string> images; // one page each
    std::string output;              // "-" for standard output
    bool letterLong = false;
    bool landscape = false;
    int copies = 1;
    int scale = 100;
    int density = 0; // 0 photo, 1 high contrast
    int sharpness = 4;
    std::optional<ChannelValues> gamma;
    std::optional<ChannelValues> brightness;
    std::optional<ChannelValues> contrast;
    std::string colorFile;
    std::optional<ChannelValues> fill;
    int imageDpi = 0; // 0: fit pictures to the printable area
    std::string preview;
    bool progress = false; // a line per page on standard error
};

// Runs the job; returns the exit status (0, or 1 with a message in error).
int RunPrintJob(const PrintOptions& options, std::string& error);
