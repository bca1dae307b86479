// The morbidity bars of both "Reportes" popups on the real program, over a demo root
// with generated discharges and emergency attentions: each bar makes its workbook and
// opens it with the desktop's program (a stand-in that notes what it was given), and a
// discharge form open meanwhile keeps looking codes up and saving.
#include <QtTest>

#include <QMdiSubWindow>
#include <QMenu>

#include <fstream>
#include <map>

#include "app/tests/demo_program.h"
#include "app/tests/discharge_typing.h"
#include "core/text.h"
#include "tools/demo/generator.h"
#include "workbook/workbook.h"

namespace {

constexpr size_t kRecords = 600;

// The active popup's highlighted bar.
QString highlighted() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    return menu && menu->activeAction() ? menu->activeAction()->text() : QString();
}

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

    TestDir bin;
    std::string opened = bin.file("abiertos.txt");
    std::unique_ptr<DemoProgram> demo;

    UserDriver& user() override { return *demo->user; }

    // The files the desktop's program was asked to open, in order.
    std::vector<std::string> openedFiles() const {
        std::vector<std::string> out;
        std::ifstream in(opened);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }

    void start() {
        demo = std::make_unique<DemoProgram>();
        const std::string data = demo->root + "/Data/";
        dbf::Table egresos = dbf::Table::open(data + "egresos.dbf");
        demo::generateDischarges(egresos, data, kRecords, core::today().year, 7);
        dbf::Table emergencias = dbf::Table::open(data + "emergencias.dbf");
        demo::generateEmergencies(emergencias, data, kRecords, core::today().year, 8);
        demo->start();
        user().answer("Activar la búsqueda por descripción", Qt::Key_Escape);
    }

    // Down through the open popup until `caption` is highlighted.
    void downTo(const QString& caption) {
        for (int i = 0; i < 20 && highlighted() != caption; ++i) user().press(Qt::Key_Down);
        QCOMPARE(highlighted(), caption);
    }

    // The workbook the desktop's program was last given, once it has been given `count`.
    workbook::Workbook lastWorkbook(size_t count) {
        const bool given = QTest::qWaitFor([&] { return openedFiles().size() >= count; }, 10000);
        std::vector<std::string> files = openedFiles();
        if (!given || files.size() != count) throw std::runtime_error("se abrieron " + std::to_string(files.size()) + " libros");
        return workbook::Workbook::open(files.back());
    }

    // The sum of the total column (the last one) of the data rows.
    static double totals(workbook::Sheet& h, std::uint32_t totalColumn) {
        double sum = 0;
        for (std::uint32_t r = 12; std::holds_alternative<std::string>(h.value(r, 1)); ++r)
            sum += std::get<double>(h.value(r, totalColumn));
        return sum;
    }

private slots:
    void initTestCase() {
        // The desktop's program: a script that notes the file it is given.
        const std::string script = bin.file("xdg-open");
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        qputenv("PATH", QByteArray::fromStdString(bin.path.string()) + ":" + qgetenv("PATH"));
    }

    void cleanup() {
        demo.reset();
        form = nullptr;
        std::filesystem::remove(opened);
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

    void aDischargeFormOpenDuringAReportKeepsWorking() {
        start();
        user().press(Qt::Key_E, Qt::AltModifier);
        user().press(Qt::Key_Down);
        user().press(Qt::Key_Return);   // "Registro"
        QMdiSubWindow* sub = demo->main().workspace()->activeSubWindow();
        QVERIFY(sub);
        form = qobject_cast<egre_hosp*>(sub->widget());
        QVERIFY(form);
        user().click(form->button("btnNuevo"));
        at("numhc");

        // A report runs from the menu while the form waits for its first field.
        demo->main().bar("hospitalizacion_rep_mob", 2)->trigger();
        QCOMPARE(std::get<std::string>(lastWorkbook(1).sheet("Hoja1").value("A8")), std::string("Categoria"));

        // The form goes on: its look-ups answer and its save stores the discharge.
        typeDischarge(first());
        const size_t before = form->form().store().table().liveCount();
        save();
        QCOMPARE(user().boxes, QStringList{"Seguro de Grabar los datos"});
        QCOMPARE(form->form().store().table().liveCount(), before + 1);
        QVERIFY(user().unexpected.isEmpty());
    }
};

QTEST_MAIN(MorbidityBarsTest)
#include "morbidity_bars_test.moc"
