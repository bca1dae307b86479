// The morbidity bars of both "Reportes" popups on the real program, over a demo root
// with generated discharges and emergency attentions: each bar makes its workbook and
// opens it with the desktop's program (a stand-in that notes what it was given), and a
// discharge form open meanwhile keeps looking codes up and saving.
#include <QtTest>

#include <QElapsedTimer>
#include <QList>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTimer>

#include <map>

#include "app/tests/demo_program.h"
#include "app/tests/desktop_stand_in.h"
#include "app/tests/discharge_typing.h"
#include "core/text.h"
#include "workbook/workbook.h"

namespace {

constexpr size_t kRecords = 600;

// Diagnosis slots filled in the records of the table; of emergencies, those of type "D" alone.
size_t mentions(const std::string& path, bool definitiveOnly) {
    dbf::Table t = dbf::Table::open(path, dbf::Access::ReadOnly);
    size_t n = 0;
    for (const dbf::Record& r : t.readAll())
        for (int k = 1; k <= 4; ++k) {
            const std::string slot = std::to_string(k);
            if (core::rtrim(r.text("coddiag" + slot)).empty()) continue;
            if (definitiveOnly && core::rtrim(r.text("tipdiag" + slot)) != "D") continue;
            ++n;
        }
    return n;
}

}  // namespace

class MorbidityBarsTest : public QObject, protected DischargeTyping {
    Q_OBJECT

    DesktopStandIn desktop;
    std::unique_ptr<DemoProgram> demo;

    UserDriver& user() override { return *demo->user; }

    std::vector<std::string> openedFiles() const { return desktop.files(); }

    // The demo's templates are .xltx: each report first says that its .XLT is missing,
    // and the user goes on at once with a key unless the test does it itself.
    void start(bool endTemplateWaits = true) {
        demo = std::make_unique<DemoProgram>();
        demo->generate(kRecords);
        demo->start();
        user().answer("Activar la búsqueda por descripción", Qt::Key_Escape);
        if (endTemplateWaits) user().endWaits("No existe el archivo");
    }

    void downTo(const QString& caption) { ::downTo(user(), caption); }
    workbook::Workbook lastWorkbook(size_t count) { return desktop.last(count); }

    // The sum of the total column (the last one) of the data rows.
    static double totals(workbook::Sheet& h, std::uint32_t totalColumn) {
        double sum = 0;
        for (std::uint32_t r = 12; std::holds_alternative<std::string>(h.value(r, 1)); ++r)
            sum += std::get<double>(h.value(r, totalColumn));
        return sum;
    }

private slots:
    void cleanup() {
        demo.reset();
        form = nullptr;
        desktop.forget();
    }

    void everyMorbidityBarMakesItsWorkbook() {
        start();
        MainWindow& main = demo->main();
        for (const char* popup : {"hospitalizacion_rep_mob", "emergencia_rep_mob", "emergencia_rep_afec"})
            for (int bar = 1; bar <= 4; ++bar) QVERIFY2(main.bar(popup, bar)->isEnabled(), popup);

        // Hospitalización > Reportes > Morbilidad > Según Sub-Categoria, by keys.
        user().press(Qt::Key_E, Qt::AltModifier);
        user().press(Qt::Key_Down);
        downTo("Reportes");
        user().press(Qt::Key_Right);
        downTo("Morbilidad");
        user().press(Qt::Key_Right);
        QCOMPARE(highlighted(), QString("Según Sub-Categoria"));
        user().press(Qt::Key_Return);
        {
            workbook::Workbook book = lastWorkbook(1);
            workbook::Sheet& h = book.sheet("Hoja1");
            QCOMPARE(std::get<std::string>(h.value("A4")),
                     std::string("Morbilidad de Hospitalización según Sub-Categoría por Sexo"));
            QCOMPARE(std::get<std::string>(h.value("B6")), std::string("Establecimiento :"));
            QCOMPARE(std::get<std::string>(h.value("C6")),
                     std::string(DemoProgram::kHospital) + " - HOSPITAL DE APOYO VILLA EL SALVADOR");
            QCOMPARE(std::get<std::string>(h.value("A8")), std::string("Sub-Categoria"));
            // Every generated code is in the catalogues: each filled slot counts once.
            QCOMPARE(totals(h, 13), double(mentions(demo->root + "/Data/egresos.dbf", false)));
        }
        QVERIFY(std::filesystem::path(openedFiles().back()).parent_path().filename() == "Reportes");

        // Emergencia > Reportes > Afecciones por Tipo de Diagnóstico > Según Capitulo.
        user().press(Qt::Key_M, Qt::AltModifier);
        user().press(Qt::Key_Down);
        downTo("Reportes");
        user().press(Qt::Key_Right);
        downTo("Afecciones por Tipo de Diagnóstico ");
        user().press(Qt::Key_Right);
        downTo("Según Capitulo");
        user().press(Qt::Key_Return);
        {
            workbook::Workbook book = lastWorkbook(2);
            workbook::Sheet& h = book.sheet("Hoja1");
            QCOMPARE(std::get<std::string>(h.value("A4")),
                     std::string("Afecciones de Emergencias por Tipo de Diagnóstico según Capitulo por Sexo"));
            QCOMPARE(totals(h, 14), double(mentions(demo->root + "/Data/emergencias.dbf", false)));
        }

        // The other bars, each with its title.
        const std::map<std::string, std::string> kinds = {
            {"hospitalizacion_rep_mob", "Morbilidad de Hospitalización según "},
            {"emergencia_rep_mob", "Morbilidad de Emergencias según "},
            {"emergencia_rep_afec", "Afecciones de Emergencias por Tipo de Diagnóstico según "}};
        const char* words[] = {"Sub-Categoría", "Categoria", "Grupo", "Capitulo"};
        size_t count = 2;
        for (const auto& [popup, start] : kinds)
            for (int bar = 1; bar <= 4; ++bar) {
                if ((popup == "hospitalizacion_rep_mob" && bar == 1) || (popup == "emergencia_rep_afec" && bar == 4)) continue;
                main.bar(popup, bar)->trigger();
                workbook::Workbook book = lastWorkbook(++count);
                workbook::Sheet& h = book.sheet("Hoja1");
                QCOMPARE(std::get<std::string>(h.value("A4")), start + words[bar - 1] + " por Sexo");
                if (popup == "emergencia_rep_mob")
                    QCOMPARE(totals(h, 13), double(mentions(demo->root + "/Data/emergencias.dbf", true)));
            }
        QCOMPARE(count, size_t(12));
        QVERIFY(user().unexpected.isEmpty());
        QVERIFY(user().boxes.isEmpty());
    }

