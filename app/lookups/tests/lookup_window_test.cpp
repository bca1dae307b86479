/*
 * Drives the look-up window and the chooser with simulated keys and clicks, then checks what is
 * listed, enabled and replied. The cases share one fixture root, filled before the first of them
 * runs, but each window gets its own snapshot, so a search in one does not carry over to the next.
 * Most cases build the window directly; the last goes through QtChooser and its modal loop.
 */
#include <QtTest>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "app/tests/window_active.h"
#include "app/lookups/lookup_window.h"
#include "app/lookups/qt_chooser.h"
#include "lookups/tests/catalogues.h"

using lookups::Env;
using lookups::Reply;

namespace {

// Sets the two entry flags and leaves the rest of Env at its defaults. Cases that depend on the
// scope build their own Env instead.
Env entry() {
    Env e;
    e.isEgresos = true;
    e.fromEntryForm = true;
    return e;
}

// Takes the snapshot with the same arguments as QtChooser::choose, but without its guard: nothing
// here turns a failed read into an empty reply.
lookups::Lookup open(fixture::Root& r, const char* name, const Env& e) {
    const lookups::Member& m = lookups::member(name);
    return lookups::Lookup(m, lookups::Snapshot::of(r.ctx.tables, m.table, m.ownHandle), e);
}

// Reads column 0 through the grid's own model, so the result has the rows in the order shown and
// only those the last search left.
QStringList codes(const LookupWindow& w) {
    QStringList out;
    for (int i = 0; i < w.grid->model()->rowCount(); ++i) out << w.grid->model()->index(i, 0).data().toString();
    return out;
}

}  // namespace

class LookupWindowTest : public QObject {
    Q_OBJECT
    fixture::Root root;

private slots:
    // Qt Test calls this slot once, before the other cases.
    void initTestCase() { fixture::catalogues(root); }

