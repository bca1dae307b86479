// Whole runs of "Registro de Datos: Emergencia" on the real main window, driven by keys
// and clicks as a user drives it: open it from the menu, type attentions one after
// another, see a refused one get its messages, save, find, modify, delete and close.
#include <QtTest>

#include <vector>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>

#include "app/registration/egre_eme.h"
#include "app/registration/heme.h"
#include "app/tests/form_run.h"
#include "app/tests/widget_steps.h"
#include "core/text.h"

namespace {

QString date(int daysFromToday) {
    return QString::fromStdString(core::formatDate(core::addDays(core::today(), daysFromToday)));
}

// One attention as the user types it.
struct Typed {
    QString fecate, horate, prioridad, numhc, form_ing, tipodoc, doc, etnia, financia, sexo, edad, tipoedad, apell,
        nomb, ubigeo, motaten, ups, dx1, dx2, condicion, fecegr, horegr, codpsal;
};

Typed first() {
    return {date(0), "0800", "2", "HC2001", "1", "1", "45678901", "80", "02", "2", "30", "A", "QUISPE MAMANI",
            "ROSA", "150101", "07", "230101", "J189", "", "1", date(0), "1030", "14012345601"};
}

// A fall at home with its external cause.
Typed second() {
    return {date(-1), "2215", "3", "HC2002", "2", "9", "", "01", "01", "1", "45", "A", "HUAMAN", "PEDRO", "150103",
            "01", "230101", "S010", "W010", "1", date(0), "0100", "14178902301"};
}

}  // namespace

class EgreEmeRunTest : public QObject, protected FormRun<egre_eme> {
    Q_OBJECT

    // Alt+M opens "Emergencia", Enter its first bar, "Registro".
    void openFromTheMenu() override {
        openBar(Qt::Key_M);
        QCOMPARE(sub->windowTitle(), QString::fromUtf8("Registro de Datos: Emergencia"));
        QVERIFY(demo->program->context().session.isEmergencias);
    }

    dbf::Record stored(const QString& numhc) {
        for (const dbf::Record& r : form->form().store().table().readAll())
            if (!r.deleted && core::rtrim(r.text("numhc")) == numhc.toStdString()) return r;
        return {};
    }
    QString text(const dbf::Record& r, const char* column) { return QString::fromStdString(core::rtrim(r.text(column))); }

    // Types a whole attention from the attention date on, every field left by Enter;
    // the empty code fields ask for the look-up, which the user declines.
    void typeAttention(const Typed& a) {
        enter("fecate", a.fecate);
        enter("horate", a.horate);
        pick("prioridad", a.prioridad);
        enter("numhc", a.numhc);
        pick("form_ing", a.form_ing);
        document(a.tipodoc, a.doc);
        enter("etnia", a.etnia);
        QVERIFY(!line("nom_etnia")->text().isEmpty());
        pick("financia", a.financia);
        pick("sexo", a.sexo);
        enter("edad", a.edad);
        pick("tipoedad", a.tipoedad);
        enter("apell", a.apell);
        enter("nomb", a.nomb);
        enter("direcc", "");
        enter("ubig_resha", a.ubigeo);
        QVERIFY(!line("nom_ubig_resha")->text().isEmpty());
        enter("ubig_proce", a.ubigeo);
        enter("acompana", "");
        pick("atipodoc", "9");   // no companion's document: its number is locked
        pick("motaten", a.motaten);
        enter("sitocurren", a.ubigeo);
        enter("ups", a.ups);
        QVERIFY(!line("nom_ups")->text().isEmpty());
        enter("coddiag1", a.dx1);
        QVERIFY(!line("nom_coddiag1")->text().isEmpty());
        pick("tipdiag1", "D");
        enter("coddiag2", a.dx2);
        // An external cause is always definitive: its type is set, Enter goes on.
        if (!a.dx2.isEmpty()) QCOMPARE(form->combo("tipdiag2")->currentText(), QString("D - DEFINITIVO"));
        enter("tipdiag2", "");
        for (const char* empty : {"coddiag3", "tipdiag3", "coddiag4", "tipdiag4", "codcpt1", "codcpt2", "codcpt3", "codcpt4"})
            enter(empty, "");
        pick("condicion", a.condicion);
        QCOMPARE(form->combo("destino")->currentData().toString(), QString("01"));   // the condition's destination
        enter("fecegr", a.fecegr);
        enter("horegr", a.horegr);
        enter("destino", "");
        enter("codpsal", a.codpsal);
        QVERIFY(!line("nom_codpsal")->text().isEmpty());
        at("observ");
    }

