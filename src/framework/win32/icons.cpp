#include "framework/win32/icons.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/resources.h"

namespace win32backend {

HICON MakeIcon(int iconId, int sizePixels) {
    const fw::IconImage* best = nullptr;
    for (const fw::IconImage& image : fw::FindIcon(iconId)) {
        if (!best || std::abs(image.width - sizePixels) < std::abs(best->width - sizePixels)) {
            best = &image;
        }
    }
    if (!best) return nullptr;

    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = best->width;
    header.bV5Height = -best->height;  // rows from the top, as the images hold them
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    if (!color) return nullptr;
    // An icon's 32-bit image is straight ARGB, as the images are.
    std::memcpy(bits, best->pixels.data(), best->pixels.size() * sizeof(std::uint32_t));
    // The mask is unused where the image has alpha, but an icon must have one.
    const std::vector<std::uint8_t> maskBits(((best->width + 15) / 16) * 2 * best->height, 0);
    HBITMAP mask = CreateBitmap(best->width, best->height, 1, 1, maskBits.data());
    ICONINFO info{TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(mask);
    DeleteObject(color);
    return icon;
}

}  // namespace win32backend
