// The maternal, monthly and stay bars of both "Reportes" popups on the real program,
// over a demo root with generated discharges and emergency attentions, at an
// establishment installation and at a micro-network: each bar runs the program of its
// installation level and opens its workbook (through a stand-in for the desktop's
// program); the case-list bars stay greyed; a discharge form open meanwhile keeps
// working. Then the establishment report window, driven by keys.
#include <QtTest>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>

#include "app/reports/rep_egr_eess.h"
#include "app/tests/demo_program.h"
#include "app/tests/desktop_stand_in.h"
#include "app/tests/discharge_typing.h"
#include "app/tests/period_typing.h"
#include "core/settings_file.h"
#include "core/text.h"
#include "workbook/workbook.h"

namespace {

constexpr size_t kRecords = 600;

struct Births {
    double deliveries = 0, live = 0;
};

// The deliveries in the table of women of 5 years or more, and their live births.
Births births(const std::string& path) {
    dbf::Table t = dbf::Table::open(path, dbf::Access::ReadOnly);
    Births b;
    for (const dbf::Record& r : t.readAll()) {
        if (core::rtrim(r.text("sexo")) != "2" || core::rtrim(r.text("tipoedad")) != "1" || r["edad"].number() < 5) continue;
        bool delivery = false;
        for (int k = 1; k <= 4; ++k) {
            const std::string c = r.text("coddiag" + std::to_string(k)).substr(0, 3);
            delivery = delivery || (c >= "O80" && c <= "O84");
        }
        if (!delivery) continue;
        ++b.deliveries;
        b.live += r["rnvivo"].number();
    }
    return b;
}

size_t rows(const std::string& path) { return dbf::Table::open(path, dbf::Access::ReadOnly).liveCount(); }

std::string text(workbook::Sheet& s, const std::string& cell) {
    const workbook::Value v = s.value(cell);
    return std::holds_alternative<std::string>(v) ? core::rtrim(std::get<std::string>(v)) : std::string();
}
double number(workbook::Sheet& s, std::uint32_t row, std::uint32_t column) {
    const workbook::Value v = s.value(row, column);
    return std::holds_alternative<double>(v) ? std::get<double>(v) : 0;
}

// The sum of a block of cells.
double sum(workbook::Sheet& s, std::uint32_t row1, std::uint32_t row2, std::vector<std::uint32_t> columns) {
    double n = 0;
    for (std::uint32_t r = row1; r <= row2; ++r)
        for (std::uint32_t c : columns) n += number(s, r, c);
    return n;
}

void press(QPushButton* b) {
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Return);
}

}  // namespace

class IndicatorBarsTest : public QObject, protected DischargeTyping {
    Q_OBJECT

    DesktopStandIn desktop;
    std::unique_ptr<DemoProgram> demo;

    UserDriver& user() override { return *demo->user; }

    void start(const std::string& ambito) {
        demo = std::make_unique<DemoProgram>(ambito);
        demo->generate(kRecords);
        demo->start();
        user().answer("Activar la búsqueda por descripción", Qt::Key_Escape);
        // The demo's templates are .xltx: each report first says its .XLT is missing.
        user().endWaits("No existe el archivo");
    }
    std::string data(const char* table) const { return demo->root + "/Data/" + table + ".dbf"; }

    // Hospitalización > Reportes > `caption`, by keys.
    void hospitalizationReport(const QString& caption) {
        user().press(Qt::Key_E, Qt::AltModifier);
        user().press(Qt::Key_Down);
        downTo(user(), "Reportes");
        user().press(Qt::Key_Right);
        downTo(user(), caption);
        user().press(Qt::Key_Return);
    }

    // The bars these programs make live, and the case-list bars that never are.
    void checkBars() {
        MainWindow& main = demo->main();
        for (int bar : {3, 4, 5, 7, 8, 10}) QVERIFY2(main.bar("hospitalizacion_rep", bar)->isEnabled(), qPrintable(QString::number(bar)));
        QVERIFY(main.bar("emergencia_rep", 3)->isEnabled());
        for (int bar : {9, 11, 13}) QVERIFY(!main.bar("hospitalizacion_rep", bar)->isEnabled());
        QVERIFY(!main.bar("emergencia_rep", 7)->isEnabled());
    }

