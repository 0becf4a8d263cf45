// zr80_job_floor ZR80PRINT FOLDER WIDTH HEIGHT LABEL [OPTION...]: the whole
// print job (zr80print with the options given) of
// a camera-sized JPEG against its floor. The floor is what no job of that
// picture can go below: decoding the JPEG in full plus writing one A4 stream
// (23,587,776 bytes) to a file. Both are wall-clock times, best of five runs,
// measured here in the same run; the job's peak resident memory is the
// largest of its runs. Prints job_vs_floor_LABEL, job_peak_rss_mb_LABEL and
// the times behind them, with the same job printing a page of one colour
// instead (fill_job_s_LABEL): the driver's own share, which no picture
// reading can take away. job_cpu_s_LABEL is the fastest job's processor
// time, user and system, over all its threads.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "PhotoImage.h"

namespace {

constexpr std::size_t kA4Stream = 23587776;
constexpr int kRuns = 5;

double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool WriteJpeg(const std::string& path, const PhotoImage& photo) {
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
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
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

// The floor: the whole picture decoded (row by row, as a streaming reader
// needs it) and one stream's bytes written.
double Floor(const std::string& jpeg, const std::string& out) {
    const double start = Now();
    FILE* in = std::fopen(jpeg.c_str(), "rb");
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    std::vector<JSAMPLE> row(std::size_t(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&info, &r, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(in);
    FILE* file = std::fopen(out.c_str(), "wb");
    std::vector<char> chunk(1 << 16, 0x1B);
    for (std::size_t left = kA4Stream; left > 0;) {
        const std::size_t n = std::min(left, chunk.size());
        std::fwrite(chunk.data(), 1, n, file);
        left -= n;
    }
    std::fclose(file);
    const double seconds = Now() - start;
    std::remove(out.c_str());
    return seconds;
}

// One job; its wall time, and its peak memory in kilobytes into rssKb.
double Job(const std::string& print, const std::string& jpeg, const std::string& out,
           const std::vector<std::string>& options, long& rssKb, double* cpu = nullptr) {
    std::vector<const char*> argv = {print.c_str(), "-o", out.c_str()};
    if (!jpeg.empty()) {
        argv.push_back(jpeg.c_str());
    }
    for (const std::string& o : options) {
        argv.push_back(o.c_str());
    }
    argv.push_back(nullptr);
    const double start = Now();
    const pid_t child = fork();
    if (child == 0) {
        execv(print.c_str(), const_cast<char* const*>(argv.data()));
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    wait4(child, &status, 0, &usage);
    const double seconds = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "zr80_job_floor: %s failed on %s\n", print.c_str(), jpeg.c_str());
        std::exit(1);
    }
    rssKb = std::max(rssKb, long(usage.ru_maxrss));
    if (cpu != nullptr) {
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        *cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    std::remove(out.c_str());
    return seconds;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr,
                     "usage: zr80_job_floor ZR80PRINT FOLDER WIDTH HEIGHT LABEL [OPTION...]\n");
        return 2;
    }
    const std::vector<std::string> options(argv + 6, argv + argc);
    const std::string print = argv[1], folder = argv[2], label = argv[5];
    const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
    const std::string jpeg = folder + "/job-" + label + ".jpg";
    const std::string out = folder + "/job-" + label + ".zr80";
    {
        const PhotoImage photo = MakePhoto(width, height);
        if (!WriteJpeg(jpeg, photo)) {
            std::fprintf(stderr, "zr80_job_floor: cannot write %s\n", jpeg.c_str());
            return 1;
        }
    }
    double floor = 1e9, job = 1e9, driver = 1e9, jobCpu = 0;
    long rssKb = 0, fillKb = 0;
    // The driver's own share: the same job with a page of one colour.
    std::vector<std::string> fill = options;
    fill.insert(fill.end(), {"--fill", "128,128,128"});
    Job(print, jpeg, out, options, rssKb); // warm the page cache and the loader
    for (int run = 0; run < kRuns; ++run) {
        floor = std::min(floor, Floor(jpeg, out));
        double cpu = 0;
        const double seconds = Job(print, jpeg, out, options, rssKb, &cpu);
        if (seconds < job) {
            job = seconds;
            jobCpu = cpu;
        }
        driver = std::min(driver, Job(print, "", out, fill, fillKb));
    }
    std::remove(jpeg.c_str());
    std::printf("job_s_%s %.3f\n", label.c_str(), job);
    // The job may use several cores; its processor time says how much work
    // it did in all, beside the single-threaded floor.
    std::printf("job_cpu_s_%s %.3f\n", label.c_str(), jobCpu);
    std::printf("floor_s_%s %.3f\n", label.c_str(), floor);
    std::printf("fill_job_s_%s %.3f\n", label.c_str(), driver);
    std::printf("job_vs_floor_%s %.2f\n", label.c_str(), job / floor);
    std::printf("job_peak_rss_mb_%s %.1f\n", label.c_str(), double(rssKb) / 1024);
    return 0;
}
