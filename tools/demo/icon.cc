#include "tools/demo/icon.h"

#include <cstdint>

namespace demo {
namespace {

void put16(std::string& s, uint32_t v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); }
void put32(std::string& s, uint32_t v) { put16(s, v & 0xFFFF); put16(s, v >> 16); }

}  // namespace

std::string vakIcon() {
    constexpr int kSize = 32;
    constexpr uint32_t kPixels = kSize * kSize * 4;
    constexpr uint32_t kMask = kSize * 4;   // 1 bit a pixel, rows padded to 32 bits
    constexpr uint32_t kImage = 40 + kPixels + kMask;
    std::string s;
    // ICONDIR and its one entry.
    put16(s, 0); put16(s, 1); put16(s, 1);
    s += char(kSize); s += char(kSize); s += char(0); s += char(0);
    put16(s, 1); put16(s, 32); put32(s, kImage); put32(s, 6 + 16);
    // BITMAPINFOHEADER: the height counts the colour rows and the mask rows.
    put32(s, 40); put32(s, kSize); put32(s, kSize * 2); put16(s, 1); put16(s, 32);
    put32(s, 0); put32(s, kPixels + kMask); put32(s, 0); put32(s, 0); put32(s, 0); put32(s, 0);
    // A white disc with a red cross, on a transparent ground; rows go bottom up.
    for (int y = kSize - 1; y >= 0; --y) {
        for (int x = 0; x < kSize; ++x) {
            int dx = 2 * x - (kSize - 1), dy = 2 * y - (kSize - 1);
            bool disc = dx * dx + dy * dy <= (kSize - 2) * (kSize - 2);
            bool cross = (x >= 13 && x <= 18 && y >= 6 && y <= 25) || (y >= 13 && y <= 18 && x >= 6 && x <= 25);
            uint8_t b = 0, g = 0, r = 0, a = 0;
            if (cross) { r = 0xC8; g = 0x10; b = 0x2E; a = 0xFF; }
            else if (disc) { r = g = b = 0xFF; a = 0xFF; }
            s += char(b); s += char(g); s += char(r); s += char(a);
        }
    }
    s.append(kMask, char(0));   // the alpha channel decides; the AND mask lets every pixel through
    return s;
}

}  // namespace demo
