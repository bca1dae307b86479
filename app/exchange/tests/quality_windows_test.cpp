// Whole runs of "Control de calidad de información" and of "Reporte Plano" on the real
// main window, driven by keys, with the discharge entry form open beside them.
#include <QtTest>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <filesystem>
#include <set>

#include "app/tests/window_active.h"
#include "app/exchange/d_calidad.h"
#include "app/exchange/d_exportar.h"
#include "app/program.h"
#include "app/tests/user_driver.h"
#include "exchange/tests/installation.h"
#include "exchange/tests/records.h"

namespace fs = std::filesystem;
using exchange_test::goodDischarge;
using exchange_test::goodEmergency;
using exchange_test::Installation;
using exchange_test::with;

// Each test calls start() first, then works the real main window through user. The members build
// on one another: p is made from the folders and dialogs of in, and user drives the window of p.
// Declaring them in this order lets them be destroyed in reverse, so nothing outlives what it
// points to.
class QualityWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Installation> in;
    std::unique_ptr<Program> p;
    std::unique_ptr<UserDriver> user;

    // Leaves a main window shown and active, with four discharges and one emergency in the tables.
    // It is called by each test rather than run as an init slot. Its counts are what the tests
    // expect: four discharges make the 50% of the quality check, and one emergency makes the
    // single row of the exported table.
    void start() {
        in = std::make_unique<Installation>();
        in->configure("1", "23", "01", "01", "0000006213", 2024);
        in->add("egresos", goodDischarge());
        // This row and the next carry an altered ups and an altered second diagnosis. The fourth
        // differs from the good one by numhc alone, so two of the four are left to be observed.
        in->add("egresos", with(goodDischarge(), {{"numhc", "HC-0002"}, {"ups", "999999"}}));
        in->add("egresos", with(goodDischarge(), {{"numhc", "HC-0003"}, {"coddiag2", "ZZZ9"}}));
        in->add("egresos", with(goodDischarge(), {{"numhc", "HC-0004"}}));
        in->add("emergencias", goodEmergency());
        p = std::make_unique<Program>(in->ctx->folders, &in->ui);
        p->afterLogin(false);
        p->window().show();
        QVERIFY(waitActive(&p->window()));
        user = std::make_unique<UserDriver>(&p->window());
    }

    core::Context& ctx() { return p->context(); }

    // The discharge entry form, open from its bar, and the tables it holds.
    std::set<std::string> openEntryForm() {
        p->window().bar("hospitalizacion", 1)->trigger();
        // QCOMPARE returns with no value when it fails, which a function returning a set cannot
        // do. The lambda gives it a void function to return from; a failure is still recorded and
        // the code goes on.
        [&] { QCOMPARE(p->window().workspace()->subWindowList().size(), 1); }();
        // Only the tables found open are kept, so a later check compares with what the form really
        // held and not with the whole list.
        std::set<std::string> held;
        for (const char* t : {"egresos", "cie10", "ups", "medicos", "kabmesta", "etnias", "dist"})
            if (ctx().tables.isOpen(t)) held.insert(t);
        return held;
    }

    // Takes the set from openEntryForm() and asks again by name. Passing the name to QVERIFY2
    // makes a failure say which table was closed.
    void stillHeld(const std::set<std::string>& held) {
        for (const std::string& t : held) QVERIFY2(ctx().tables.isOpen(t), t.c_str());
    }

    // A modal window's steps; whatever they end with, the window is closed after them.
    template <class Steps>
    void whenOpens(const char* name, Steps steps) {
        // Must be called before the action that opens the window. The steps are copied because
        // this function returns before they run. A failed QVERIFY inside them returns from the
        // steps alone, so the closing below still happens; a modal window left open would keep the
        // test waiting.
        user->whenOpens(name, [steps](QWidget* w) {
            steps(w);
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) d->reject();
        });
    }

    // The text typed over a date box, from its start.
    void typeDate(QLineEdit* box, const QString& ddmmyyyy) {
        // Selecting all makes the first digit replace the old date. Hyphens are dropped because
        // the box supplies its own: 01042024 typed reads back as 01-04-2024. The callers already
        // have the focus on the box.
        box->selectAll();
        user->type(QString(ddmmyyyy).remove('-'));
    }

    // Gives null when the bar is missing or off, or when no such window appeared, so callers test
    // the result. The search goes through all the subwindows because the entry form may be open
    // too. The window belongs to the workspace: the pointer must not be used once "Salir" has
    // closed it.
    d_calidad* openQuality() {
        QAction* bar = p->window().bar("utilitario", 1);
        if (!bar || !bar->isEnabled()) return nullptr;
        bar->trigger();
        for (QMdiSubWindow* s : p->window().workspace()->subWindowList())
            if (auto* w = qobject_cast<d_calidad*>(s->widget())) return w;
        return nullptr;
    }

