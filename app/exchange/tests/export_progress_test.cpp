// "Reporte Plano" over 600,000 discharges, an export of more than a second: while
// it runs, the main window's status line says how far it is, the window keeps taking its
// events and stays open, "Generar" and "Salir" are off, and the program's menus take no
// clicks.
#include <QtTest>

#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>

#include <filesystem>

#include "app/tests/window_active.h"
#include "app/exchange/d_exportar.h"
#include "app/program.h"
#include "app/tests/user_driver.h"
#include "exchange/tests/installation.h"

namespace fs = std::filesystem;
using exchange_test::Installation;

class ExportProgressTest : public QObject {
    Q_OBJECT

private slots:
    void theStatusLineMovesAndTheWindowAnswersWhileItExports() {
        Installation in;
        in.configure("1", "23", "01", "01", "0000006213", 2024);
        in.generate(600000, 0, 2024, 41);
        Program p(in.ctx->folders, &in.ui);
        p.afterLogin(false);
        p.window().show();
        QVERIFY(waitActive(&p.window()));
        UserDriver user(&p.window());

        // What a watch every 20 ms sees while the export runs.
        QStringList said;
        int ticks = 0, shownTicks = 0, offWhileShown = 0, menusTaken = 0;
        bool closedMeanwhile = false, tried = false;
        qint64 took = 0;
        bool ran = false;
        user.whenOpens("d_exportar", [&](QWidget* dialog) {
            auto* d = qobject_cast<d_exportar*>(dialog);
            QVERIFY(d);
            ran = true;
            d->desde->setFocus();
            d->desde->selectAll();
            user.type("01012024");
            user.press(Qt::Key_Return);
            d->hasta->selectAll();
            user.type("31122024");
            user.press(Qt::Key_Return);
            QAction* menu = p.window().menuBar()->actions().value(0);
            QVERIFY(menu);
            QTimer watch;
            connect(&watch, &QTimer::timeout, [&] {
                ++ticks;
                const QString line = p.window().statusBar()->currentMessage();
                if (!line.isEmpty() && (said.isEmpty() || said.back() != line)) said << line;
                const bool running = !d->generar->isEnabled() && !d->salir->isEnabled();
                if (!line.isEmpty()) {
                    ++shownTicks;
                    if (running) ++offWhileShown;
                }
                // Closing, Escape and the menus are refused while it runs.
                if (running && !tried && !said.isEmpty()) {
                    tried = true;
                    QTest::keyClick(d, Qt::Key_Escape);
                    d->close();
                    closedMeanwhile = !d->isVisible();
                    QTest::mouseClick(p.window().menuBar(), Qt::LeftButton, {},
                                      p.window().menuBar()->actionGeometry(menu).center());
                    if (QApplication::activePopupWidget()) ++menusTaken;
                }
            });
            watch.start(20);
            QElapsedTimer clock;
            clock.start();
            user.click(d->generar);
            took = clock.elapsed();
            watch.stop();
            QVERIFY(d->generar->isEnabled() && d->salir->isEnabled());
            QVERIFY(d->isVisible());
            user.click(d->salir);
        });
        p.window().bar("hospitalizacion_rep", 15)->trigger();
        QVERIFY(ran);
        QVERIFY(fs::exists(in.root + "/interfa/egresos/trama/R_PLANO.xlsx"));
        qInfo() << "export took" << took << "ms, the watch ran" << ticks << "times, saw" << said;
        QVERIFY2(took > 1000, "the table must be large enough to take more than a second");
        // The line moved: several counts, each further on, of the records in the range.
        QVERIFY(said.size() >= 3);
        const QRegularExpression count("^Exportando ([0-9,]+) de 600,000 registros$");
        long before = 0;
        for (const QString& line : said) {
            const QRegularExpressionMatch m = count.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const long done = m.captured(1).remove(',').toLong();
            QVERIFY(done > before && done <= 600000);
            before = done;
        }
        // The window answered all along, its buttons off, and took no closing.
        QVERIFY(ticks >= 5);
        QVERIFY(shownTicks >= 3);
        QCOMPARE(offWhileShown, shownTicks);
        QVERIFY(tried);
        QVERIFY(!closedMeanwhile);
        QCOMPARE(menusTaken, 0);
        QVERIFY(p.window().statusBar()->currentMessage().isEmpty());
        QVERIFY(user.unexpected.isEmpty());
    }
};

QTEST_MAIN(ExportProgressTest)
#include "export_progress_test.moc"
