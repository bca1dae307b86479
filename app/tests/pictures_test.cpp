// The demo root's pictures as Qt's own readers decode them, and the windows that show
// them; without the pictures the same windows still open.
#include <QtTest>

#include <QImageReader>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPushButton>

#include <filesystem>

#include "app/registration/egre_hosp.h"
#include "app/shell/small_windows.h"
#include "app/tests/demo_program.h"
#include "tools/demo/pictures.h"

namespace {

// How far a decoded picture is from what was drawn: the mean difference of a channel.
double meanDifference(const QImage& decoded, const demo::Canvas& drawn, bool alpha) {
    // The loops run over the drawn size, so the decoded image must be at least that large; the
    // test compares the sizes before it calls this.
    double sum = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const demo::Rgba d = drawn.at(x, y);
            const QRgb p = decoded.pixel(x, y);
            if (alpha && d.a == 0) {
                // A fully transparent pixel has no visible colour, so a decoder may return any
                // colour there; a pixel decoded as opaque adds 255 to the sum.
                sum += qAlpha(p);   // only its transparency counts
                continue;
            }
            // The alpha of these pixels is not compared. Channels off by 3, 0 and 0 add 1.0 for
            // the pixel.
            sum += (std::abs(qRed(p) - d.r) + std::abs(qGreen(p) - d.g) + std::abs(qBlue(p) - d.b)) / 3.0;
        }
    return sum / (drawn.width() * drawn.height());
}

// The label is found by its object name, which must equal the picture's file name; a missing label
// and an empty pixmap both give false.
bool shows(QWidget* w, const char* file) {
    auto* label = w->findChild<QLabel*>(file);
    return label && !label->pixmap().isNull();
}

}  // namespace

class PicturesTest : public QObject {
    Q_OBJECT

private slots:
    void qtReadsEveryPictureAsItWasDrawn() {
        DemoProgram demo;
        for (const demo::Picture& p : demo::pictures()) {
            const QString path = QString::fromStdString(demo.root + "/imagen/" + p.file);
            QImageReader reader(path);
            const QImage image = reader.read();
            QVERIFY2(!image.isNull(), qPrintable(QString::fromStdString(p.file) + ": " + reader.errorString()));
            QCOMPARE(image.size(), QSize(p.canvas.width(), p.canvas.height()));
            const bool lossy = p.file.ends_with(".jpg");
            // The alpha flag comes from the image as decoded, before the conversion, because
            // ARGB32 has an alpha channel whatever the file held.
            const double off = meanDifference(image.convertToFormat(QImage::Format_ARGB32), p.canvas,
                                              image.hasAlphaChannel());
            // JPEG compression alters colours, so a mean below 3.0 passes there; a picture of
            // another format must come back exact.
            QVERIFY2(lossy ? off < 3.0 : off == 0.0, qPrintable(QString("%1: %2").arg(p.file.c_str()).arg(off)));
        }
    }

    void theWindowsShowTheirPictures() {
        DemoProgram demo;
        core::Folders folders = demo.folders();
        splash s(folders);
        QVERIFY(shows(&s, "splash.png"));
        acerca a(folders);
        QVERIFY(shows(&a, "logotruv.gif") && shows(&a, "logodorva.gif"));
        // The two windows above need just the folders; those below take the program's context, so
        // the program is started first.
        demo.start();
        login l(demo.program->context());
        QVERIFY(shows(&l, "login.png"));
        usuario u(demo.program->context());
        QVERIFY(shows(&u, "usuario.jpg"));
        QVERIFY(!u.windowIcon().isNull());
        QVERIFY(!demo.main().windowIcon().isNull());
        QVERIFY(demo.main().workspace()->background().style() == Qt::TexturePattern);

        QMdiSubWindow* sub = openEgreHosp(demo.program->context(), demo.main(), nullptr);
        QVERIFY(sub && !sub->windowIcon().isNull());
        for (QPushButton* b : sub->widget()->findChildren<QPushButton*>())
            if (b->objectName().startsWith("btn")) QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
    }

    void withoutPicturesTheWindowsOpenAllTheSame() {
        DemoProgram demo;
        // The folder goes before the splash is made and the program is started, so both meet the
        // missing pictures.
        std::filesystem::remove_all(demo.root + "/imagen");
        splash s(demo.folders());
        QVERIFY(!shows(&s, "splash.png"));
        demo.start();
        QVERIFY(demo.main().isVisible());
        QMdiSubWindow* sub = openEgreHosp(demo.program->context(), demo.main(), nullptr);
        QVERIFY(sub && sub->isVisible());
    }
};

QTEST_MAIN(PicturesTest)
#include "pictures_test.moc"
