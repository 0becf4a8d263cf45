#include "Screenshot.h"

#include "PngWriter.h"

#include <cstdlib>
#include <vector>

namespace {

// The tests run in their build folder; ZR80_SCREENSHOTS may name another.
std::string ScreenshotFolder() {
    const char* chosen = std::getenv("ZR80_SCREENSHOTS");
    std::string folder = chosen != nullptr && *chosen != 0 ? chosen : "screenshots";
    CreateDirectoryA(folder.c_str(), nullptr);
    return folder;
}

} // namespace

std::string SaveScreenshot(HWND window, const std::string& name) {
    RECT frame;
    if (!GetWindowRect(window, &frame))
        return {};
    int width = frame.right - frame.left, height = frame.bottom - frame.top;
    if (width <= 0 || height <= 0)
        return {};

    // Paint everything first: a capture must not show half-drawn controls.
    RedrawWindow(window, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first, as PNG stores it
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC source = GetWindowDC(window);
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool copied = false;
    if (bitmap != nullptr) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        copied = BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY) != FALSE;
        GdiFlush();
        SelectObject(memory, old);
    }

    std::vector<uint8_t> rgba;
    if (copied) {
        // The DIB holds blue, green, red and an undefined fourth byte; PNG
        // wants red, green, blue and an opaque alpha.
        const auto* bgrx = static_cast<const uint8_t*>(bits);
        rgba.resize(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            rgba[i] = bgrx[i + 2];
            rgba[i + 1] = bgrx[i + 1];
            rgba[i + 2] = bgrx[i];
            rgba[i + 3] = 0xFF;
        }
    }
    if (bitmap != nullptr)
        DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    if (!copied)
        return {};

    std::string path = ScreenshotFolder() + "\\" + name + ".png";
    return png::WriteFile(path, width, height, rgba) ? path : std::string();
}