    // "Buscar": the finder lists the last day's attentions under its own caption, the
    // stay hidden; the user looks the number up and Enter in the list chooses it.
    void findAndChoose(const QString& numhc) {
        FormRun<egre_eme>::findAndChoose("heme", numhc, [](FinderWindow* f) {
            QCOMPARE(f->windowTitle(), QString("Seleccionar EMERGENCIA"));
            QVERIFY(f->grid()->isColumnHidden(5));
            // Every header and every patient's name is read whole.
            QHeaderView* header = f->grid()->horizontalHeader();
            for (int c = 0; c < 5; ++c) {
                const QString caption = f->grid()->model()->headerData(c, Qt::Horizontal).toString();
                for (const QString& line : caption.split('\n'))
                    QVERIFY2(header->sectionSize(c) >= header->fontMetrics().horizontalAdvance(line), qPrintable(caption));
                for (int r = 0; r < f->grid()->model()->rowCount(); ++r) {
                    const QString cell = f->grid()->model()->index(r, c).data().toString();
                    QVERIFY2(header->sectionSize(c) >= f->grid()->fontMetrics().horizontalAdvance(cell), qPrintable(cell));
                }
            }
        });
    }

    // Each kind of check of an attention that keeps the focus.
    std::vector<Refusal> refusals() {
        auto hour = [this] { enter("fecate", date(0)); };
        auto priority = [this] {
            enter("fecate", date(0));
            enter("horate", "0800");
        };
        auto dischargeHour = [this, priority] {
            priority();
            pick("prioridad", "2");
            clickInto("fecegr");   // the empty number lets the focus go, with its message
            user().press(Qt::Key_Home);
            tabOut("fecegr", date(0).remove('-'));
        };
        auto companion = [this, priority] {
            priority();
            pick("prioridad", "2");
            clickInto("acompana");
            enter("acompana", "LUIS");
            pick("atipodoc", "1");
        };
        return {{"attention date in the future", [] {}, "fecate", date(1).remove('-'), "Fecha Futura. VERIFIQUE",
                 "prioridad"},
                {"attention hour past 23", hour, "horate", "2500", "Hora errada. VERIFIQUE", "prioridad"},
                {"attention minutes past 59", hour, "horate", "1261", "Minutos errados. VERIFIQUE", "prioridad"},
                {"empty priority", priority, "prioridad", "", "El campo no puede estar vacio.", "form_ing"},
                {"discharge hour before the attention", dischargeHour, "horegr", "0700",
                 QString::fromUtf8("La hora de egreso no puede ser menor a la hora de atención. VERIFIQUE"), "condicion"},
                {"discharge hour within five minutes", dischargeHour, "horegr", "0803",
                 QString::fromUtf8("La hora de egreso debe ser mayor que la hora de atención. (Mínimo 5 minutos). "
                                   "VERIFIQUE"),
                 "condicion"},
                {"companion's DNI", companion, "adoc_iden", "1234567", QString::fromUtf8("Nro DNI inválido, VERIFIQUE"),
                 "motaten"}};
    }

private slots:
    void cleanup() { stop(); }

    void attentionsInARowADuplicateAndARefusedOneWithItsMessages() {
        start();
        openFromTheMenu();
        QVERIFY(!form->button("btnGuardar")->isEnabled());
        user().click(form->button("btnNuevo"));
        at("fecate");
        typeAttention(first());
        save();
        QCOMPARE(user().boxes, QStringList{"Seguro de Grabar los datos"});
        QCOMPARE(rows(), size_t(1));
        const dbf::Record one = stored("HC2001");
        QCOMPARE(text(one, "horate"), QString("08:00"));
        QCOMPARE(text(one, "prioridad"), QString("2"));
        QCOMPARE(text(one, "tipdiag1"), QString("D"));
        QCOMPARE(text(one, "destino"), QString("01"));
        QCOMPARE(one.number("totalest"), 1.0);
        QCOMPARE(one.number("estado"), 1.0);
        // The form is ready for the next attention, the focus in its first field.
        at("fecate");
        QCOMPARE(line("numhc")->text(), QString());

        // The same attention again: refused before any question.
        typeAttention(first());
        save();
        QCOMPARE(user().boxes.size(), 1);
        QVERIFY2(user().boxes[0].contains("ya se encuentra registrada en el sistema"), qPrintable(user().boxes[0]));
        QCOMPARE(rows(), size_t(1));
        close();

        // An attention overnight: the stay warning shows and the focus goes on.
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        user().answer("días y falta registrar la ESTANCIA", Qt::Key_Return);
        typeAttention(second());
        save();
        QCOMPARE(user().boxes, QStringList{"Seguro de Grabar los datos"});
        QCOMPARE(rows(), size_t(2));
        const dbf::Record two = stored("HC2002");
        QCOMPARE(text(two, "doc_iden"), QString("9"));
        QCOMPARE(text(two, "coddiag2"), QString("W010"));
        QCOMPARE(text(two, "tipdiag2"), QString("D"));
        QCOMPARE(two.number("totalest"), 1.0);

        // A fall without its external cause: the save says what is missing and writes nothing.
        Typed third = second();
        third.numhc = "HC2003";
        third.dx2 = "";
        typeAttention(third);
        save();
        QCOMPARE(user().boxes, (QStringList{QString::fromUtf8("Falta registrar la CAUSA EXTERNA (W00-X59),\npara el "
                                                              "motivo de atención 01. VERIFIQUE"),
                                            "Corriga los errores mostrados y vuelva a GRABAR"}));
        QCOMPARE(rows(), size_t(2));
        QVERIFY(user().unexpected.isEmpty());
    }