    // The workbooks of the three stay tables, each with its rows from row 11.
    void stayTables(size_t& count) {
        const char* titles[] = {"EGRESOS SEGÚN SERVICIO POR SEXO Y CATEGORÍA DE ESTABLECIMIENTO",
                                "ESTANCIAS SEGÚN SERVICIO POR SEXO Y CATEGORÍA DE ESTABLECIMIENTO",
                                "ESTANCIAS SEGÚN SEXO POR RESIDENCIA HABITUAL"};
        const int bars[] = {7, 8, 10};
        for (int i = 0; i < 3; ++i) {
            demo->main().bar("hospitalizacion_rep", bars[i])->trigger();
            workbook::Workbook book = desktop.last(++count);
            workbook::Sheet& h = book.sheet("Hoja1");
            QCOMPARE(text(h, "A3"), std::string(titles[i]));
            QVERIFY(!text(h, "A11").empty());
        }
        // Every discharge of the establishment has a sex and a known service: the first
        // table counts them all.
        workbook::Workbook first = workbook::Workbook::open(desktop.files()[count - 3]);
        workbook::Sheet& h = first.sheet("Hoja1");
        double n = 0;
        for (std::uint32_t r = 11; !text(h, "A" + std::to_string(r)).empty(); ++r) n += number(h, r, 5) + number(h, r, 6);
        QCOMPARE(n, double(rows(data("egresos"))));
    }

private slots:
    void cleanup() {
        demo.reset();
        form = nullptr;
        desktop.forget();
    }

