// Whole runs of "Registro de Datos: Egresos" on the real main window, driven by keys
// and clicks as a user drives it: open it from the menu, type discharges one after
// another, save, find, modify, delete and close.
#include <QtTest>

#include <vector>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>

#include "app/registration/egre_hosp.h"
#include "app/registration/hegre.h"
#include "app/tests/discharge_typing.h"
#include "app/tests/form_run.h"
#include "core/text.h"

class EgreHospRunTest : public QObject, protected FormRun<egre_hosp>, protected DischargeTyping {
    Q_OBJECT

    // Alt+E opens "Hospitalización", Enter its first bar, "Registro".
    void openFromTheMenu() override { openBar(Qt::Key_E); }

    dbf::Record stored(const QString& numhc) {
        for (const dbf::Record& r : form->form().store().table().readAll())
            if (core::rtrim(r.text("numhc")) == numhc.toStdString()) return r;
        return {};
    }

    // Each kind of check of a discharge that keeps the focus, besides those of the dates
    // typed in the admission date and of the DNI.
    std::vector<Refusal> refusals() {
        auto financing = [this] {
            enter("numhc", "HC1");
            document("9", "");
            enter("etnia", "80");
        };
        auto admission = [this] {
            clickInto("fecegr");   // the empty number lets the focus go, with its message
            user().press(Qt::Key_Home);
            tabOut("fecegr", date(-1).remove('-'));
            pick("condicion", "1");
            clickInto("fecing");   // the empty diagnosis too, its search declined
            user().press(Qt::Key_Home);
        };
        auto delivery = [this] {
            Typed d = first();
            d.dx1 = "O800";   // a delivery: its block opens
            typeDischarge(d);
            pick("prof_parto", "OBSTETRA");
        };
        return {{"empty document type", [this] { enter("numhc", "HC1"); }, "tipodoc", "",
                 QString::fromUtf8("El campo no puede estar vacio.\nSeleccione el Tipo 0 ó 9 si no cuenta con el "
                                   "Documento."),
                 "financia"},
                {"empty financing", financing, "financia", "", "El campo no puede estar vacio.", "sexo"},
                {"discharge date in the future",
                 [this] {
                     clickInto("fecegr");
                     user().press(Qt::Key_Home);
                 },
                 "fecegr", date(1).remove('-'), "Fecha futura. VERIFIQUE", "condicion", true},
                {"admission after the discharge", admission, "fecing", date(0).remove('-'),
                 "Fecha Ingreso no puede ser posterior a la fecha de Egreso. VERIFIQUE", "condicion", true},
                {"delivery before the admission", delivery, "fecparto", date(-4).remove('-'),
                 "Fecha de parto no puede ser anterior a la fecha de Ingreso. VERIFIQUE", "prof_parto", true}};
    }

private slots:
    void cleanup() { stop(); }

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
        auto choose = [this] {
            findAndChoose("hegre", "HC1001", [](FinderWindow* f) { QCOMPARE(f->grid()->model()->rowCount(), 1); });
        };
        openFromTheMenu();
        choose();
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
        choose();
        QCOMPARE(line("nomb")->text(), QString("ROSA MARIA"));
        user().boxes.clear();
        user().click(form->button("btnEliminar"));
        QCOMPARE(user().boxes, QStringList{"Seguro de ELIMINAR los datos"});
        QCOMPARE(rows(), size_t(0));
        QCOMPARE(line("numhc")->text(), QString());
        QVERIFY(form->button("btnNuevo")->isEnabled());
        QVERIFY(user().unexpected.isEmpty());
    }

    // A refused date or number stays refused however the user tries to leave it, and
    // Enter shows the same message as Tab; the dates take only digits under their mask.
    void refusalsHoldOnEveryTryAndShowTheirMessage_data() { onEveryDisplay(); }
    void refusalsHoldOnEveryTryAndShowTheirMessage() {
        QFETCH(bool, windowManager);
        start(windowManager);
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        clickInto("fecing");   // the empty number lets the focus go, with its message
        const std::pair<QString, QString> refused[] = {{"1-4-2025", QString::fromUtf8("Fecha inválida. VERIFIQUE")},
                                                       {"0104", QString::fromUtf8("Fecha inválida. VERIFIQUE")},
                                                       {date(1), "Fecha futura. VERIFIQUE"}};
        for (const auto& [typed, message] : refused) {
            user().press(Qt::Key_A, Qt::ControlModifier);
            user().type(typed);
            refusedOnEveryTry("fecing", message, "condicion", true);
        }
        // Digits alone fill the mask.
        user().press(Qt::Key_A, Qt::ControlModifier);
        user().type(date(-5).remove('-'));
        QCOMPARE(line("fecing")->displayText(), date(-5));
        user().press(Qt::Key_Return);
        at("fecegr");
        user().type(date(-6).remove('-'));
        refusedOnEveryTry("fecegr",
                          QString::fromUtf8("Fecha Egreso no puede ser anterior a la fecha de Ingreso. VERIFIQUE"),
                          "condicion", true);
        user().press(Qt::Key_A, Qt::ControlModifier);
        tabOut("fecegr", date(0));
        QCOMPARE(line("totalest")->text(), QString("5"));
        // The stay follows a change of the admission date too.
        pick("condicion", "1");   // an empty list keeps the focus
        clickInto("fecing");
        user().press(Qt::Key_A, Qt::ControlModifier);
        tabOut("fecing", date(-2));
        QCOMPARE(line("totalest")->text(), QString("2"));

        clickInto("doc_iden");
        user().boxes.clear();
        form->combo("tipodoc")->setFocus();
        UserDriver::settle();
        document("1", "1234567");
        QCOMPARE(lastBox(), QString::fromUtf8("Nro DNI inválido, VERIFIQUE"));
        refusedOnEveryTry("doc_iden", QString::fromUtf8("Nro DNI inválido, VERIFIQUE"), "financia", false);
        user().type("8");
        user().press(Qt::Key_Return);
        at("etnia");
        QVERIFY(user().unexpected.isEmpty());
    }

    void theAgeTypeIsCheckedWhenTheFocusReachesIt_data() { onEveryDisplay(); }
    void theAgeTypeIsCheckedWhenTheFocusReachesIt() {
        QFETCH(bool, windowManager);
        startNew(windowManager);
        theAgeTypeIsCheckedOnArrival();
        QVERIFY(user().unexpected.isEmpty());
    }

    void eachCheckThatKeepsTheFocusRefusesOnEveryTry_data() { refusalRows(refusals()); }
    void eachCheckThatKeepsTheFocusRefusesOnEveryTry() {
        QFETCH(bool, windowManager);
        QFETCH(int, refusal);
        startNew(windowManager);
        refusedFromNew(refusals()[refusal]);
    }

    // What the program writes is read from its start; a code box shows all its digits.
    void textsAreReadFromTheirStart() {
        start();
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        clickInto("coddiag1");
        enter("coddiag1", "A090");
        QLineEdit* description = line("des_coddiag1");
        QVERIFY(description->fontMetrics().horizontalAdvance(description->text()) > description->width());
        QCOMPARE(description->cursorPosition(), 0);
        // Eleven digits in the professional's box: the first is still in view at the end.
        QLineEdit* code = line("codpsal");
        code->setText("14012345601");
        code->setCursorPosition(11);
        code->grab();
        QCOMPARE(code->cursorPositionAt(QPoint(code->contentsRect().left() + 3, code->height() / 2)), 0);
        QComboBox* list = form->combo("tipodoc");
        int widest = 0;
        for (int i = 0; i < list->count(); ++i)
            widest = std::max(widest, list->view()->fontMetrics().horizontalAdvance(list->itemText(i)));
        QVERIFY(list->view()->minimumWidth() >= widest);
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