    void showsTheMembersCaptionColumnsAndList() {
        LookupWindow w(open(root, "hdist", entry()), "");
        w.show();
        QCOMPARE(w.objectName(), QString("hdist"));
        QCOMPARE(w.windowTitle(), QString("Seleccionar DISTRITO"));
        QCOMPARE(w.grid->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Cód."));
        QCOMPARE(w.grid->model()->headerData(3, Qt::Horizontal).toString(), QString("Departamento"));
        // The order is part of the check: 010101 comes last, so the rows are not sorted by code.
        QCOMPARE(codes(w), (QStringList{"150101", "150142", "150201", "010101"}));
        QVERIFY(w.cmdSeleccionar->isEnabled());
        QVERIFY(w.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
    }

    void typesCapitalsAndSearchesOnEnter() {
        LookupWindow w(open(root, "hdist", entry()), "");
        w.show();
        QVERIFY(waitActive(&w));
        w.txtTexto->setFocus();
        // Fourteen letters are typed, the eight of the name and six x. The box keeps the name and
        // four x, all in capitals.
        QTest::keyClicks(w.txtTexto, "barrancaxxxxxx");
        QCOMPARE(w.txtTexto->text(), QString("BARRANCAXXXX"));   // twelve at most
        w.txtTexto->clear();
        QTest::keyClicks(w.txtTexto, "barranca");
        QCOMPARE(codes(w).size(), 4);   // nothing changes until "Buscar"
        // Return in the box does the work of "Buscar" and moves the focus to the grid, where a
        // further Return would choose the row.
        QTest::keyClick(w.txtTexto, Qt::Key_Return);
        QCOMPARE(codes(w), QStringList{"150201"});
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.grid));
        QVERIFY(w.isVisible());   // Enter in the box never chooses

        // A search that finds nothing also turns the choose button off and sends the focus back to
        // the box, ready for another text.
        w.txtTexto->setText("NADA");
        QTest::mouseClick(w.cmdBuscar, Qt::LeftButton);
        QVERIFY(codes(w).isEmpty());
        QVERIFY(!w.cmdSeleccionar->isEnabled());
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.txtTexto));

        // An empty text lifts the filter: the four rows return and the button is enabled again.
        w.txtTexto->clear();
        QTest::mouseClick(w.cmdBuscar, Qt::LeftButton);
        QCOMPARE(codes(w).size(), 4);
        QVERIFY(w.cmdSeleccionar->isEnabled());
    }

    void choosesTheCurrentRowByEnterDoubleClickOrButton() {
        {
            LookupWindow w(open(root, "hetnia", entry()), "");
            w.show();
            QVERIFY(waitActive(&w));
            w.grid->setFocus();
            // The first row is current when the window opens, so one Down lands on the second,
            // code 02.
            QTest::keyClick(w.grid, Qt::Key_Down);
            QTest::keyClick(w.grid, Qt::Key_Return);
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QCOMPARE(lookups::field(w.reply(), 1), std::string("02"));
        }
        {
            LookupWindow w(open(root, "hetnia", entry()), "");
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            // The cell's rectangle is in viewport coordinates and needs a laid-out grid, hence the
            // wait for exposure above and the clicks sent to the viewport. Row 2 is the third row,
            // whose code is 80.
            QRect cell = w.grid->visualRect(w.grid->model()->index(2, 1));
            QTest::mouseClick(w.grid->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(w.grid->viewport(), Qt::LeftButton, {}, cell.center());
            QCOMPARE(lookups::field(w.reply(), 1), std::string("80"));
        }
        {
            LookupWindow w(open(root, "hetnia", entry()), "");
            w.show();
            QTest::mouseClick(w.cmdSeleccionar, Qt::LeftButton);
            // The name comes back at its full width, blanks included: 9 letters and 41 blanks make
            // 50. Callers that compare it have to trim it first.
            QCOMPARE(w.reply(), (Reply{"01", "ASHANINKA" + std::string(41, ' ')}));
        }
        {
            LookupWindow w(open(root, "hetnia", entry()), "");
            w.show();
            w.txtTexto->setText("MESTIZO");
            w.buscar();
            // Closing discards whatever the search left current: only an explicit choice fills the
            // reply.
            QTest::mouseClick(w.cmdCerrar, Qt::LeftButton);
            QCOMPARE(w.result(), int(QDialog::Rejected));
            QVERIFY(w.reply().empty());
        }
    }

    void anEmptyListCannotBeChosen() {
        LookupWindow w(open(root, "hred", Env{}), "");   // no directorate in the scope
        w.show();
        QVERIFY(codes(w).isEmpty());
        QVERIFY(!w.cmdSeleccionar->isEnabled());
        // Called directly, past the disabled button, the slot itself must also refuse to choose
        // and leave the window open.
        w.seleccionar();
        QVERIFY(w.isVisible());
    }

    void theEstablishmentListHandsNothingBack() {
        Env e;
        e.g_s_ambito = "5";
        LookupWindow w(open(root, "mestable", e), "");
        w.show();
        QVERIFY(!w.cmdSeleccionar->isVisible());
        w.grid->setFocus();
        // Here Return in the grid still closes the window, as it does for the other lists, but the
        // reply stays empty.
        QTest::keyClick(w.grid, Qt::Key_Return);
        QVERIFY(!w.isVisible());
        QVERIFY(w.reply().empty());
    }

    void theChooserOpensAFreshWindowOrReportsAnUnreadableCatalogue() {
        QtChooser chooser(root.ctx, nullptr);
        // open() blocks in the window's modal loop, so the steps are queued beforehand; the zero
        // timer fires once that loop is running and finds the window as the active modal one.
        QTimer::singleShot(0, [] {
            auto* w = qobject_cast<LookupWindow*>(QApplication::activeModalWidget());
            QVERIFY(w);
            QCOMPARE(w->objectName(), QString("hfinanciador"));
            w->txtTexto->setText("SIS");
            w->buscar();
            w->seleccionar();
        });
        QCOMPARE(chooser.open("hfinanciador"), (Reply{"02", "SIS" + std::string(47, ' ')}));

        // This root never gets its catalogues, so the read fails inside choose(). One message is
        // recorded and no window opens, which would otherwise block the test with nobody to close
        // it.
        fixture::Root empty;
        QtChooser none(empty.ctx, nullptr);
        QVERIFY(none.choose(lookups::member("hdx"), entry()).empty());
        QCOMPARE(empty.ui.texts("ari").size(), size_t(1));
        QVERIFY(none.open("no_such_window").empty());
    }
};

QTEST_MAIN(LookupWindowTest)
#include "lookup_window_test.moc"