private slots:
    // QtTest runs this after each test, a failed one included. The order is the reverse of
    // start(): the driver goes before the window it drives, and the program before the
    // installation whose dialogs it uses.
    void cleanup() {
        user.reset();
        p.reset();
        in.reset();
    }

    // Follows one window through a run for "Egresos", a refused run for "Emergencias" and its
    // closing, checking after the first run and after the closing that the entry form's tables are
    // still open.
    void aMonthIsCheckedBesideAnOpenEntryForm() {
        start();
        const std::set<std::string> held = openEntryForm();
        QVERIFY(held.count("egresos"));
        d_calidad* w = openQuality();
        QVERIFY(w);
        QVERIFY(!p->window().bar("utilitario", 1)->isEnabled());
        QCOMPARE(w->windowTitle(), QString::fromUtf8("Control de calidad de información"));
        QCOMPARE(w->action->text(), QString("Evaluar"));
        QVERIFY(w->egresos->isChecked() && !w->emergencias->isChecked());
        QCOMPARE(w->dischargeFolder->text(), QString::fromStdString(in->dischargeOut()));
        QWidget* sub = w->parentWidget();
        QVERIFY(sub->width() <= p->window().workspace()->width() && sub->height() <= p->window().workspace()->height());

        // The year typed, the month chosen by keys, Tab on to the option and the button.
        w->year->setFocus();
        w->year->selectAll();
        user->type("2024");
        user->press(Qt::Key_Tab);
        QCOMPARE(user->focusName(), QString("month"));
        // Four steps down end on "04 Abril", so the list starts on an entry that stands before
        // January.
        for (int i = 0; i < 4; ++i) user->press(Qt::Key_Down);
        QCOMPARE(w->month->currentText(), QString("04 Abril"));
        user->press(Qt::Key_Tab);
        QCOMPARE(user->focusName(), QString("egresos"));
        user->press(Qt::Key_Tab);
        QCOMPARE(user->focusName(), QString("action"));
        // The dialogs keep everything shown so far. Emptying the list here makes the counts below
        // speak of this run alone.
        in->ui.shown.clear();
        user->press(Qt::Key_Space);
        const std::vector<std::string> messages = in->ui.texts("message");
        QCOMPARE(messages.size(), size_t(1));
        // Two altered rows out of the four from start(): 2 / 4 = 50%.
        QVERIFY2(messages[0].find("Se tiene 2 registros observados, lo que representa al 50%") != std::string::npos,
                 messages[0].c_str());
        // The name carries the chosen period, year 2024 and month 04 giving 202404.
        QVERIFY(fs::exists(in->dischargeOut() + "CC_EGR202404.xls"));
        QCOMPARE(in->ui.texts("open"), std::vector<std::string>{in->dischargeOut()});
        stillHeld(held);
        // The run leaves the year and the button on: another run at once.
        QVERIFY(w->year->isEnabled() && w->action->isEnabled());

        // "Emergencias", chosen with the arrow keys, is not examined.
        w->egresos->setFocus();
        // An arrow key inside a group of radio buttons moves the focus and checks the next button
        // as well, so no click is needed.
        user->press(Qt::Key_Right);
        QVERIFY(w->emergencias->isChecked());
        in->ui.shown.clear();
        user->click(w->action);
        QCOMPARE(in->ui.texts("message").size(), size_t(1));
        QVERIFY(in->ui.texts("message")[0].find("seleccione la opción \"Egresos\"") != std::string::npos);

        // "Salir" leaves the entry form its tables and gives the bar back.
        user->click(w->salir);
        // A deferred deletion waits for the event loop, which does not get control inside a test
        // function. Sending those events now lets the checks below see the window gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(p->window().bar("utilitario", 1)->isEnabled());
        stillHeld(held);
        QVERIFY(user->unexpected.isEmpty());
    }

    // The counterpart of the test above: with no entry form open, nothing claims the table opened
    // here, so the count must fall to zero.
    void salirClosesTheTablesNoWindowHolds() {
        start();
        ctx().tables.opendbf("cie10");   // left open by a window already closed
        d_calidad* w = openQuality();
        QVERIFY(w);
        user->click(w->salir);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(ctx().tables.openCount(), size_t(0));
    }

    // The steps are registered first and run while the modal window is open. The flag ran is
    // checked afterwards, since a window that never opened would otherwise leave all the checks
    // inside unmade.
    void theDischargesAreExportedBesideAnOpenEntryForm() {
        start();
        const std::set<std::string> held = openEntryForm();
        // Computed from today, so the date is in the future on whatever day the test runs.
        const QString tomorrow = QString::fromStdString(core::formatDate(core::addDays(core::today(), 1)));
        bool ran = false;
        whenOpens("d_exportar", [&](QWidget* dialog) {
            auto* d = qobject_cast<d_exportar*>(dialog);
            QVERIFY(d);
            ran = true;
            QCOMPARE(d->windowTitle(), QString("Reporte Plano"));
            QVERIFY(d->width() <= 800 && d->height() <= 680);
            QVERIFY(d->optEgr->isVisible() && d->optEgr->isChecked() && !d->optEme->isVisible());
            d->desde->setFocus();
            UserDriver::settle();
            // Leaving an empty box, then a future date, keeps the focus there.
            in->ui.shown.clear();
            user->press(Qt::Key_Tab);
            QCOMPARE(user->focusName(), QString("desde"));
            QCOMPARE(in->ui.texts("status"), std::vector<std::string>{"El campo no puede estar vacio"});
            typeDate(d->desde, tomorrow);
            user->press(Qt::Key_Return);
            QCOMPARE(user->focusName(), QString("desde"));
            // The list was not emptied between the two refusals, so both messages are expected, in
            // order.
            QCOMPARE(in->ui.texts("status"), (std::vector<std::string>{"El campo no puede estar vacio",
                                                                       "Fecha futura. VERIFIQUE"}));
            typeDate(d->desde, "01042024");
            user->press(Qt::Key_Return);
            QCOMPARE(user->focusName(), QString("hasta"));
            // One day before the start, 31-03 against 01-04, so the focus must not leave the box.
            typeDate(d->hasta, "31032024");
            user->press(Qt::Key_Tab);
            QCOMPARE(user->focusName(), QString("hasta"));
            QCOMPARE(in->ui.texts("status").back(),
                     std::string("Fecha final no puede ser anterior a la fecha inicial. VERIFIQUE"));
            typeDate(d->hasta, "30042024");
            user->press(Qt::Key_Tab);
            QCOMPARE(user->focusName(), QString("chkdbf"));
            user->press(Qt::Key_Tab);
            QCOMPARE(user->focusName(), QString("generar"));
            in->ui.shown.clear();
            user->press(Qt::Key_Space);
            // Called without a kind, texts() covers everything shown: the folder is the only
            // entry, with no message or status line beside it.
            QCOMPARE(in->ui.texts(), std::vector<std::string>{in->root + "/interfa/egresos/trama/"});
            // The table option was passed over with Tab and left unticked, which gives the
            // workbook; the emergencies test ticks it and gets a dbf.
            QVERIFY(fs::exists(in->root + "/interfa/egresos/trama/R_PLANO.xlsx"));
            // The window stays, with its range, until another program's window has been
            // active: then the range is emptied.
            QCOMPARE(d->desde->text(), QString("01-04-2024"));
            QWidget other;
            other.show();
            other.activateWindow();
            // Activation arrives as an event, so it has to be waited for. Going straight back to
            // the dialog could skip the change that empties the range.
            QVERIFY(waitActive(&other));
            d->activateWindow();
            QVERIFY(waitActive(d));
            // displayText shows the blanks of the mask too: two, two and four spaces around the
            // hyphens.
            QCOMPARE(d->desde->displayText(), QString("  -  -    "));
            user->click(d->salir);
        });
        // Returns only after the modal window has closed, so the locals captured by reference are
        // still alive while the steps run, and ran can be read on the next line.
        p->window().bar("hospitalizacion_rep", 15)->trigger();
        QVERIFY(ran);
        stillHeld(held);
        QVERIFY(user->unexpected.isEmpty());
    }

    // The same window opened from the emergency menu, with the other option showing. The range
    // starts and ends on one day and still yields the row, so both ends are included.
    void theEmergenciesAreExportedAsATable() {
        start();
        bool ran = false;
        whenOpens("d_exportar", [&](QWidget* dialog) {
            auto* d = qobject_cast<d_exportar*>(dialog);
            QVERIFY(d);
            ran = true;
            QVERIFY(d->optEme->isVisible() && d->optEme->isChecked() && !d->optEgr->isVisible());
            d->desde->setFocus();
            UserDriver::settle();
            typeDate(d->desde, "10042024");
            user->press(Qt::Key_Return);
            typeDate(d->hasta, "10042024");
            user->press(Qt::Key_Return);
            QCOMPARE(user->focusName(), QString("chkdbf"));
            user->press(Qt::Key_Space);
            QVERIFY(d->chkdbf->isChecked());
            user->click(d->generar);
            user->click(d->salir);
        });
        p->window().bar("emergencia_rep", 9)->trigger();
        QVERIFY(ran);
        const std::string table = in->root + "/interfa/emergencia/trama/R_PLANO.dbf";
        QVERIFY(fs::exists(table));
        // One row, the single emergency added by start().
        QCOMPARE(dbf::Table::open(table, dbf::Access::ReadOnly).liveCount(), size_t(1));
        // Filtered by kind because the list was not emptied in this test, so other entries may
        // stand beside the folder.
        QCOMPARE(in->ui.texts("open"), std::vector<std::string>{in->root + "/interfa/emergencia/trama/"});
    }
};

QTEST_MAIN(QualityWindowsTest)
#include "quality_windows_test.moc"
