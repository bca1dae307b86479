/*
 * Paints pictures on a Canvas and turns them into complete files, each returned as one byte
 * string. The drawing methods end in Canvas::set, which clips, and the file functions read the
 * pixels back through Canvas::at, which does not. BMP and ICO share bitmapRows, PNG and GIF wrap
 * uncompressed pixel data in the framing their decoders expect, and JPEG runs each 8x8 block
 * through encodeBlock and a BitWriter. Headers are written field by field, so the order of the
 * append calls is the file layout.
 */
#include "tools/demo/image_files.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

namespace demo {
namespace {

// --- The 5x7 type --------------------------------------------------------------

struct Glyph {
    char c;
    // Seven strings of five characters, top to bottom; '#' is a dot to paint. Canvas::text indexes
    // them with fixed 7 and 5 bounds, so a shorter row would be read past its end.
    const char* rows[7];
};

// Lower-case and accented letters have no entry here, so text must be given in capitals. The space
// needs its entry too, since a character without one is refused.
const Glyph kGlyphs[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'J', {"..###", "...#.", "...#.", "...#.", "...#.", "#..#.", ".##.."}},
    {'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
    {'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {'1', {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {'3', {"#####", "...#.", "..#..", "...#.", "....#", "#...#", ".###."}},
    {'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {'6', {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {'9', {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {',', {".....", ".....", ".....", ".....", ".##..", "..#..", ".#..."}},
    {'-', {".....", ".....", ".....", "#####", ".....", ".....", "....."}},
    {':', {".....", ".##..", ".##..", ".....", ".##..", ".##..", "....."}},
    {'/', {".....", "....#", "...#.", "..#..", ".#...", "#....", "....."}},
    {'(', {"...#.", "..#..", ".#...", ".#...", ".#...", "..#..", "...#."}},
    {')', {".#...", "..#..", "...#.", "...#.", "...#.", "..#..", ".#..."}},
    {' ', {".....", ".....", ".....", ".....", ".....", ".....", "....."}},
};

// Linear search over the table. The pointer returned refers to static data and is never null: a
// character that is not in the table throws instead.
const Glyph* glyph(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return &g;
    throw std::invalid_argument(std::string("Carácter sin dibujo: ") + c);
}

// --- Byte helpers ------------------------------------------------------------------

void le16(std::string& s, uint32_t v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); }
// Low half first, giving the little-endian order of the BMP and ICO headers.
void le32(std::string& s, uint32_t v) { le16(s, v & 0xFFFF); le16(s, v >> 16); }
// High byte first, as PNG and JPEG store their numbers; mixing these up with the le helpers gives
// a file that readers reject.
void be16(std::string& s, uint32_t v) { s += char((v >> 8) & 0xFF); s += char(v & 0xFF); }
void be32(std::string& s, uint32_t v) { be16(s, v >> 16); be16(s, v & 0xFFFF); }

// The CRC-32 that PNG uses, over the bytes from index `from` to the end of the string. The start
// index lets pngFile leave out the file's earlier bytes without copying the chunk.
uint32_t crc32(const std::string& data, size_t from) {
    // Built once, on the first call: entry n is the remainder left after shifting the byte n
    // through eight steps, so the loop below can take a byte at a time.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    // The cast to unsigned matters: a negative char would be sign-extended before the exclusive
    // or.
    for (size_t i = from; i < data.size(); ++i) c = table[(c ^ static_cast<uint8_t>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Rows bottom up, blue-green-red(-alpha), as Windows bitmaps store them.
std::string bitmapRows(const Canvas& c, bool alpha) {
    std::string s;
    // Rows of three-byte pixels are padded to a multiple of 4. A width of 5 gives 15 bytes and 1
    // of padding; a width of 4 gives 12 and none, thanks to the outer remainder. Four-byte pixels
    // are aligned already.
    const int pad = alpha ? 0 : (4 - (c.width() * 3) % 4) % 4;
    for (int y = c.height() - 1; y >= 0; --y) {
        for (int x = 0; x < c.width(); ++x) {
            Rgba p = c.at(x, y);
            s += char(p.b); s += char(p.g); s += char(p.r);
            if (alpha) s += char(p.a);
        }
        s.append(pad, '\0');
    }
    return s;
}

// --- JPEG ----------------------------------------------------------------------------

constexpr int kZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                             12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                             35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                             58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The example quantisation and Huffman tables of the JPEG standard (ITU T.81, annex K).
constexpr int kLumaQ[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                            14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                            18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                            49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// Both quantisation tables are in plain row order, like the coefficients in encodeBlock; kZigzag
// is applied only when jpegFile writes them out.
constexpr int kChromaQ[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                              24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                              99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// bits[i] is how many codes have length i + 1, and values lists the symbols from the shortest code
// to the longest. The counts must add up to the number of values: jpegFile writes both to the
// file, and HuffCodes walks them together.
struct HuffTable {
    uint8_t bits[16];
    std::vector<uint8_t> values;
};

// DC symbols are bit lengths of a difference, from 0 to 11.
const HuffTable kDcLuma = {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
const HuffTable kDcChroma = {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
// AC symbols pack two numbers: the high four bits count the zeros skipped, the low four give the
// bit length of the coefficient that follows.
const HuffTable kAcLuma = {
    {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
     0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
const HuffTable kAcChroma = {
    {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
     0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
     0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
     0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// Code and length of each symbol, built from the table's counts by length.
struct HuffCodes {
    uint16_t code[256] = {};
    uint8_t size[256] = {};
    // Codes of one length are consecutive, and moving to the next length doubles the counter. For
    // kDcLuma, symbol 0 gets 00, symbols 1 to 5 get 010 to 110, and symbol 6 gets 1110. A decoder
    // rebuilds the same codes from the counts alone, so this order cannot change.
    explicit HuffCodes(const HuffTable& table) {
        uint16_t code_ = 0;
        size_t k = 0;
        for (int len = 1; len <= 16; ++len) {
            for (int i = 0; i < table.bits[len - 1]; ++i, ++k) {
                // The at() call throws if the counts promise more symbols than the table holds.
                code[table.values.at(k)] = code_++;
                size[table.values.at(k)] = static_cast<uint8_t>(len);
            }
            code_ <<= 1;
        }
    }
};

// Packs JPEG codes into bytes, highest bit first. It appends straight to the output string, so
// that string must outlive the writer, and finish must be called before anything else is appended.
class BitWriter {
public:
    explicit BitWriter(std::string& out) : out_(out) {}
    // Writes the low `count` bits of the value; a count of 0 writes nothing, which encodeBlock
    // relies on for a zero difference.
    void put(uint32_t bits, int count) {
        for (int i = count - 1; i >= 0; --i) {
            acc_ = static_cast<uint8_t>((acc_ << 1) | ((bits >> i) & 1));
            if (++n_ == 8) emit();
        }
    }
    void finish() {
        while (n_ != 0) put(1, 1);   // pad with ones
    }

private:
    std::string& out_;
    // The bits not yet written, with n_ saying how many there are; between calls n_ stays from 0
    // to 7.
    uint8_t acc_ = 0;
    int n_ = 0;
    void emit() {
        out_ += char(acc_);
        // Without the zero byte, a decoder would take the 0xFF for the start of a marker.
        if (acc_ == 0xFF) out_ += '\0';   // a data 0xFF is followed by a zero byte
        acc_ = 0;
        n_ = 0;
    }
};

// The number of bits in the magnitude: 0 for 0, 3 for both 5 and -5.
int bitLength(int v) {
    int n = 0;
    for (v = std::abs(v); v; v >>= 1) ++n;
    return n;
}

// Transforms, quantises and entropy-codes one 8x8 block of centred samples. dcPrev carries the
// last DC value of the same colour component from block to block, so each component needs its own
// variable, starting at 0.
void encodeBlock(BitWriter& w, const double block[64], const int q[64], int& dcPrev, const HuffCodes& dc,
                 const HuffCodes& ac) {
    // cosines[x * 8 + u] is the weight of sample x in frequency u; computed once and used for rows
    // and columns alike.
    static const std::array<double, 64> cosines = [] {
        std::array<double, 64> c{};
        for (int x = 0; x < 8; ++x)
            for (int u = 0; u < 8; ++u) c[x * 8 + u] = std::cos((2 * x + 1) * u * std::numbers::pi / 16);
        return c;
    }();
    // The two-dimensional transform is split into two passes, rows and then columns, which takes
    // 16 products a coefficient instead of 64.
    double rows[64];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int x = 0; x < 8; ++x) s += block[y * 8 + x] * cosines[x * 8 + u];
            rows[y * 8 + u] = s * (u == 0 ? 1 / std::numbers::sqrt2 : 1.0) / 2;
        }
    int coef[64];
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double s = 0;
            for (int y = 0; y < 8; ++y) s += rows[y * 8 + u] * cosines[y * 8 + v];
            s *= (v == 0 ? 1 / std::numbers::sqrt2 : 1.0) / 2;
            // Quantising is where detail is lost. A flat block of 64 has a DC value of 512 after
            // both passes, and a divisor of 16 makes it 32; its other coefficients round to 0.
            coef[v * 8 + u] = static_cast<int>(std::lround(s / q[v * 8 + u]));
        }
    // A negative value is stored as v + 2^size - 1, so its first bit is 0 where a positive one has
    // 1. With size 3, 5 is written as 101 and -5 as 010.
    auto value = [&](int v, int size) { w.put(static_cast<uint32_t>(v < 0 ? v + (1 << size) - 1 : v), size); };
    // Only the change from the previous block is coded, since neighbouring blocks tend to have
    // similar averages.
    const int diff = coef[0] - dcPrev;
    dcPrev = coef[0];
    const int dsize = bitLength(diff);
    w.put(dc.code[dsize], dc.size[dsize]);
    value(diff, dsize);
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        // Zigzag order visits low frequencies first, which gathers the zeros into long runs at the
        // end.
        const int c = coef[kZigzag[k]];
        if (c == 0) {
            ++run;
            continue;
        }
        // The run field holds at most 15, so longer runs are broken up with the symbol 0xF0, which
        // stands for 16 zeros. A run of 18 writes it once and leaves 2.
        for (; run > 15; run -= 16) w.put(ac.code[0xF0], ac.size[0xF0]);
        const int size = bitLength(c);
        // With a run of 2 and a coefficient of -5, the size is 3 and the symbol 0x23.
        const int symbol = (run << 4) | size;
        w.put(ac.code[symbol], ac.size[symbol]);
        value(c, size);
        run = 0;
    }
    // Trailing zeros become a single end-of-block code. When the last coefficient is not zero the
    // block is already full, and the code must be left out.
    if (run > 0) w.put(ac.code[0x00], ac.size[0x00]);
}

}  // namespace

// --- Canvas ----------------------------------------------------------------------------

Canvas::Canvas(int width, int height, Rgba ground)
    : w_(width), h_(height), px_(static_cast<size_t>(width) * height, ground) {}

void Canvas::set(int x, int y, Rgba c) {
    // Shapes may hang over the edges because of this test. The pixel is replaced, not blended,
    // even when the colour's alpha is below 255.
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y) * w_ + x] = c;
}

void Canvas::fill(int x, int y, int w, int h, Rgba c) {
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i) set(i, j, c);
}

// The four bands lie inside the rectangle and overlap at the corners, which does no harm because
// painting replaces.
void Canvas::frame(int x, int y, int w, int h, int t, Rgba c) {
    fill(x, y, w, t, c);
    fill(x, y + h - t, w, t, c);
    fill(x, y, t, h, c);
    fill(x + w - t, y, t, h, c);
}

// The centre pixel counts, so the disc is 2r + 1 pixels across.
void Canvas::disc(int cx, int cy, int r, Rgba c) {
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) set(x, y, c);
}

void Canvas::ring(int cx, int cy, int r, int t, Rgba c) {
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            const int d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
            // The outer edge is included and the inner one is not: a radius of 10 and thickness of
            // 2 keep squared distances from 65 to 100.
            if (d <= r * r && d > (r - t) * (r - t)) set(x, y, c);
        }
}

void Canvas::line(int x0, int y0, int x1, int y1, int t, Rgba c) {
    // One step for each pixel of the longer axis leaves no gaps. The minimum of 1 avoids a
    // division by zero when both ends are the same point.
    const int steps = std::max({std::abs(x1 - x0), std::abs(y1 - y0), 1});
    for (int i = 0; i <= steps; ++i) {
        const int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
        // Each step stamps a square of side t. With an even t the square reaches one pixel further
        // left and up: for 4, from x - 2 to x + 1.
        fill(x - t / 2, y - t / 2, t, t, c);
    }
}

void Canvas::gradient(Rgba top, Rgba bottom) {
    for (int y = 0; y < h_; ++y) {
        // The difference is taken as int, so a channel may also fall from top to bottom. Dividing
        // by the height less one makes the last row exactly the bottom colour, and the maximum
        // covers a canvas one row high.
        auto mix = [&](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a + (b - a) * y / std::max(1, h_ - 1)); };
        fill(0, y, w_, 1, {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255});
    }
}

int Canvas::textWidth(const std::string& s, int scale) {
    // Each character takes 6 dots, 5 drawn and 1 of gap, and the last gap is dropped: three
    // characters at scale 2 measure 34. This must match the advance in text.
    return s.empty() ? 0 : static_cast<int>(s.size()) * 6 * scale - scale;
}

void Canvas::text(int x, int y, const std::string& s, int scale, Rgba c) {
    for (char ch : s) {
        // A character without a drawing throws here, after the ones before it have been painted.
        const Glyph* g = glyph(ch);
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (g->rows[row][col] == '#') fill(x + col * scale, y + row * scale, scale, scale, c);
        x += 6 * scale;
    }
}

void Canvas::centredText(int y, const std::string& s, int scale, Rgba c) {
    // Text wider than the canvas gets a negative start and is clipped on both sides.
    text((w_ - textWidth(s, scale)) / 2, y, s, scale, c);
}

// --- Files ------------------------------------------------------------------------------

std::string bmpFile(const Canvas& c) {
    const std::string pixels = bitmapRows(c, false);
    std::string s = "BM";
    le32(s, static_cast<uint32_t>(14 + 40 + pixels.size()));
    le32(s, 0);
    le32(s, 14 + 40);
    // The positive height tells readers that the rows run bottom up, as bitmapRows writes them.
    le32(s, 40); le32(s, c.width()); le32(s, c.height()); le16(s, 1); le16(s, 24);
    le32(s, 0); le32(s, static_cast<uint32_t>(pixels.size())); le32(s, 2835); le32(s, 2835); le32(s, 0); le32(s, 0);
    return s + pixels;
}

std::string icoFile(const Canvas& c) {
    // The directory entry has one byte for each side, and 256 is stored there as 0.
    if (c.width() > 256 || c.height() > 256) throw std::invalid_argument("Icono mayor que 256 puntos");
    const std::string pixels = bitmapRows(c, true);
    // A width of 33 needs two 32-bit words, so 8 bytes a row.
    const uint32_t maskRow = ((c.width() + 31) / 32) * 4;   // 1 bit a pixel, rows padded to 32 bits
    const uint32_t image = 40 + static_cast<uint32_t>(pixels.size()) + maskRow * c.height();
    std::string s;
    le16(s, 0); le16(s, 1); le16(s, 1);
    s += char(c.width() & 0xFF); s += char(c.height() & 0xFF); s += '\0'; s += '\0';
    le16(s, 1); le16(s, 32); le32(s, image); le32(s, 6 + 16);
    // The height counts the colour rows and the mask rows.
    le32(s, 40); le32(s, c.width()); le32(s, c.height() * 2); le16(s, 1); le16(s, 32);
    le32(s, 0); le32(s, image - 40); le32(s, 0); le32(s, 0); le32(s, 0); le32(s, 0);
    s += pixels;
    s.append(maskRow * c.height(), '\0');   // the alpha channel decides; the mask lets every pixel through
    return s;
}

std::string pngFile(const Canvas& c) {
    std::string raw;
    for (int y = 0; y < c.height(); ++y) {
        raw += '\0';   // no filter
        for (int x = 0; x < c.width(); ++x) {
            Rgba p = c.at(x, y);
            raw += char(p.r); raw += char(p.g); raw += char(p.b); raw += char(p.a);
        }
    }
    // A zlib stream of stored deflate blocks, then its Adler-32.
    std::string z = "\x78\x01";
    // A stored block has a 16-bit length, so 70000 bytes go out as blocks of 65535 and 4465. The
    // test for 0 still makes one empty final block when there is no data.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        // The first byte marks the last block; the length and its complement follow, which the
        // decoder compares.
        z += char(at + n >= raw.size() ? 1 : 0);
        le16(z, static_cast<uint32_t>(n));
        le16(z, static_cast<uint32_t>(~n & 0xFFFF));
        z.append(raw, at, n);
        if (raw.empty()) break;
    }
    // The checksum covers the data before it is split into blocks, filter bytes included.
    uint32_t a = 1, b = 0;
    for (unsigned char ch : raw) {
        a = (a + ch) % 65521;
        b = (b + a) % 65521;
    }
    be32(z, (b << 16) | a);

    std::string s = "\x89PNG\r\n\x1a\n";
    auto chunk = [&](const char* type, const std::string& data) {
        be32(s, static_cast<uint32_t>(data.size()));
        // Taken after the length, because the chunk's CRC covers the type and the data only.
        const size_t from = s.size();
        s += type;
        s += data;
        be32(s, crc32(s, from));
    };
    std::string ihdr;
    be32(ihdr, c.width());
    be32(ihdr, c.height());
    ihdr += "\x08\x06";   // 8 bits a channel, RGBA
    ihdr.append(3, '\0');
    chunk("IHDR", ihdr);
    chunk("IDAT", z);
    chunk("IEND", "");
    return s;
}

// Pixels become palette indices in order of first appearance. Alpha plays no part in the key, so
// colours that differ only in alpha share an entry, and the picture comes out opaque.
std::string gifFile(const Canvas& c) {
    std::map<uint32_t, int> index;
    std::vector<Rgba> palette;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            Rgba p = c.at(x, y);
            const uint32_t key = (p.r << 16) | (p.g << 8) | p.b;
            auto [it, fresh] = index.emplace(key, static_cast<int>(palette.size()));
            if (fresh) {
                // An index is one byte, so the 257th distinct colour is refused.
                if (palette.size() == 256) throw std::invalid_argument("Más de 256 colores para un GIF");
                palette.push_back(p);
            }
            pixels.push_back(static_cast<uint8_t>(it->second));
        }
    // The header announces 256 colours, so the table is filled up with black to exactly that many.
    palette.resize(256);

