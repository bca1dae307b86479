// Whole runs of "Registro de Datos: Egresos" on the real main window, driven by keys
// and clicks as a user drives it: open it from the menu, type discharges one after
// another, save, find, modify, delete and close.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>

#include "app/registration/egre_hosp.h"
#include "app/registration/hegre.h"
#include "app/tests/demo_program.h"
#include "core/text.h"

namespace {

QString date(int daysFromToday) {
    return QString::fromStdString(core::formatDate(core::addDays(core::today(), daysFromToday)));
}

// One discharge as the user types it.
struct Typed {
    QString numhc, tipodoc, doc, etnia, financia, apell, nomb, sexo, edad, tipoedad, ubigeo, fecing, fecegr,
        condicion, dx1, ups, codpsal;
    int stay;
};

Typed first() {
    return {"HC1001", "1", "45678901", "80", "02", "QUISPE MAMANI", "ROSA", "2", "30", "A", "150101",
            date(-3), date(0), "1", "A090", "240100", "14012345601", 3};
}

Typed second() {
    return {"HC1002", "9", "", "01", "01", "HUAMAN", "PEDRO", "1", "45", "A", "150103",
            date(-6), date(-1), "1", "J189", "240100", "14178902301", 5};
}

}  // namespace

class EgreHospRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<DemoProgram> demo;
    QMdiSubWindow* sub = nullptr;
    egre_hosp* form = nullptr;

    UserDriver& user() { return *demo->user; }

    void start() {
        demo = std::make_unique<DemoProgram>();
        demo->start();
        user().answer("Activar la búsqueda por descripción", Qt::Key_Escape);
    }

    // Alt+E opens "Hospitalización", Enter its first bar, "Registro".
    void openFromTheMenu() {
        user().press(Qt::Key_E, Qt::AltModifier);
        QVERIFY(QApplication::activePopupWidget());
        user().press(Qt::Key_Down);
        user().press(Qt::Key_Return);
        QCOMPARE(demo->main().workspace()->subWindowList().size(), 1);
        sub = demo->main().workspace()->subWindowList().front();
        form = qobject_cast<egre_hosp*>(sub->widget());
        QVERIFY(form);
        QVERIFY(!demo->main().bar("hospitalizacion", 1)->isEnabled());
        QVERIFY(!demo->main().bar("emergencia", 1)->isEnabled());
    }

    // "Salir": the form closes at once, whatever it holds.
    void close() {
        user().click(form->button("btnSalir"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(demo->main().workspace()->subWindowList().isEmpty());
        sub = nullptr;
        form = nullptr;
    }

    QLineEdit* line(const char* name) { return form->line(name); }
    size_t rows() { return form->form().store().table().liveCount(); }

    // Where the focus is, by name, after the last key.
    void at(const char* name) {
        QVERIFY2(user().focusName() == name,
                 qPrintable(QString("focus in %1, expected %2").arg(user().focusName(), name)));
    }

    // A code or text field: its text, then Enter.
    void enter(const char* name, const QString& text) {
        at(name);
        if (!text.isEmpty()) user().type(text);
        user().press(Qt::Key_Return);
    }
    // A list: the start of the entry's text, then Enter.
    void pick(const char* name, const QString& start) {
        at(name);
        user().type(start);
        auto* c = qobject_cast<QComboBox*>(QApplication::focusWidget());
        QVERIFY2(c && c->currentText().startsWith(start), qPrintable(QString("%1: %2").arg(name, start)));
        user().press(Qt::Key_Return);
    }
    // A date: its text, then Tab.
    void tabOut(const char* name, const QString& text) {
        at(name);
        user().type(text);
        user().press(Qt::Key_Tab);
    }

    // Types a whole discharge from the clinical record number on, every field left by
    // Enter or Tab as the user does; the empty code fields ask for the look-up, which
    // the user declines.
    void typeDischarge(const Typed& d, bool lookUps = false) {
        enter("numhc", d.numhc);
        at("tipodoc");
        user().type(d.tipodoc);
        if (d.tipodoc == "1") {
            user().press(Qt::Key_Return);
            enter("doc_iden", d.doc);
        }
        enter("etnia", d.etnia);
        QVERIFY(!line("des_etnia")->text().isEmpty());
        pick("financia", d.financia);
        enter("apell", d.apell);
        enter("nomb", d.nomb);
        pick("sexo", d.sexo);
        enter("edad", d.edad);
        pick("tipoedad", d.tipoedad);
        enter("ubigeo", d.ubigeo);
        QVERIFY(!line("des_dist")->text().isEmpty());
        tabOut("fecing", d.fecing);
        tabOut("fecegr", d.fecegr);
        // The stay is worked out when the discharge date is left.
        QCOMPARE(line("totalest")->text(), QString::number(d.stay));
        pick("condicion", d.condicion);
        enter("coddiag1", d.dx1);
        QVERIFY(!line("des_coddiag1")->text().isEmpty());
        if (lookUps) {
            // Left empty, the second diagnosis offers the look-up by description: the
            // user accepts, searches and chooses with Enter.
            user().answerNext("Activar la búsqueda por descripción", Qt::Key_Return);
            user().whenOpens("hdx", [this](QWidget*) { searchAndChoose("NEUMON"); });
            enter("coddiag2", "");
            QVERIFY(line("des_coddiag2")->text().contains("NEUMON"));
        } else {
            enter("coddiag2", "");
        }
        for (const char* empty : {"coddiag3", "coddiag4", "codcpt1", "codcpt2", "codcpt3", "codcpt4"}) enter(empty, "");
        enter("ups", d.ups);
        QVERIFY(!line("des_ups")->text().isEmpty());
        if (lookUps) {
            // The physician through the field's "..." button.
            at("codpsal");
            user().whenOpens("hpersonal", [this](QWidget*) { searchAndChoose("HUAMANI"); });
            user().click(form->button("bus_codpsal"));
            QCOMPARE(line("codpsal")->text(), d.codpsal);
        } else {
            enter("codpsal", d.codpsal);
        }
        QVERIFY(!line("des_codpsal")->text().isEmpty());
    }

    // In a look-up window: the text typed in its box, Enter to search, Enter in the list
    // to choose its first row.
    void searchAndChoose(const QString& text) {
        QCOMPARE(user().focusName(), QString("txtTexto"));
        user().type(text);
        user().press(Qt::Key_Return);
        QCOMPARE(user().focusName(), QString("grid"));
        user().press(Qt::Key_Return);
    }

    void clickInto(const char* name) {
        QWidget* w = form->widget(name);
        QVERIFY(w);
        user().click(w);
        at(name);
    }

    void save() {
        user().boxes.clear();
        user().click(form->button("btnGuardar"));
    }

    dbf::Record stored(const QString& numhc) {
        for (const dbf::Record& r : form->form().store().table().readAll())
            if (core::rtrim(r.text("numhc")) == numhc.toStdString()) return r;
        return {};
    }

private slots:
    void cleanup() {
        demo.reset();
        sub = nullptr;
        form = nullptr;
    }

    void twoDischargesInARowAndTheDuplicateIsCaughtBeforeTheQuestion() {
        start();
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        typeDischarge(first());
        // Enter in the last field went round to the first; the user goes back with the
        // mouse to correct fields: every Enter still moves one field and every check runs.
        at("numhc");
        clickInto("fecegr");
        user().press(Qt::Key_A, Qt::ControlModifier);
        tabOut("fecegr", date(-1));
        QCOMPARE(line("totalest")->text(), QString("2"));
        clickInto("coddiag2");
        enter("coddiag2", "");
        at("coddiag3");
        enter("coddiag3", "");
        at("coddiag4");
        save();
        QCOMPARE(user().boxes, QStringList{"Seguro de Grabar los datos"});
        QCOMPARE(rows(), size_t(1));
        QCOMPARE(stored("HC1001").number("totalest"), 2.0);
        // The form is ready for the next record, the focus in its first field.
        at("numhc");
        QCOMPARE(line("numhc")->text(), QString());
        QCOMPARE(line("totalest")->text(), QString("0"));

        typeDischarge(second());
        save();
        QCOMPARE(user().boxes, QStringList{"Seguro de Grabar los datos"});
        QCOMPARE(rows(), size_t(2));
        const dbf::Record two = stored("HC1002");
        QCOMPARE(two.number("totalest"), 5.0);
        QCOMPARE(QString::fromStdString(core::rtrim(two.text("doc_iden"))), QString("9"));
        QCOMPARE(QString::fromStdString(core::rtrim(two.text("coddiag1"))), QString("J189"));
        QCOMPARE(QString::fromStdString(core::rtrim(two.text("codpsal"))), QString("14178902301"));

        // The first patient's admission again: refused before "Seguro de Grabar los datos".
        typeDischarge(first());
        save();
        QCOMPARE(user().boxes.size(), 1);
        QVERIFY2(user().boxes[0].contains("ya se encuentra registrada en el sistema"), qPrintable(user().boxes[0]));
        QCOMPARE(rows(), size_t(2));
        QVERIFY(user().unexpected.isEmpty());
    }

    void codesArePickedInTheLookUpWindows() {
        start();
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        Typed d = first();
        d.codpsal = "14632190805";   // HUAMANI CONDORI ANA LUCIA
        typeDischarge(d, true);
        const QString chosen = line("coddiag2")->text();
        QVERIFY(!chosen.isEmpty());
        save();
        QCOMPARE(user().boxes.back(), QString("Seguro de Grabar los datos"));
        const dbf::Record r = stored("HC1001");
        QCOMPARE(QString::fromStdString(core::rtrim(r.text("coddiag2"))), chosen);
        QCOMPARE(QString::fromStdString(core::rtrim(r.text("codpsal"))), QString("14632190805"));
        QVERIFY(user().unexpected.isEmpty());
    }

    void aDischargeIsFoundModifiedAndDeleted() {
        start();
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        typeDischarge(first());
        save();
        QCOMPARE(rows(), size_t(1));
        // A save leaves the form ready for the next record; the finder is reached again
        // from a freshly opened form.
        QVERIFY(!form->button("btnBuscar")->isEnabled());
        close();

        // "Buscar": the finder lists the last day's records; the user looks the number
        // up and Enter in the list chooses it.
        auto choose = [this](QWidget* w) {
            auto* finder = qobject_cast<hegre*>(w);
            QVERIFY(finder);
            QCOMPARE(finder->grid()->model()->rowCount(), 1);
            finder->searchBox()->setFocus();
            UserDriver::settle();
            user().type("HC1001");
            user().press(Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(finder->grid()));
            user().press(Qt::Key_Return);
        };
        openFromTheMenu();
        user().whenOpens("hegre", choose);
        user().click(form->button("btnBuscar"));
        QCOMPARE(line("numhc")->text(), QString("HC1001"));
        QCOMPARE(line("totalest")->text(), QString("3"));
        QVERIFY(!line("nomb")->isEnabled());

        user().click(form->button("btnModificar"));
        QVERIFY(!line("numhc")->isEnabled());
        QVERIFY(!line("fecing")->isEnabled());
        line("nomb")->setFocus();
        UserDriver::settle();
        user().press(Qt::Key_A, Qt::ControlModifier);
        enter("nomb", "ROSA MARIA");
        at("sexo");
        save();
        QCOMPARE(user().boxes, QStringList{"Seguro de Grabar los datos"});
        QCOMPARE(rows(), size_t(1));
        QCOMPARE(QString::fromStdString(core::rtrim(stored("HC1001").text("nomb"))), QString("ROSA MARIA"));
        QCOMPARE(stored("HC1001").number("estado"), 2.0);
        close();

        openFromTheMenu();
        user().whenOpens("hegre", choose);
        user().click(form->button("btnBuscar"));
        QCOMPARE(line("nomb")->text(), QString("ROSA MARIA"));
        user().boxes.clear();
        user().click(form->button("btnEliminar"));
        QCOMPARE(user().boxes, QStringList{"Seguro de ELIMINAR los datos"});
        QCOMPARE(rows(), size_t(0));
        QCOMPARE(line("numhc")->text(), QString());
        QVERIFY(form->button("btnNuevo")->isEnabled());
        QVERIFY(user().unexpected.isEmpty());
    }

    void salirClosesTheFormAndGivesTheBarsBack() {
        start();
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        at("numhc");
        user().type("HC9");
        close();
        QVERIFY(demo->main().bar("hospitalizacion", 1)->isEnabled());
        QVERIFY(!demo->program->context().session.isEgresos);
        QCOMPARE(demo->program->context().tables.openCount(), size_t(0));
        QVERIFY(user().boxes.isEmpty());
    }
};

QTEST_MAIN(EgreHospRunTest)
#include "egre_hosp_run_test.moc"
