/*
 * Makes a JPEG from the generated photograph and measures what decoding one costs, both through
 * libjpeg a row at a time. The standard error manager ends the process on a fatal libjpeg error,
 * so the results false and 0 report only failures to open or close a file.
 */
#include "CameraJpeg.h"

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <vector>

#include <jpeglib.h>

#include "PhotoImage.h"

bool WriteCameraJpeg(const std::string& path, int width, int height) {
    const PhotoImage photo = MakePhoto(width, height, 1, 7);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(photo.width);
    info.image_height = JDIMENSION(photo.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first; the quality replaces the
    // default quantisation tables and has to follow.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(photo.rgb.data() +
                                        std::size_t(info.next_scanline) * photo.width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

double DecodeJpegCpu(const std::string& path) {
    auto now = [] {
        // Thread CPU time leaves out waits for the disk and time given to other processes.
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    const double start = now();
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) {
        return 0;
    }
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    // Reading the header resets the output colour space and starting the decoder fixes it, so it
    // is chosen in between.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    // The output width is valid once decompression has started. Each row overwrites the last, as
    // only the time is wanted.
    std::vector<JSAMPLE> row(std::size_t(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(in);
    return now() - start;
}
