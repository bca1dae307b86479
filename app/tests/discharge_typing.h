// Typing discharges into the open discharge form as a user does, for whole-window
// tests: every field by its name, left by Enter or Tab, the look-ups answered from the
// catalogues the form holds open.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>

#include "app/mainwindow.h"
#include "app/registration/egre_hosp.h"
#include "app/tests/field_steps.h"
#include "core/dates.h"

inline QString date(int daysFromToday) {
    return QString::fromStdString(core::formatDate(core::addDays(core::today(), daysFromToday)));
}

// One discharge as the user types it.
struct Typed {
    QString numhc, tipodoc, doc, etnia, financia, apell, nomb, sexo, edad, tipoedad, ubigeo, fecing, fecegr,
        condicion, dx1, ups, codpsal;
    int stay;
};

inline Typed first() {
    return {"HC1001", "1", "45678901", "80", "02", "QUISPE MAMANI", "ROSA", "2", "30", "A", "150101",
            date(-3), date(0), "1", "A090", "240100", "14012345601", 3};
}

inline Typed second() {
    return {"HC1002", "9", "", "01", "01", "HUAMAN", "PEDRO", "1", "45", "A", "150103",
            date(-6), date(-1), "1", "J189", "240100", "14178902301", 5};
}

// The typing steps of a test that drives an open discharge form with its UserDriver.
class DischargeTyping : protected virtual FieldSteps<egre_hosp> {
protected:
    // Types a whole discharge from the clinical record number on, every field left by
    // Enter or Tab as the user does; the empty code fields ask for the look-up, which
    // the user declines.
    void typeDischarge(const Typed& d, bool lookUps = false) {
        enter("numhc", d.numhc);
        document(d.tipodoc, d.doc);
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

    // "Hospitalización > Registro" by keys, then "Nuevo": the form waits in its first field.
    void openNewDischarge(MainWindow& main) {
        user().press(Qt::Key_E, Qt::AltModifier);
        user().press(Qt::Key_Down);
        user().press(Qt::Key_Return);
        QMdiSubWindow* sub = main.workspace()->activeSubWindow();
        QVERIFY(sub);
        form = qobject_cast<egre_hosp*>(sub->widget());
        QVERIFY(form);
        user().click(form->button("btnNuevo"));
        at("numhc");
    }

    // The form goes on: its look-ups answer and its save stores the discharge.
    void typeAndSaveOne() {
        typeDischarge(first());
        const size_t before = form->form().store().table().liveCount();
        save();
        QCOMPARE(user().boxes, QStringList{"Seguro de Grabar los datos"});
        QCOMPARE(form->form().store().table().liveCount(), before + 1);
        QVERIFY(user().unexpected.isEmpty());
    }
};