    std::string s = "GIF89a";
    le16(s, c.width());
    le16(s, c.height());
    s += char(0xF7);   // a global table of 256 colours, 8 bits each
    s += '\0';
    s += '\0';
    for (const Rgba& p : palette) { s += char(p.r); s += char(p.g); s += char(p.b); }
    s += ',';
    le16(s, 0); le16(s, 0); le16(s, c.width()); le16(s, c.height());
    s += '\0';
    // LZW with 9-bit codes throughout: a clear code comes before the table would grow
    // past them, so every pixel goes as its own code.
    constexpr int kMin = 8;
    // Codes 0 to 255 are palette indices; 256 clears the decoder's table and 257 ends the data.
    constexpr uint32_t kClear = 1 << kMin, kEnd = kClear + 1;
    s += char(kMin);
    std::string codes;
    uint32_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t code) {
        // GIF packs codes lowest bit first, the opposite of BitWriter. At most 7 bits wait from
        // before, so 16 are in use at once.
        acc |= code << bits;
        for (bits += kMin + 1; bits >= 8; bits -= 8, acc >>= 8) codes += char(acc & 0xFF);
    };
    put(kClear);
    int run = 0;
    for (uint8_t p : pixels) {
        // The decoder adds an entry for each code after the first since a clear, starting at 258.
        // After 254 codes it has reached 510; one more would fill entry 511 and make it read
        // 10-bit codes.
        if (run == (1 << kMin) - 2) {
            put(kClear);
            run = 0;
        }
        put(p);
        ++run;
    }
    put(kEnd);
    if (bits > 0) codes += char(acc & 0xFF);
    // Data travels in sub-blocks of up to 255 bytes, each led by its length; the zero byte written
    // after them ends the list.
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, codes.size() - at);
        s += char(n);
        s.append(codes, at, n);
    }
    s += '\0';
    s += ';';
    return s;
}

