// Pages handed to a running print job by another thread as they arrive, for
// a document whose pages are not files: the printer application's raster
// pages. The job (RunPrintJob with PrintOptions::feed) asks for each page
// when the driver is ready for it and reads it with the picture front-end,
// as it reads a picture file, so a page given as a binary PPM in memory
// prints exactly as the same PPM file would.
//
// One page is in the hands of the feed at a time, and it stays the giver's:
// Put lends it and returns once the job has read it into the driver's page,
// so the giver fills the same buffer with the next page while the driver
// prints this one. Memory is one page being received and the one printing,
// whatever the number of pages.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class PageFeed {
public:
    struct Page {
        std::vector<std::uint8_t> picture; // a picture file's bytes (a binary PPM)
        std::string name;                  // how messages name the page
    };

    // The giver's side. Put lends page to the job and waits until the job
    // has read it; false when it could not (the page is no picture it
    // reads) or the job ended without reading it (it failed, or the feed was
    // abandoned): no later page is wanted.
    bool Put(const Page& page);
    // The document ends after the pages put so far.
    void Close();
    // The job is to stop: the page it asks for next fails it, and a Put
    // waiting for it returns false.
    void Abandon();

    // The job's side. Take waits for the next page, or the document's end.
    enum class Next { Page, End, Abandoned };
    Next Take(const Page*& page);
    // The page taken has been read (or failed to read: not ok) and is the
    // giver's again.
    void Read(bool ok);
    // The job takes no more pages (it ended, well or not).
    void JobEnded();

private:
    std::mutex lock;
    std::condition_variable changed;
    const Page* lent = nullptr;
    bool taken = false;
    bool readOk = false;
    bool closed = false;
    bool abandoned = false;
    bool ended = false;
};