    void anAttentionIsFoundModifiedAndDeleted() {
        start();
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        typeAttention(first());
        save();
        QCOMPARE(rows(), size_t(1));
        QVERIFY(!form->button("btnBuscar")->isEnabled());
        close();

        openFromTheMenu();
        findAndChoose("HC2001");
        QCOMPARE(line("nom_coddiag1")->text().isEmpty(), false);
        QVERIFY(!line("nomb")->isEnabled());
        QVERIFY(form->button("btnModificar")->isEnabled());

        user().click(form->button("btnModificar"));
        for (const char* key : {"fecate", "horate", "numhc"}) QVERIFY2(!line(key)->isEnabled(), key);
        line("nomb")->setFocus();
        UserDriver::settle();
        user().press(Qt::Key_A, Qt::ControlModifier);
        enter("nomb", "ROSA MARIA");
        at("direcc");
        save();
        QCOMPARE(user().boxes, QStringList{"Seguro de Grabar los datos"});
        QCOMPARE(rows(), size_t(1));
        QCOMPARE(text(stored("HC2001"), "nomb"), QString("ROSA MARIA"));
        QCOMPARE(stored("HC2001").number("estado"), 2.0);
        close();

        openFromTheMenu();
        findAndChoose("HC2001");
        QCOMPARE(line("nomb")->text(), QString("ROSA MARIA"));
        user().boxes.clear();
        user().click(form->button("btnEliminar"));
        QCOMPARE(user().boxes, QStringList{"Seguro de ELIMINAR los datos"});
        QCOMPARE(rows(), size_t(0));
        QCOMPARE(line("numhc")->text(), QString());
        QVERIFY(form->button("btnNuevo")->isEnabled());
        QVERIFY(!form->combo("destino")->isEnabled());
        QVERIFY(user().unexpected.isEmpty());
    }

    void theObservationBlockFollowsItsCheckBox() {
        start();
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        enter("fecate", date(0));
        enter("horate", "2259");
        pick("prioridad", "1");   // an empty list would keep the focus and spend the click
        QVERIFY(!line("ocama")->isEnabled());
        user().click(form->check("observ"));
        QVERIFY(form->check("observ")->isChecked());
        at("ofecing");
        QCOMPARE(line("ofecing")->text(), date(0));   // up to 22:59, the attention's day
        QVERIFY(line("ocama")->isEnabled());
        QVERIFY(!line("fecegr")->isEnabled());
        user().click(form->check("observ"));
        at("fecegr");
        QVERIFY(!line("ocama")->isEnabled());
        QVERIFY(line("fecegr")->isEnabled());
    }

    // An acceptance check refuses on every try to leave its field, a click on the
    // observation box or a list included, which then does not act; dates take digits.
    void refusalsHoldOnEveryTry_data() { onEveryDisplay(); }
    void refusalsHoldOnEveryTry() {
        QFETCH(bool, windowManager);
        start(windowManager);
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        at("fecate");
        user().type(date(-1).remove('-'));
        QCOMPARE(line("fecate")->displayText(), date(-1));
        user().press(Qt::Key_Return);
        enter("horate", "0800");
        pick("prioridad", "2");
        enter("numhc", "HC1");
        pick("form_ing", "1");
        at("tipodoc");
        user().type("1");
        user().press(Qt::Key_Return);
        enter("doc_iden", "1234567");
        QCOMPARE(lastBox(), QString::fromUtf8("Nro DNI inválido, VERIFIQUE"));
        refusedOnEveryTry("doc_iden", QString::fromUtf8("Nro DNI inválido, VERIFIQUE"), "financia", false);
        user().type("8");
        user().press(Qt::Key_Return);
        at("etnia");

        clickInto("fecegr");   // the empty ethnicity lets the focus go, the search declined
        user().press(Qt::Key_Home);   // the click left the cursor inside the mask
        user().type(date(-2).remove('-'));
        const QString before = QString::fromUtf8("La FECHA DE EGRESO no puede ser menor que la Fecha de Atención. VERIFIQUE");
        refusedOnEveryTry("fecegr", before, "condicion", false);
        user().click(form->check("observ"));
        QCOMPARE(lastBox(), before);
        QVERIFY(!form->check("observ")->isChecked());
        at("fecegr");
        // A date left unfinished names its fault.
        user().press(Qt::Key_A, Qt::ControlModifier);
        user().type("1-4-2025");
        user().press(Qt::Key_Return);
        QCOMPARE(status(), QString::fromUtf8("Fecha inválida. VERIFIQUE"));
        at("fecegr");
        QVERIFY(user().unexpected.isEmpty());
    }