// Writes the header segments in order, then one interleaved scan. Each segment length counts its
// own two bytes but not the marker.
std::string jpegFile(const Canvas& c, int quality) {
    // A percentage applied to the standard tables: quality 50 leaves them as they are, and 90
    // gives 20, which turns a divisor of 16 into 3.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    int q[2][64];
    for (int i = 0; i < 64; ++i) {
        // A divisor of 0 would break the division in encodeBlock, and one above 255 would not fit
        // the byte it is stored in.
        q[0][i] = std::clamp((kLumaQ[i] * scale + 50) / 100, 1, 255);
        q[1][i] = std::clamp((kChromaQ[i] * scale + 50) / 100, 1, 255);
    }
    std::string s = "\xFF\xD8";
    s += "\xFF\xE0";
    be16(s, 16);
    // The explicit length keeps the zero bytes inside the literal, where a plain append would stop
    // at the first.
    s.append("JFIF\0\x01\x01\0", 8);
    be16(s, 1); be16(s, 1);
    s.append(2, '\0');
    for (int t = 0; t < 2; ++t) {
        s += "\xFF\xDB";
        be16(s, 67);
        s += char(t);
        for (int k = 0; k < 64; ++k) s += char(q[t][kZigzag[k]]);
    }
    s += "\xFF\xC0";
    be16(s, 17);
    s += char(8);
    be16(s, c.height());
    be16(s, c.width());
    s += char(3);
    // 0x11 gives each component one block per unit, so none is subsampled. Component 1 uses
    // quantisation table 0, the other two table 1.
    for (int id = 1; id <= 3; ++id) { s += char(id); s += char(0x11); s += char(id == 1 ? 0 : 1); }
    // The high digit of the id is 0 for DC and 1 for AC, the low one is the table number; the scan
    // header refers to the same numbers.
    const std::pair<int, const HuffTable*> tables[] = {{0x00, &kDcLuma}, {0x10, &kAcLuma}, {0x01, &kDcChroma}, {0x11, &kAcChroma}};
    for (const auto& [id, table] : tables) {
        s += "\xFF\xC4";
        be16(s, static_cast<uint32_t>(2 + 1 + 16 + table->values.size()));
        s += char(id);
        for (uint8_t n : table->bits) s += char(n);
        for (uint8_t v : table->values) s += char(v);
    }
    s += "\xFF\xDA";
    be16(s, 12);
    s += char(3);
    for (int id = 1; id <= 3; ++id) { s += char(id); s += char(id == 1 ? 0x00 : 0x11); }
    s += char(0); s += char(63); s += char(0);

    const HuffCodes dcL(kDcLuma), acL(kAcLuma), dcC(kDcChroma), acC(kAcChroma);
    BitWriter w(s);
    int prev[3] = {0, 0, 0};
    for (int by = 0; by < c.height(); by += 8)
        for (int bx = 0; bx < c.width(); bx += 8) {
            double block[3][64];
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) {
                    // Edge pixels repeat to fill the last blocks.
                    Rgba p = c.at(std::min(bx + x, c.width() - 1), std::min(by + y, c.height() - 1));
                    // Brightness is shifted to run from -128 to 127. The colour differences below
                    // are already centred on zero and need no shift.
                    block[0][y * 8 + x] = 0.299 * p.r + 0.587 * p.g + 0.114 * p.b - 128;
                    block[1][y * 8 + x] = -0.168736 * p.r - 0.331264 * p.g + 0.5 * p.b;
                    block[2][y * 8 + x] = 0.5 * p.r - 0.418688 * p.g - 0.081312 * p.b;
                }
            // The order of the three calls must match the component order in the scan header.
            encodeBlock(w, block[0], q[0], prev[0], dcL, acL);
            encodeBlock(w, block[1], q[1], prev[1], dcC, acC);
            encodeBlock(w, block[2], q[1], prev[2], dcC, acC);
        }
    // The last partial byte must be out before the end marker, which has to start on a whole byte.
    w.finish();
    s += "\xFF\xD9";
    return s;
}

}  // namespace demo
