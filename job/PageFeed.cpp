#include "PageFeed.h"

bool PageFeed::Put(const Page& page) {
    std::unique_lock<std::mutex> hold(lock);
    if (ended || abandoned) {
        return false;
    }
    lent = &page;
    taken = false;
    readOk = false;
    changed.notify_all();
    // Until the job has read the page: the giver may not touch it before.
    // A page the job is reading is read to its end, also when abandoned.
    changed.wait(hold, [&] { return lent == nullptr || ended || (abandoned && !taken); });
    const bool read = lent == nullptr && readOk;
    lent = nullptr;
    return read;
}

void PageFeed::Close() {
    std::lock_guard<std::mutex> hold(lock);
    closed = true;
    changed.notify_all();
}

void PageFeed::Abandon() {
    std::lock_guard<std::mutex> hold(lock);
    abandoned = true;
    changed.notify_all();
}

PageFeed::Next PageFeed::Take(const Page*& page) {
    std::unique_lock<std::mutex> hold(lock);
    changed.wait(hold, [&] { return abandoned || (lent != nullptr && !taken) || closed; });
    // A page lent before the feed was abandoned is not read: the job stops.
    if (abandoned) {
        return Next::Abandoned;
    }
    if (lent != nullptr && !taken) {
        taken = true;
        page = lent;
        return Next::Page;
    }
    return Next::End;
}

void PageFeed::Read(bool ok) {
    std::lock_guard<std::mutex> hold(lock);
    if (taken) {
        readOk = ok;
        lent = nullptr;
        taken = false;
        changed.notify_all();
    }
}

void PageFeed::JobEnded() {
    std::lock_guard<std::mutex> hold(lock);
    ended = true;
    changed.notify_all();
}