    // Each template wait shows "No existe el archivo" with the name tried, ".XLT" before
    // ".XLTX", for up to 10 seconds; a click or a key ends it at once.
    void aMissingTemplateIsSaidAndAClickOrAKeyGoesOn() {
        start(false);
        MainWindow& main = demo->main();
        QStringList waits;
        QList<qint64> shownFor;   // how long each wait stood after the user's click or key
        QPointer<QWidget> seen;
        bool standing = false;
        QElapsedTimer since;
        QTimer poll;
        connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = UserDriver::statusWindow();
            if (standing && (!seen || w != seen)) {
                shownFor << since.elapsed();
                standing = false;
            }
            if (!w || w == seen || !UserDriver::statusText().startsWith("No existe el archivo")) return;
            seen = w;
            standing = true;
            waits << UserDriver::statusText();
            since.start();
            // A click on the first wait, a key on the second, as a user does either.
            if (waits.size() % 2) QTest::mouseClick(&main, Qt::LeftButton);
            else QTest::keyClick(&main, Qt::Key_A);
        });
        poll.start(5);
        auto quick = [&] {
            for (qint64 ms : shownFor)
                if (ms > 5000) return false;
            return shownFor.size() == waits.size();
        };

        // Only the .xltx: the .XLT is said missing, then the report goes on with the .xltx.
        main.bar("hospitalizacion_rep_mob", 1)->trigger();
        QCOMPARE(waits, QStringList{"No existe el archivo R03_Morbilidad_ev2.XLT"});
        QTRY_VERIFY2(quick(), qPrintable(QString("%1 ms").arg(shownFor.value(0))));
        QCOMPARE(std::get<std::string>(lastWorkbook(1).sheet("Hoja1").value("A8")), std::string("Sub-Categoria"));

        // Neither: both are said, in that order, and nothing is made.
        waits.clear();
        shownFor.clear();
        std::filesystem::remove(demo->root + "/Plantillas/R03_Morbilidad_ev2.xltx");
        main.bar("hospitalizacion_rep_mob", 1)->trigger();
        QCOMPARE(waits, (QStringList{"No existe el archivo R03_Morbilidad_ev2.XLT",
                                     "No existe el archivo R03_Morbilidad_ev2.XLTX"}));
        QTRY_VERIFY2(quick(), qPrintable(QString("%1, %2 ms").arg(shownFor.value(0)).arg(shownFor.value(1))));
        QTest::qWait(200);
        QCOMPARE(openedFiles().size(), size_t(1));
        QVERIFY(std::filesystem::is_empty(demo->root + "/Temp"));
        QVERIFY(user().boxes.isEmpty());
    }

    void aDischargeFormOpenDuringAReportKeepsWorking() {
        start();
        openNewDischarge(demo->main());

        // A report runs from the menu while the form waits for its first field.
        demo->main().bar("hospitalizacion_rep_mob", 2)->trigger();
        QCOMPARE(std::get<std::string>(lastWorkbook(1).sheet("Hoja1").value("A8")), std::string("Categoria"));

        typeAndSaveOne();
    }

    // A workbook that no program opens: the stop box says Excel is missing, and the
    // workbook stays in Reportes/ with no work table left in Temp/.
    void aWorkbookThatNoProgramOpensShowsTheStopBox() {
        start();
        desktop.refuse();
        const QString box = QString::fromUtf8(
            "No se puede procesar el archivo porque no tiene la aplicación\nMicrosoft Excel instalada en su computador.");
        user().answer(box, Qt::Key_Return);
        demo->main().bar("hospitalizacion_rep_mob", 2)->trigger();
        QCOMPARE(user().boxes, QStringList{box});
        QCOMPARE(openedFiles().size(), size_t(1));
        QVERIFY(std::filesystem::exists(openedFiles().back()));
        QCOMPARE(std::filesystem::path(openedFiles().back()).parent_path().filename(), std::filesystem::path("Reportes"));
        QVERIFY(std::filesystem::is_empty(demo->root + "/Temp"));
        QVERIFY(UserDriver::statusText() != QString("Listo...."));
    }
};

QTEST_MAIN(MorbidityBarsTest)
#include "morbidity_bars_test.moc"