    void establishmentInstallationRunsItsPrograms() {
        start("1");
        checkBars();
        const Births b = births(data("egresos"));
        QVERIFY(b.deliveries > 0);

        hospitalizationReport("Materno según fecha de egreso");
        {
            workbook::Workbook book = desktop.last(1);
            workbook::Sheet& r = book.sheet("RESUMEN");
            QCOMPARE(text(r, "B2"), std::string("REPORTE DE PARTOS SEGUN FECHA DE EGRESO"));
            QCOMPARE(text(r, "E4"), std::string("Establecimiento :"));
            QCOMPARE(text(r, "F4"), std::string(DemoProgram::kHospital) + " - HOSPITAL DE APOYO VILLA EL SALVADOR");
            // Live births of every delivery of the establishment's type row.
            QCOMPARE(sum(r, 11, 14, {9}), b.live);
            workbook::Sheet& p = book.sheet("Partos");
            QCOMPARE(text(p, "A12"), std::string("_") + DemoProgram::kHospital);
            QCOMPARE(text(p, "B12"), std::string("HOSPITAL DE APOYO VILLA EL SALVADOR"));
            QCOMPARE(sum(p, 12, 12, {11, 19, 27, 35}), b.live);
        }
        hospitalizationReport("Total de egresos por meses");
        {
            workbook::Workbook book = desktop.last(2);
            workbook::Sheet& h = book.sheet("Hoja1");
            QCOMPARE(text(h, "F6"), std::string("Establecimiento :"));
            QCOMPARE(text(h, "A10"), std::string("_") + DemoProgram::kHospital);
            QCOMPARE(sum(h, 10, 10, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}), double(rows(data("egresos"))));
        }
        // Emergencia > Reportes > Total de emergencias por meses.
        user().press(Qt::Key_M, Qt::AltModifier);
        user().press(Qt::Key_Down);
        downTo(user(), "Reportes");
        user().press(Qt::Key_Right);
        downTo(user(), "Total de emergencias por meses");
        user().press(Qt::Key_Return);
        {
            workbook::Workbook book = desktop.last(3);
            workbook::Sheet& h = book.sheet("Hoja1");
            QCOMPARE(text(h, "A3"), std::string("TOTAL DE EMERGENCIAS POR MESES"));
            QCOMPARE(sum(h, 10, 10, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}), double(rows(data("emergencias"))));
        }
        size_t count = 3;
        stayTables(count);
        QVERIFY(user().unexpected.isEmpty());
        QVERIFY(user().boxes.isEmpty());
    }

    // A period saved over two years is the one the program starts with: the filter
    // window shows it and the monthly totals put each month of both years in its column.
    void aSavedPeriodOverTwoYearsStaysAndTheMonthlyTotalsCountBoth() {
        const int year = core::today().year;
        demo = std::make_unique<DemoProgram>("1");
        for (int y : {year - 1, year}) {
            dbf::Table egresos = dbf::Table::open(data("egresos"));
            demo::generateDischarges(egresos, demo->root + "/Data/", kRecords, y, 11);
        }
        core::ReportSettings vm;
        vm._vmfechaini = {year - 1, 11, 1};
        vm._vmfechafin = {year, 2, 28};
        core::writeSettingsFile(demo->root + "/vak_app.mem", vm);
        demo->start();
        user().answer("Activar la búsqueda por descripción", Qt::Key_Escape);
        user().endWaits("No existe el archivo");

        demo->main().bar("hospitalizacion_rep", 1)->trigger();
        QCOMPARE(demo->program->filters()->txtPeriodo->text(),
                 QString("01-NOVIEMBRE AL 28-FEBRERO %1").arg(year - 1));
        QCOMPARE(demo->program->context().session.vm._vmfechafin, (dbf::Date{year, 2, 28}));
        demo->program->filters()->btnCerrar->click();

        // The discharges of each month of the period, by the month of `fecegr`.
        std::vector<double> months(12, 0);
        for (const dbf::Record& r : dbf::Table::open(data("egresos"), dbf::Access::ReadOnly).readAll()) {
            const dbf::Date d = r["fecegr"].date();
            if (!(d < dbf::Date{year - 1, 11, 1}) && !(dbf::Date{year, 2, 28} < d)) ++months[static_cast<size_t>(d.month - 1)];
        }
        QVERIFY(months[10] > 0 && months[0] > 0);
        hospitalizationReport("Total de egresos por meses");
        workbook::Workbook book = desktop.last(1);
        workbook::Sheet& h = book.sheet("Hoja1");
        QCOMPARE(text(h, "A10"), std::string("_") + DemoProgram::kHospital);
        for (std::uint32_t m = 1; m <= 12; ++m) QCOMPARE(number(h, 10, 5 + m), months[m - 1]);
        QVERIFY(user().boxes.isEmpty());
    }

    void microNetworkRunsTheScopePrograms() {
        start("2");
        checkBars();
        hospitalizationReport("Materno según fecha de parto");
        {
            workbook::Workbook book = desktop.last(1);
            workbook::Sheet& r = book.sheet("RESUMEN");
            QCOMPARE(text(r, "B2"), std::string("REPORTE DE PARTOS SEGUN FECHA DE PARTO"));
            QCOMPARE(text(r, "F4").substr(0, 10), std::string("MICRORED: "));
            QCOMPARE(text(r, "E4"), std::string("Ámbito :"));
            workbook::Sheet& p = book.sheet("Partos");
            QCOMPARE(text(p, "A12"), std::string("_230101 / 6213"));
        }
        hospitalizationReport("Total de egresos por meses");
        {
            workbook::Workbook book = desktop.last(2);
            workbook::Sheet& h = book.sheet("Hoja1");
            QCOMPARE(text(h, "G6").substr(0, 10), std::string("MICRORED: "));
            // The establishment's row, and the zero rows of its micro-network's other hospitals.
            double n = 0;
            bool own = false;
            for (std::uint32_t r = 10; !text(h, "A" + std::to_string(r)).empty(); ++r) {
                own = own || text(h, "C" + std::to_string(r)) == DemoProgram::kHospital;
                n += sum(h, r, r, {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17});
            }
            QVERIFY(own);
            QCOMPARE(n, double(rows(data("egresos"))));
        }
        QVERIFY(user().unexpected.isEmpty());
        QVERIFY(user().boxes.isEmpty());
    }

    void aDischargeFormOpenDuringAReportKeepsWorking() {
        start("1");
        openNewDischarge(demo->main());

        // Reports run from the menu while the form waits for its first field.
        demo->main().bar("hospitalizacion_rep", 3)->trigger();
        QCOMPARE(text(desktop.last(1).sheet("RESUMEN"), "E4"), std::string("Establecimiento :"));
        demo->main().bar("hospitalizacion_rep", 8)->trigger();
        desktop.last(2);

        typeAndSaveOne();
    }

    void establishmentReportWindowByKeys() {
        start("1");
        MainWindow& main = demo->main();
        core::Context& ctx = demo->program->context();
        rep_egr_eess* w = rep_egr_eess::open(ctx, demo->program->criteria(), main);
        QCOMPARE(w->windowTitle(), QString("Generador de reportes"));
        QVERIFY(w->subWindow()->isVisible());
        QVERIFY(main.workspace()->viewport()->rect().contains(w->subWindow()->geometry()));
        QVERIFY(!(w->subWindow()->windowFlags() & Qt::WindowMinMaxButtonsHint));
        QVERIFY(w->optEgresos[0]->isChecked());
        QCOMPARE(w->txtPeriodo->text().toStdString(), ctx.session._cperiodo);
        QVERIFY(ctx.session.isFiltros);
        QVERIFY(!main.bar("hospitalizacion_rep", 1)->isEnabled());
        QVERIFY(main.bar("emergencia_rep", 1)->isEnabled());

        // Option 1, "Ver reporte": the establishment's maternal report by discharge date.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->optEgresos[0]));
        press(w->Command1);
        QCOMPARE(text(desktop.last(1).sheet("RESUMEN"), "B2"), std::string("REPORTE DE PARTOS SEGUN FECHA DE EGRESO"));

        // Down to option 2: the discharges by month, rows from row 11.
        w->optEgresos[0]->setFocus();
        QTest::keyClick(w->optEgresos[0], Qt::Key_Down);
        QVERIFY(w->optEgresos[1]->isChecked());
        press(w->Command1);
        {
            workbook::Workbook book = desktop.last(2);
            workbook::Sheet& h = book.sheet("Hoja1");
            QCOMPARE(text(h, "I6"), std::string("Establecimiento :"));
            QCOMPARE(text(h, "A11"), std::string("_") + DemoProgram::kHospital);
        }
        // Options 3 to 8 start nothing.
        for (int i = 2; i < 8; ++i) {
            w->optEgresos[i]->setChecked(true);
            press(w->Command1);
        }
        QTest::qWait(50);
        QCOMPARE(desktop.files().size(), size_t(2));

        // "P": the period dialog; the new caption is the one of the report criteria.
        user().whenOpens("hperiodo", [](QWidget* dialog) {
            auto* d = qobject_cast<hperiodo*>(dialog);
            QTest::qWaitFor([d] { return QApplication::activeWindow() == d; }, 2000);   // as a user waits to see it
            typePeriod(d, "2016", "31032016");
        });
        press(w->Command7);
        QCOMPARE(w->txtPeriodo->text(), QString("01-ENERO AL 31-MARZO 2016"));
        QCOMPARE(demo->program->criteria().view.txtPeriodo, std::string("01-ENERO AL 31-MARZO 2016"));

        // "Salir" hides it with its option; showing it again finds it so.
        press(w->btnCerrar);
        QVERIFY(!w->subWindow()->isVisible());
        QVERIFY(!ctx.session.isFiltros);
        QVERIFY(main.bar("hospitalizacion_rep", 1)->isEnabled());
        w->Show();
        QVERIFY(w->optEgresos[7]->isChecked());
        QVERIFY(!main.bar("hospitalizacion_rep", 1)->isEnabled());
        // Closed from its frame, it goes, and the bar comes back.
        QPointer<rep_egr_eess> gone(w);
        w->subWindow()->close();
        QTRY_VERIFY(!gone);
        QVERIFY(!ctx.session.isFiltros);
        QVERIFY(main.bar("hospitalizacion_rep", 1)->isEnabled());
        QVERIFY(user().unexpected.isEmpty());
    }
};

QTEST_MAIN(IndicatorBarsTest)
#include "indicator_bars_test.moc"
