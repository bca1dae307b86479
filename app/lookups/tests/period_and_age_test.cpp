/*
 * Checks the two small range dialogs, hperiodo for dates and hedad for ages. The period dialog
 * reads and writes the dates in the session it shares through the context, while the age dialog
 * gets its limits in the constructor and hands them back in its reply. Refusals are checked by
 * their status message and by the field that receives the focus.
 */
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "app/tests/window_active.h"
#include "app/lookups/hedad.h"
#include "app/lookups/hperiodo.h"
#include "app/lookups/qt_chooser.h"
#include "core/dates.h"
#include "lookups/tests/fixture.h"

class PeriodAndAgeTest : public QObject {
    Q_OBJECT

private slots:
    void periodShowsTheCriteriaAndMovesThemIntoTheYear() {
        fixture::Root r;
        r.ctx.session.vm._vmfechaini = {2015, 3, 1};
        r.ctx.session.vm._vmfechafin = {2015, 12, 31};
        hperiodo p(r.ctx);
        p.show();
        QVERIFY(waitActive(&p));
        QCOMPARE(p.windowTitle(), QString("Seleccionar Periodo"));
        QCOMPARE(p.year->text(), QString("2015"));
        QCOMPARE(p.from->text(), QString("01-03-2015"));
        p.year->setFocus();
        // The old year is selected so that the typed one replaces it.
        p.year->selectAll();
        QTest::keyClicks(p.year, "2014");
        // Leaving the year box changes the year of both dates and keeps day and month: 01-03-2015
        // becomes 01-03-2014.
        p.to->setFocus();   // leaving the year box
        QCOMPARE(p.from->text(), QString("01-03-2014"));
        QCOMPARE(p.to->text(), QString("31-12-2014"));
        QTest::mouseClick(p.aceptar, Qt::LeftButton);
        QCOMPARE(p.reply(), std::string("OK"));
        QCOMPARE(r.ctx.session.vm._vmfechaini, (dbf::Date{2014, 3, 1}));
        QCOMPARE(r.ctx.session.vm._vmfechafin, (dbf::Date{2014, 12, 31}));
    }

    void periodRefusalsKeepTheDialogOpen() {
        fixture::Root r;
        hperiodo p(r.ctx);   // no dates stored: the current year
        p.show();
        QVERIFY(waitActive(&p));
        const int year = core::today().year;
        QCOMPARE(p.from->text(), QString("01-01-%1").arg(year));
        // One below the limit named in the message. "Aceptar" makes the check itself, so a year
        // set by code is refused too.
        p.year->setText("2009");
        QTest::mouseClick(p.aceptar, Qt::LeftButton);
        QVERIFY(p.isVisible());
        QCOMPARE(r.ui.texts("status"), std::vector<std::string>{"El año no puede ser menor al año 2010"});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p.year));
        p.year->setText(QString::number(year));
        p.from->clear();
        QTest::mouseClick(p.aceptar, Qt::LeftButton);
        QCOMPARE(r.ui.texts("status").back(), std::string("El casillero de Fecha Inicial, es obligatorio"));
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p.from));
        // Cancelling empties the reply but does not undo the dates the dialog stored when it
        // opened.
        QTest::mouseClick(p.cancelar, Qt::LeftButton);
        QCOMPARE(p.reply(), std::string());
        QCOMPARE(r.ctx.session.vm._vmfechaini, (dbf::Date{year, 1, 1}));   // the opening reset stays
    }

    void thePeriodDialogAnswersTheChooser() {
        fixture::Root r;
        QtChooser chooser(r.ctx, nullptr);
        // Queued first because open() does not return until the dialog closes. The default dates
        // are accepted as they are, and the chooser wraps the dialog's "OK" in a reply of one
        // field.
        QTimer::singleShot(0, [] {
            auto* p = qobject_cast<hperiodo*>(QApplication::activeModalWidget());
            QVERIFY(p);
            p->accept();
        });
        QCOMPARE(chooser.open("hperiodo"), lookups::Reply{"OK"});
    }

    void ageRangeRepliesCodedLimits() {
        core::ScriptedDialogs ui;
        // A limit holds number and unit in one value: months are counted from 50 and years from
        // 100, so 55 reads as 5 M and 161 as 61 A.
        hedad d(55, 161, ui);
        d.show();
        QVERIFY(waitActive(&d));
        QCOMPARE(d.fromAge->text(), QString("5"));
        QCOMPARE(d.fromUnit->currentText(), QString("M"));
        QCOMPARE(d.toAge->text(), QString("61"));
        QCOMPARE(d.toUnit->currentText(), QString("A"));
        // Twelve does not fit the unit M and is refused; eleven passes.
        d.fromAge->setText("12");
        QTest::mouseClick(d.aceptar, Qt::LeftButton);
        QCOMPARE(ui.texts("status"), std::vector<std::string>{"La Edad no coincide con el Tipo de la Edad"});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.fromAge));
        d.fromAge->setText("11");
        QTest::mouseClick(d.aceptar, Qt::LeftButton);
        // Coded back, 11 M is 50 + 11 = 61, padded with a blank to three characters, and 61 A is
        // 161 again.
        QCOMPARE(d.reply(), (lookups::Reply{" 61", "161"}));

        // Zero falls in the lowest band, whose unit is D.
        hedad c(0, 0, ui);
        QCOMPARE(c.fromUnit->currentText(), QString("D"));
        QTest::mouseClick(c.cancelar, Qt::LeftButton);
        QVERIFY(c.reply().empty());
    }
};

QTEST_MAIN(PeriodAndAgeTest)
#include "period_and_age_test.moc"