    void eachCheckThatKeepsTheFocusRefusesOnEveryTry_data() { refusalRows(refusals()); }
    void eachCheckThatKeepsTheFocusRefusesOnEveryTry() {
        QFETCH(bool, windowManager);
        QFETCH(int, refusal);
        startNew(windowManager);
        refusedFromNew(refusals()[refusal]);
    }

    // The wheel over a list that has no focus scrolls the form and leaves the list alone.
    void theWheelScrollsTheFormOverALists() {
        start();
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        QComboBox* type = form->combo("tipdiag3");
        auto* bar = form->findChild<QScrollArea*>()->verticalScrollBar();
        const int top = bar->value();
        QVERIFY(bar->maximum() > top);
        const QPoint at(type->width() / 2, type->height() / 2);
        QWheelEvent wheel(at, type->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(type, &wheel);
        UserDriver::settle();
        QCOMPARE(type->currentIndex(), -1);
        QVERIFY(bar->value() > top);
        QVERIFY(form->form().field("tipdiag3").text.empty());
    }

    // A save with no motive says so once, without an external-cause message of no range.
    void aSaveWithoutMotiveNamesNoExternalCause() {
        start();
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        save();
        QVERIFY(user().boxes.contains(QString::fromUtf8("Falta seleccionar el MOTIVO DE ATENCIÓN. VERIFIQUE")));
        for (const QString& b : user().boxes) QVERIFY2(!b.contains("CAUSA EXTERNA"), qPrintable(b));
    }

    // Each district row names its district box; a box the program empties, fills or
    // switches off loses the red of an earlier failure.
    void districtLabelsAndTheFailureColour_data() { onEveryDisplay(); }
    void districtLabelsAndTheFailureColour() {
        QFETCH(bool, windowManager);
        start(windowManager);
        openFromTheMenu();
        QStringList labels;
        for (QLabel* l : form->findChildren<QLabel*>()) labels << l->text();
        QCOMPARE(labels.count("Dist."), 3);

        user().click(form->button("btnNuevo"));
        enter("fecate", date(0));
        clickInto("fecegr");
        user().press(Qt::Key_Tab);   // leaving the empty discharge date: red
        QVERIFY(line("fecegr")->styleSheet().contains("255, 0, 0"));
        enter("horegr", "1030");
        pick("destino", "01");   // an empty list would keep the focus
        user().click(form->check("observ"));
        at("ofecing");
        QVERIFY(!line("fecegr")->isEnabled());
        QVERIFY(!line("fecegr")->styleSheet().contains("255, 0, 0"));

        QComboBox* destino = form->combo("destino");
        choose(form->combo("condicion"), "3");
        choose(destino, "02");
        line("des_ups")->setFocus();
        UserDriver::settle();
        user().click(form->widget("codpsal"));   // the empty destination service: red
        QVERIFY(line("des_ups")->styleSheet().contains("255, 0, 0"));
        choose(destino, "03");
        QVERIFY(!line("des_ups")->isEnabled());
        QVERIFY(!line("des_ups")->styleSheet().contains("255, 0, 0"));
    }

    void theAgeTypeIsCheckedWhenTheFocusReachesIt_data() { onEveryDisplay(); }
    void theAgeTypeIsCheckedWhenTheFocusReachesIt() {
        QFETCH(bool, windowManager);
        startNew(windowManager);
        enter("fecate", date(0));
        theAgeTypeIsCheckedOnArrival();
        QVERIFY(user().unexpected.isEmpty());
    }

    void salirClosesTheFormAndGivesTheBarsBack() {
        start();
        openFromTheMenu();
        user().click(form->button("btnNuevo"));
        at("fecate");
        user().type(date(0));
        close();
        QVERIFY(demo->main().bar("hospitalizacion", 1)->isEnabled());
        QVERIFY(demo->main().bar("emergencia", 1)->isEnabled());
        QVERIFY(!demo->program->context().session.isEmergencias);
        QCOMPARE(demo->program->context().tables.openCount(), size_t(0));
        QVERIFY(user().boxes.isEmpty());
    }
};

QTEST_MAIN(EgreEmeRunTest)
#include "egre_eme_run_test.moc"
