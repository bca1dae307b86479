/*
 * Draws a fixed set of small pictures in memory and turns any of them into the bytes of an image
 * file. Each drawing function starts from a canvas of one colour and paints shapes over it, later
 * ones covering earlier ones, so the order of the calls is part of the picture. The list pairs
 * each canvas with a file name, and the extension of that name later selects the encoder.
 */
#include "tools/demo/pictures.h"

#include <stdexcept>

namespace demo {
namespace {

// Alpha 0, the ground of the window icons and the exchange pictures.
constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kWhite{255, 255, 255};
constexpr Rgba kBlack{0, 0, 0};
constexpr Rgba kFace{240, 240, 240};   // the toolbar buttons' ground
constexpr Rgba kRed{200, 16, 46};
constexpr Rgba kNavy{16, 46, 110};
constexpr Rgba kSky{120, 170, 225};
constexpr Rgba kGreen{30, 140, 60};
constexpr Rgba kGrey{110, 110, 110};
constexpr Rgba kBrown{150, 95, 40};
constexpr Rgba kYellow{240, 200, 40};

// The application's mark: a white disc with a red cross.
void mark(Canvas& c, int cx, int cy, int r) {
    c.disc(cx, cy, r, kWhite);
    // Sizes follow the radius in whole numbers: for r = 15 the arm is 9 and the half thickness 3,
    // so the bars are 18 long and 6 thick. Below a radius of 5 the half thickness is 0 and no
    // cross appears.
    const int arm = r * 5 / 8, half = r / 5;
    c.fill(cx - half, cy - arm, 2 * half, 2 * arm, kRed);
    c.fill(cx - arm, cy - half, 2 * arm, 2 * half, kRed);
}

Canvas vakIcon() {
    Canvas c(32, 32, kClear);
    mark(c, 16, 16, 15);
    return c;
}

Canvas almacen() {   // a storage box
    Canvas c(32, 32, kClear);
    c.fill(4, 10, 24, 18, kBrown);
    // The lid is two pixels wider than the box on each side and covers its top two rows. The
    // outlines come after both fills, which would otherwise hide them.
    c.fill(2, 6, 28, 6, {180, 125, 60});
    c.frame(4, 10, 24, 18, 1, kBlack);
    c.frame(2, 6, 28, 6, 1, kBlack);
    c.fill(12, 14, 8, 3, kBlack);
    return c;
}

Canvas binoculars() {
    Canvas c(32, 32, kClear);
    c.disc(9, 20, 7, kBlack);
    c.disc(23, 20, 7, kBlack);
    // Smaller discs over the black ones leave a rim of about three pixels around each lens.
    c.disc(9, 20, 4, kSky);
    c.disc(23, 20, 4, kSky);
    c.fill(7, 6, 5, 10, kBlack);
    c.fill(20, 6, 5, 10, kBlack);
    c.fill(12, 12, 8, 4, kGrey);
    return c;
}

Canvas options() {   // a gear
    Canvas c(32, 32, kClear);
    // Eight teeth of 5 by 5 pixels, given by their top left corners. The disc drawn next covers
    // their inner edges and joins them to the wheel.
    for (auto [x, y] : {std::pair{14, 1}, {14, 26}, {1, 14}, {26, 14}, {5, 5}, {23, 5}, {5, 23}, {23, 23}})
        c.fill(x, y, 5, 5, kGrey);
    c.disc(16, 16, 11, kGrey);
    // The hub goes last, in the clear colour; drawn before the wheel it would be painted over.
    c.disc(16, 16, 4, kClear);
    return c;
}

Canvas person() {
    Canvas c(32, 32, kClear);
    c.disc(16, 10, 7, {230, 180, 140});
    // Centred on the last row, so only the upper half falls on the canvas and forms the shoulders.
    // It starts at row 18, just under the head, which ends at row 17.
    c.disc(16, 31, 13, kNavy);
    c.fill(0, 31, 32, 1, kClear);
    return c;
}

Canvas tool(const char* which) {
    Canvas c(16, 16, kFace);
    // Made a string so that == compares the text and not the pointers.
    const std::string w = which;
    if (w == "new") {   // a blank page, its corner folded
        c.fill(3, 1, 10, 14, kWhite);
        c.frame(3, 1, 10, 14, 1, kBlack);
        // Painting the corner in the ground colour removes that part of the page and its frame;
        // the slanted line then closes the outline.
        c.fill(10, 1, 3, 3, kFace);
        c.line(9, 1, 12, 4, 1, kBlack);
    } else if (w == "edit") {   // a pencil
        c.line(3, 12, 12, 3, 3, kYellow);
        c.line(2, 13, 3, 12, 2, kBlack);
        c.fill(12, 2, 2, 2, kRed);
    } else if (w == "delete") {
        c.line(3, 3, 12, 12, 3, kRed);
        c.line(12, 3, 3, 12, 3, kRed);
    } else if (w == "save") {   // a diskette
        c.fill(2, 2, 12, 12, kNavy);
        c.fill(4, 2, 8, 5, kWhite);
        c.fill(5, 10, 6, 4, kGrey);
    } else if (w == "find") {   // a magnifying glass
        c.ring(6, 6, 5, 2, kBlack);
        c.disc(6, 6, 3, kSky);
        c.line(10, 10, 14, 14, 3, kBrown);
    } else if (w == "cerrar") {   // a door standing open
        c.fill(3, 1, 9, 14, kBrown);
        c.frame(3, 1, 9, 14, 1, kBlack);
        c.fill(9, 8, 2, 2, kYellow);
    } else {
        // A misspelt name stops the building of the whole list instead of leaving an empty button.
        throw std::invalid_argument("Sin dibujo para " + w);
    }
    return c;
}

// The exchange windows' pictures: a tray with an arrow out, in, or a tick.
Canvas exchange(const char* which) {
    Canvas c(64, 64, kClear);
    const std::string w = which;
    c.fill(8, 44, 48, 12, kGrey);
    c.fill(12, 44, 40, 4, {170, 170, 170});
    // Any name other than these two gets the tick, without an error.
    if (w == "envio" || w == "recep") {
        const Rgba colour = w == "envio" ? kNavy : kGreen;
        c.fill(27, 10, 10, 26, colour);
        for (int i = 0; i < 12; ++i) {
            // The arrowhead is built from rows 2 * i wide. Going out, the rows move down from 6
            // and the tip is on top; coming in, they move up from 40 and the tip is at the bottom.
            // At i = 0 the width is 0, so the first visible row has two pixels.
            const int y = w == "envio" ? 6 + i : 40 - i;
            c.fill(32 - i, y, 2 * i, 1, colour);
        }
    } else {
        c.line(18, 26, 28, 36, 6, kGreen);
        c.line(28, 36, 46, 12, 6, kGreen);
    }
    return c;
}

Canvas splash() {
    Canvas c(440, 240, kNavy);
    // The gradient comes before the mark and the texts, since it paints the ground they stand on.
    c.gradient(kNavy, kSky);
    mark(c, 70, 90, 46);
    c.text(140, 52, "VAKO", 11, kWhite);
    c.centredText(170, "APLICATIVO VAKO V1.1", 3, kWhite);
    c.centredText(205, "REGISTRO DE EGRESOS Y EMERGENCIAS", 2, kWhite);
    return c;
}

Canvas banner(const std::string& caption) {
    Canvas c(360, 90, kNavy);
    c.gradient(kNavy, kSky);
    mark(c, 45, 45, 32);
    c.text(95, 14, "VAKO", 7, kWhite);
    c.text(95, 68, caption, 2, kWhite);
    return c;
}

Canvas background() {
    Canvas c(800, 600, kSky);
    c.gradient({200, 220, 240}, {120, 160, 210});
    mark(c, 400, 230, 120);
    c.centredText(390, "APLICATIVO VAKO V1.1", 5, kNavy);
    c.centredText(450, "REGISTRO DE EGRESOS Y EMERGENCIAS - 15/06/2016", 2, kNavy);
    return c;
}

Canvas logo(const std::string& name, Rgba ground) {
    Canvas c(120, 60, ground);
    c.frame(0, 0, 120, 60, 3, kWhite);
    c.centredText(20, name, 3, kWhite);
    return c;
}

}  // namespace

// Everything is drawn on the first call and kept for the rest of the run. Pictures with a clear
// ground are named .ico or .png here; those going to .bmp, .gif and .jpg have a solid one, which
// matters for JPEG as it has no transparency.
const std::vector<Picture>& pictures() {
    static const std::vector<Picture> all = {
        {"VAK.ICO", vakIcon()},
        {"almacen.ico", almacen()},
        {"binoc.ico", binoculars()},
        {"my options.ico", options()},
        {"user.ico", person()},
        {"new.bmp", tool("new")},
        {"edit.bmp", tool("edit")},
        {"delete.bmp", tool("delete")},
        {"save.bmp", tool("save")},
        {"find.bmp", tool("find")},
        {"cerrar.bmp", tool("cerrar")},
        {"d_envio.png", exchange("envio")},
        {"d_recep.png", exchange("recep")},
        {"d_calidad.png", exchange("calidad")},
        {"splash.png", splash()},
        {"login.png", banner("REGISTRO DE ACCESO")},
        {"usuario.jpg", banner("CAMBIO DE CLAVE")},
        {"vak.jpg", background()},
        {"logotruv.gif", logo("TRUV", kNavy)},
        {"logodorva.gif", logo("DORVA", {120, 20, 40})},
    };
    return all;
}

std::string pictureFile(const Picture& p) {
    const std::string& f = p.file;
    // For "my options.ico" this gives "ico". Without a dot, rfind returns npos, adding 1 wraps to
    // 0, and the whole name is taken as the extension.
    const std::string ext = f.substr(f.rfind('.') + 1);
    // Case counts: "ICO" and "ico" are both accepted, the other formats in lower case only.
    if (ext == "ICO" || ext == "ico") return icoFile(p.canvas);
    if (ext == "bmp") return bmpFile(p.canvas);
    if (ext == "png") return pngFile(p.canvas);
    if (ext == "gif") return gifFile(p.canvas);
    if (ext == "jpg") return jpegFile(p.canvas);
    throw std::invalid_argument("Formato de imagen desconocido: " + f);
}

}  // namespace demo
