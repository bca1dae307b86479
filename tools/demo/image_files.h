// Pictures drawn by code and written in the file formats the program's windows load
// (BMP, ICO, PNG, GIF, JPEG), so the demo root needs no binary file of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// An RGBA colour; alpha 255 is opaque.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

class Canvas {
public:
    Canvas(int width, int height, Rgba ground);
    int width() const { return w_; }
    int height() const { return h_; }
    Rgba at(int x, int y) const { return px_[static_cast<size_t>(y) * w_ + x]; }
    void set(int x, int y, Rgba c);   // outside the canvas: nothing

    void fill(int x, int y, int w, int h, Rgba c);
    void frame(int x, int y, int w, int h, int thickness, Rgba c);
    void disc(int cx, int cy, int radius, Rgba c);
    void ring(int cx, int cy, int radius, int thickness, Rgba c);
    void line(int x0, int y0, int x1, int y1, int thickness, Rgba c);
    // A top-to-bottom blend of two colours over the whole canvas.
    void gradient(Rgba top, Rgba bottom);
    // Capitals, digits and a few signs in a 5x7 type, each dot `scale` pixels wide.
    void text(int x, int y, const std::string& s, int scale, Rgba c);
    static int textWidth(const std::string& s, int scale);
    // Text centred across the canvas.
    void centredText(int y, const std::string& s, int scale, Rgba c);

private:
    int w_, h_;
    std::vector<Rgba> px_;
};

// 24-bit Windows bitmap.
std::string bmpFile(const Canvas& c);
// Windows icon with one 32-bit image; alpha kept.
std::string icoFile(const Canvas& c);
// PNG, RGBA, uncompressed deflate blocks.
std::string pngFile(const Canvas& c);
// GIF89a with one palette of the canvas's colours (at most 256; more is refused).
std::string gifFile(const Canvas& c);
// Baseline JPEG, colour, no subsampling.
std::string jpegFile(const Canvas& c, int quality = 90);

}  // namespace demo
