/*
 * Drives the report criteria window `rep_egr` on a real program: menu bars show and hide it, and
 * its buttons open modal look-ups, the period dialog and the age set windows. A press that opens a
 * modal window returns only once that window has closed, so its answer is armed beforehand with
 * `onModal` or `whenOpens` and runs inside the window's own event loop. After the press, the tests
 * compare the captions on the window with the values kept in the session. Except for the keyboard
 * test, which makes its own `DemoProgram`, the tests share one demo root, and its settings file is
 * deleted before each test so that criteria start at their defaults.
 */
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QTableView>
#include <QTableWidget>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/tests/window_active.h"
#include "app/lookups/hperiodo.h"
#include "app/lookups/lookup_window.h"
#include "app/program.h"
#include "app/reports/hetareo.h"
#include "app/reports/hetareo1.h"
#include "app/reports/hetareox.h"
#include "app/reports/rep_egr.h"
#include "app/tests/demo_program.h"
#include "app/tests/period_typing.h"
#include "core/dates.h"
#include "core/scripted_dialogs.h"
#include "core/settings_file.h"
#include "core/text.h"
#include "dbf/tests/testdir.h"
#include "tools/demo/builder.h"

namespace {

// Runs `fn` on the modal window of type W as soon as it is the active modal one and has
// the focus, as a user sees it.
template <class W>
void onModal(std::function<void(W*)> fn) {
    // The timer has no parent, so both ways out of the handler, window found or given up, have to
    // delete it.
    auto* timer = new QTimer;
    // The count lives behind a shared pointer because a lambda's captures are const: the handler
    // can raise the number without being mutable.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, fn] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            // Stopped before `fn` runs: `fn` and `waitActive` process events themselves, and a
            // timer still running would start `fn` a second time on the same window.
            timer->stop();
            timer->deleteLater();
            if (!waitActive(w)) qWarning("%s never became active", qPrintable(w->objectName()));
            // A QVERIFY or QCOMPARE that fails in `fn` returns from `fn` alone. The test function
            // goes on after its press, which is why the window is rejected next.
            fn(w);
            if (w->isVisible()) w->reject();   // a failed step leaves no window waiting
        } else if (++*tries > 500) {
            // After some 500 ticks of 10 ms, about 5 seconds, the wait ends without running `fn`.
            // It reports nothing itself, so the caller's checks after the press have to show that
            // the step did not happen.
            timer->stop();
            timer->deleteLater();
        }
    });
    // The ticks come only while an event loop runs, normally that of the modal window. Call this
    // before the press that opens the window; after it would be too late.
    timer->start(10);
}

// Presses a button as a user does from the keyboard: focus, then Enter.
void press(QPushButton* b) {
    // If the button opens a modal window, the key click below does not return until that window is
    // closed, so the caller's next line already sees the result.
    b->setFocus();
    QTest::keyClick(b, Qt::Key_Return);
}

// Chooses the row whose first column reads `code` and presses Enter on it.
void chooseRow(LookupWindow* w, const QString& code) {
    // Searching the model by code keeps the tests independent of the row order; the comparison is
    // trimmed because codes may be padded to the column's width.
    QAbstractItemModel* m = w->grid->model();
    for (int i = 0; i < m->rowCount(); ++i) {
        if (m->index(i, 0).data().toString().trimmed() != code) continue;
        w->grid->setCurrentIndex(m->index(i, 0));
        w->grid->setFocus();
        QTest::keyClick(w->grid, Qt::Key_Return);
        return;
    }
    // QFAIL marks the test failed but leaves only this function. The look-up is still open then,
    // and `onModal` rejects it so that the waiting press can return.
    QFAIL(qPrintable("no row " + code + " in " + w->objectName()));
}

// For captions compared without regard to padding. Tests that compare `text()` directly also hold
// the spacing fixed.
QString text(QLineEdit* b) { return b->text().trimmed(); }

// A click on a check box's square, where a user clicks it.
QPoint square(QWidget* w) { return QPoint(6, w->height() / 2); }

}  // namespace

// Each test owns its dialogs and its program and leaves nothing behind but files under `root`. The
// dialogs are declared before the program, so they are destroyed after it, as the program keeps a
// pointer to them.
class RepEgrTest : public QObject {
    Q_OBJECT

    TestDir dir;
    // Set once by `initTestCase`. Two programs started one after the other on this root see the
    // same settings file, which is how the restart is tested.
    std::string root;

    // Goes straight to the state after login. The main window is not shown here: tests that need
    // focus, exposure or geometry call `show()` themselves.
    std::unique_ptr<Program> start(core::ScriptedDialogs& ui) {
        auto p = std::make_unique<Program>(core::Folders::fromRoot(root), &ui);
        p->afterLogin(false);
        return p;
    }

private slots:
    // Runs once for the class, so a change that one test makes to the demo tables would still be
    // there for the next; only the settings are reset between tests.
    void initTestCase() {
        root = dir.file("vak");
        demo::buildDemoRoot(root);
    }

    // QtTest calls this before each test function. A missing file is no error for `remove`, and
    // for a symbolic link it deletes the link, not its target.
    void init() { std::filesystem::remove(root + "/vak_app.mem"); }

    // The real program of an establishment, by keys alone: the menu shows the window with
    // the hospital as scope, Tab goes round its buttons, Enter presses them.
    void byKeysFromTheMenuOfAnEstablishment() {
        DemoProgram demo;
        demo.start();
        UserDriver& user = *demo.user;
        user.answer("Activar la búsqueda por descripción", Qt::Key_Escape);
        // The window exists from the program's start, hidden, so the pointer can be taken before
        // the menu shows it.
        rep_egr* w = demo.program->filters();
        user.press(Qt::Key_E, Qt::AltModifier);   // "Hospitalización"
        user.press(Qt::Key_Down);
        user.press(Qt::Key_Down);                  // "Reportes"
        user.press(Qt::Key_Right);                 // its first bar, "Generales"
        user.press(Qt::Key_Return);
        QVERIFY(w->subWindow()->isVisible());
        QCOMPARE(text(w->txtEstab), QString("HOSPITAL DE APOYO VILLA EL SALVADOR"));
        // The level is a number held as a double: 1 for a single establishment here, while later
        // tests reach 4 for a DISA and 5 when no scope is left. At level 1 the category list is
        // disabled.
        QCOMPARE(demo.program->context().session.vm._vmnivel, 1.0);
        QVERIFY(!w->cboTipoEstablecimiento->isEnabled());
        // One window serves both popups, so opening it from "Hospitalización" also greys the bar
        // of "Emergencia".
        QVERIFY(!demo.main().bar("emergencia_rep", 1)->isEnabled());

        QCOMPARE(user.focusName(), QString("Command7"));
        user.press(Qt::Key_Tab);
        QCOMPARE(user.focusName(), QString("Command17"));
        // Registered before the key that opens the look-up, since that key press returns only
        // after the look-up has closed.
        user.whenOpens("hups_f", [](QWidget* l) { QTest::keyClick(l, Qt::Key_Escape); });
        user.press(Qt::Key_Return);   // the look-up opens, and is closed without a choice
        QCOMPARE(w->txtUPS->text(), QString("- - -"));
        // After a modal window closes, the main window may take a moment to become active again;
        // reading the focus name before that could find no focused widget.
        QVERIFY(waitActive(&demo.main()));
        QCOMPARE(user.focusName(), QString("Command17"));
        user.press(Qt::Key_Tab);
        QCOMPARE(user.focusName(), QString("Command19"));
        user.whenOpens("hetareox", [](QWidget* x) {
            auto* sets = qobject_cast<hetareox*>(x);
            // Index 1 is the second age set. Escape then closes the window and keeps the choice:
            // the caption below has already changed to that set.
            QTest::mouseClick(sets->box[1], Qt::LeftButton, {}, square(sets->box[1]));
            QTest::keyClick(sets, Qt::Key_Escape);
        });
        user.press(Qt::Key_Return);
        QCOMPARE(w->txtEdad->text(), QString::fromUtf8("Según EDADES QUINQUENALES"));
        QVERIFY(waitActive(&demo.main()));
        w->btnCerrar->setFocus();
        user.press(Qt::Key_Return);
        QVERIFY(!w->subWindow()->isVisible());
        QVERIFY(demo.main().bar("emergencia_rep", 1)->isEnabled());
        QVERIFY(user.unexpected.isEmpty());
    }

    // The same object is hidden and shown throughout, never rebuilt, so `w` stays valid and the
    // criteria survive "Salir".
    void theGeneralesBarsShowItAndSalirHidesIt() {
        core::ScriptedDialogs ui;
        auto p = start(ui);
        rep_egr* w = p->filters();
        QVERIFY(w);
        QVERIFY(!w->subWindow()->isVisible());
        QVERIFY(!p->context().session.isFiltros);
        QAction* hosp = p->window().bar("hospitalizacion_rep", 1);
        QAction* eme = p->window().bar("emergencia_rep", 1);
        QVERIFY(hosp->isEnabled());
        QVERIFY(eme->isEnabled());
        p->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&p->window()));

        hosp->trigger();
        QVERIFY(w->subWindow()->isVisible());
        QCOMPARE(w->windowTitle(), QString("Generador de reportes"));
        QVERIFY(p->context().session.isFiltros);
        QVERIFY(!hosp->isEnabled());
        QVERIFY(!eme->isEnabled());
        // It fills the workspace, inside the main window, and scrolls to a focused button.
        QRect area(QPoint(0, 0), p->window().workspace()->viewport()->size());
        // Lying inside the area and having its size together mean that the window covers the
        // workspace exactly.
        QVERIFY(area.contains(w->subWindow()->geometry()));
        QCOMPARE(w->subWindow()->geometry().size(), area.size());
        QVERIFY(!(w->subWindow()->windowFlags() & Qt::WindowCloseButtonHint));
        auto* scroll = w->findChild<QScrollArea*>();
        press(w->btnCerrar);   // hides it
        QVERIFY(!w->subWindow()->isVisible());
        eme->trigger();
        w->btnCerrar->setFocus();
        // The button's rectangle is mapped into the coordinates of the scroll area's viewport.
        // Intersecting is enough: the focused button must be at least partly in view.
        QVERIFY(scroll->viewport()->rect().intersects(
            QRect(w->btnCerrar->mapTo(scroll->viewport(), QPoint(0, 0)), w->btnCerrar->size())));

        // No way out from the frame.
        QVERIFY(!w->subWindow()->close());
        QVERIFY(w->subWindow()->isVisible());
        p->window().workspace()->closeAllSubWindows();
        QVERIFY(w->subWindow()->isVisible());

        // Taken before hiding, to show that hiding and showing again resets nothing. The literal
        // captions that follow are the defaults of a start without a settings file.
        QString before = w->txtEdad->text();
        press(w->btnCerrar);
        QVERIFY(!w->subWindow()->isVisible());
        QVERIFY(!p->context().session.isFiltros);
        QVERIFY(hosp->isEnabled());
        QVERIFY(eme->isEnabled());
        hosp->trigger();
        QCOMPARE(w->txtEdad->text(), before);
        QCOMPARE(w->txtEdad->text(), QString::fromUtf8("Según ETAPAS DE VIDA"));
        QCOMPARE(w->txtDisa->text(), QString("- - -"));
        QCOMPARE(w->cboTipoEstablecimiento->currentText(), QString("- - -"));
        press(w->btnCerrar);
    }

    void otherWindowsStayInFrontOfIt() {
        core::ScriptedDialogs ui;
        auto p = start(ui);
        p->window().show();
        rep_egr* w = p->filters();
        QMdiSubWindow* config = p->openConfig();
        p->window().bar("hospitalizacion_rep", 1)->trigger();
        // Activating a subwindow normally raises it, so this is the moment when the criteria
        // window could cover the configuration window.
        p->window().workspace()->setActiveSubWindow(w->subWindow());
        // Qt keeps sibling widgets in stacking order, the last child in front, so a higher index
        // means nearer to the user.
        const QObjectList order = p->window().workspace()->viewport()->children();
        QVERIFY(order.indexOf(config) > order.indexOf(w->subWindow()));
        press(w->btnCerrar);
        config->close();
        // No event loop runs here, so a deletion put off by closing the window would stay pending;
        // it is carried out now, while the program still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // One long session: each choice is checked on the window and in the session, the program is
    // ended as a user ends it, and a second program on the same root must show the same criteria.
    void aUserPicksScopePeriodCategoryAndAgeSetAndFindsThemAfterARestart() {
        core::ScriptedDialogs ui;
        auto p = start(ui);
        p->window().show();
        QVERIFY(QTest::qWaitForWindowExposed(&p->window()));
        rep_egr* w = p->filters();
        p->window().bar("hospitalizacion_rep", 1)->trigger();
        core::Session& s = p->context().session;

        onModal<LookupWindow>([](LookupWindow* l) {
            QCOMPARE(l->objectName(), QString("hdisa"));
            QCOMPARE(l->windowTitle(), QString("Seleccionar DISA"));
            chooseRow(l, "23");
        });
        press(w->cmdDisa);
        QCOMPARE(text(w->txtDisa), QString("VORN - LIMA SUR II"));
        QCOMPARE(s.vm._vmnivel, 4.0);
        // A clear button is shown only beside a criterion that holds a value: the DISA has one
        // now, the network below it has none.
        QVERIFY(w->cmdDisaBorrar->isVisible());
        QVERIFY(!w->cmdRedBorrar->isVisible());
        // The asterisk marks the heading whose breakdown is in force, here the administrative one.
        QCOMPARE(w->tituloA->text(), QString::fromUtf8("Ámbito Administrativo (*)"));
        QVERIFY(w->cboTipoEstablecimiento->isEnabled());

        onModal<LookupWindow>([](LookupWindow* l) { QTest::keyClick(l->grid, Qt::Key_Escape); });
        press(w->Command4);   // departments: cancelled, nothing changes
        QCOMPARE(s.vm._vmnivel, 4.0);

        // Typing the year 2016 and then the end date 31032016 gives the period from 1 January to
        // 31 March, as the caption below spells out.
        onModal<hperiodo>([](hperiodo* d) { typePeriod(d, "2016", "31032016"); });
        press(w->Command7);
        QCOMPARE(w->txtPeriodo->text(), QString("01-ENERO AL 31-MARZO 2016"));

        w->cboTipoEstablecimiento->setFocus();
        for (int i = 0; i < 3; ++i) QTest::keyClick(w->cboTipoEstablecimiento, Qt::Key_Down);
        QCOMPARE(w->cboTipoEstablecimiento->currentText(), QString("II-1"));
        // The session keeps the category as the text "3", not as the caption "II-1" that the list
        // shows.
        QCOMPARE(s.vm._vmcatestablecimiento, std::string("3"));

        onModal<hetareox>([](hetareox* x) {
            QCOMPARE(x->windowTitle(), QString::fromUtf8("Grupos Etáreos"));
            QVERIFY(x->box[0]->isChecked());
            // The boxes behave as a group: ticking the second one unticks the first, although they
            // are check boxes.
            QTest::mouseClick(x->box[1], Qt::LeftButton, {}, square(x->box[1]));
            QVERIFY(x->box[1]->isChecked());
            QVERIFY(!x->box[0]->isChecked());
            QTest::keyClick(x, Qt::Key_Escape);
        });
        press(w->Command19);
        QCOMPARE(w->txtEdad->text(), QString::fromUtf8("Según EDADES QUINQUENALES"));
        // The session names a set by a code: 901 for the standard set, 902 for the second and 903
        // for the third, as the other tests show.
        QCOMPARE(s.vm._vmgrupoetareo, std::string("902"));

        onModal<LookupWindow>([](LookupWindow* l) {
            QCOMPARE(l->objectName(), QString("hfinanciador"));
            chooseRow(l, "02");
        });
        press(w->Command23);
        QVERIFY(text(w->txtFinanciador).startsWith("SEGURO INTEGRAL"));
        // Cleared again at once, so the financing body is not among the criteria looked for after
        // the restart.
        press(w->cmdFinanciadorBorrar);
        QCOMPARE(w->txtFinanciador->text(), QString("- - -"));
        QVERIFY(!w->cmdFinanciadorBorrar->isVisible());

        // This button opens no window, so nothing is armed for it; the press alone sets the
        // criterion.
        press(w->Command28);
        QCOMPARE(w->txtPersonal->text(), QString("Solo MEDICOS"));
        QVERIFY(w->cmdPersonalBorrar->isVisible());

        press(w->btnCerrar);
        p->window().close();   // the user ends the program: Finaliza saves the criteria
        QVERIFY(p->ended());
        // The first program goes before the second starts, so the two never share the demo root at
        // the same time.
        p.reset();
        // Finaliza left the event loop; running one again lets later dialogs open.
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();

        // `init()` does not run between the two starts, so the settings file just saved is still
        // there to be read.
        auto again = start(ui);
        rep_egr* v = again->filters();
        QCOMPARE(text(v->txtDisa), QString("VORN - LIMA SUR II"));
        QCOMPARE(v->txtPeriodo->text(), QString("01-ENERO AL 31-MARZO 2016"));
        QCOMPARE(v->txtEdad->text(), QString::fromUtf8("Según EDADES QUINQUENALES"));
        QCOMPARE(v->cboTipoEstablecimiento->currentText(), QString("II-1"));
        QCOMPARE(v->txtPersonal->text(), QString("Solo MEDICOS"));
        // This name is held in the session outside `vm`, the part written to the settings file, so
        // the new program has to work it out from the saved scope.
        QCOMPARE(again->context().session._centinombre, std::string("VORN - LIMA SUR II"));
    }

    void anEstablishmentDisablesTheCategoryAndTheTitlesMarkTheBreakdown() {
        core::ScriptedDialogs ui;
        auto p = start(ui);
        p->window().show();
        rep_egr* w = p->filters();
        core::Session& s = p->context().session;
        s.g_s_ambito.assign(1, '5');   // a national installation lists every establishment
        p->window().bar("emergencia_rep", 1)->trigger();

        // National scope: the double-click chooses the breakdown.
        QTest::mouseDClick(w->tituloG, Qt::LeftButton);
        // "G" is the geographic breakdown. The asterisk moves with it, from the administrative
        // title to the geographic one.
        QCOMPARE(s._cnivelactual, std::string("G"));
        QCOMPARE(w->tituloG->text(), QString::fromUtf8("Ámbito Geográfico (*)"));
        QCOMPARE(w->tituloA->text(), QString::fromUtf8("Ámbito Administrativo"));

        onModal<LookupWindow>([](LookupWindow* l) {
            QCOMPARE(l->objectName(), QString("hestable"));
            chooseRow(l, "0000006213");
        });
        press(w->Command3);
        QCOMPARE(s.vm._vmnivel, 1.0);
        QVERIFY(!w->cboTipoEstablecimiento->isEnabled());
        QCOMPARE(w->cboTipoEstablecimiento->currentText(), QString("- - -"));
        // Choosing an establishment puts the asterisk back on the administrative title, although
        // the geographic breakdown was chosen just before.
        QCOMPARE(w->tituloA->text(), QString::fromUtf8("Ámbito Administrativo (*)"));
        QTest::mouseDClick(w->tituloG, Qt::LeftButton);
        QCOMPARE(s._cnivelactual, std::string("G"));

        press(w->cmdEstablecimientoBorrar);   // up to its micro-network
        // Clearing the establishment goes up to the level above it instead of dropping the whole
        // scope, so the level is above 1 and the category can be chosen again.
        QVERIFY(s.vm._vmnivel > 1.0);
        QVERIFY(w->cboTipoEstablecimiento->isEnabled());
        std::string before = s._cnivelactual;
        QTest::mouseDClick(w->tituloG, Qt::LeftButton);   // not honoured here
        QCOMPARE(s._cnivelactual, before);
        // Clearing the DISA removes what lies under it as well: the level returns to 5 and the
        // establishment's caption is empty.
        press(w->cmdDisaBorrar);
        QCOMPARE(s.vm._vmnivel, 5.0);
        QCOMPARE(w->txtEstab->text(), QString("- - -"));
        press(w->btnCerrar);
    }

    // The age set window is opened three times and left in different ways, by its button, by
    // `close()` and by its button again after an edit; the choice made in it counts either way.
    void theAgeSetsWindowNamesSetsAndEditsBands() {
        core::ScriptedDialogs ui;
        auto p = start(ui);
        p->window().show();
        rep_egr* w = p->filters();
        core::Session& s = p->context().session;
        p->window().bar("hospitalizacion_rep", 1)->trigger();

        // Set 3 has bands but no name: the caption falls back to the standard set.
        onModal<hetareox>([](hetareox* x) {
            QCOMPARE(x->box[2]->text(), QString("<no definido>"));
            QTest::mouseClick(x->box[2], Qt::LeftButton, {}, square(x->box[2]));
            QVERIFY(x->box[2]->font().bold());
            press(x->cerrar);
        });
        press(w->Command19);
        // Although box 3 was clicked, the session holds 901: a set without a name cannot stay
        // chosen.
        QCOMPARE(s.vm._vmgrupoetareo, std::string("901"));
        QCOMPARE(w->txtEdad->text(), QString::fromUtf8("Según ETAPAS DE VIDA"));

        // Naming set 3 by a double-click on its box, then choosing it.
        onModal<hetareox>([](hetareox* x) {
            QTest::mouseDClick(x->box[2], Qt::LeftButton, {}, square(x->box[2]));
            QVERIFY(x->name[2]->isVisible());
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(x->name[2]));
            QTest::keyClicks(x->name[2], "infantes");
            QTest::keyClick(x->name[2], Qt::Key_Return);
            QVERIFY(!x->name[2]->isVisible());
            // The name is typed in small letters and kept in capitals, on the box as well as in
            // the session.
            QCOMPARE(x->box[2]->text(), QString("INFANTES"));
            QTest::mouseDClick(x->box[0], Qt::LeftButton, {}, square(x->box[0]));   // the standard set's name stays
            QVERIFY(!x->name[0]->isVisible());
            QTest::mouseClick(x->box[2], Qt::LeftButton, {}, square(x->box[2]));
            x->close();
        });
        press(w->Command19);
        QCOMPARE(s.vm._vmgrupoetareo3, std::string("INFANTES"));
        QCOMPARE(s.vm._vmgrupoetareo, std::string("903"));
        QCOMPARE(w->txtEdad->text(), QString::fromUtf8("Según INFANTES"));

        // The bands of set 2: shown limits, a label typed into the grid, the hidden editor.
        onModal<hetareox>([](hetareox* x) {
            // Armed inside the outer handler, before the click that opens the band window on top.
            // Each wait accepts only a window of its own class, so the nested waits cannot answer
            // one another's windows.
            onModal<hetareo>([](hetareo* g) {
                QCOMPARE(g->windowTitle(), QString::fromUtf8("Editor Grupo Etáreo: EDADES QUINQUENALES"));
                QCOMPARE(g->grid->rowCount(), 17);
                QCOMPARE(g->grid->horizontalHeaderItem(3)->text(), QString("Desde"));
                // The button is hidden yet enabled; the test reaches the editor by calling
                // `editar()` itself.
                QVERIFY(!g->cmdEditar->isVisible());
                QVERIFY(g->cmdEditar->isEnabled());
                QVERIFY(waitActive(g));
                g->grid->setFocus();
                g->grid->setCurrentCell(0, 2);
                // The key that opens the cell editor is also its first character: "N" here and
                // "EO" typed into the editor make "NEO".
                QTest::keyClick(g->grid, 'N');   // typing on the cell opens its editor
                QLineEdit* editor = nullptr;
                QTRY_VERIFY((editor = g->grid->viewport()->findChild<QLineEdit*>()) != nullptr);
                QTest::keyClicks(editor, "EO");
                QTest::keyClick(editor, Qt::Key_Return);
                QTRY_COMPARE(g->grid->item(0, 2)->text(), QString("NEO"));   // committed after the key
                // The label must reach the bands behind the grid, not just the cell: the window
                // works from both.
                QCOMPARE(g->bands().bands()[0].abrev, std::string("NEO"));

                onModal<hetareo1>([](hetareo1* e) {
                    QCOMPARE(e->windowTitle(), QString("Editando Grupo Etareo"));
                    QVERIFY(waitActive(e));
                    e->desde->setFocus();
                    e->desde->selectAll();
                    // "12m" turns into "12M" while typed and is refused as a lower limit: the
                    // window stays open and the focus returns to the field at fault, perhaps only
                    // after pending events, hence the retrying check.
                    QTest::keyClicks(e->desde, "12m");
                    QCOMPARE(e->desde->text(), QString("12M"));
                    QTest::mouseClick(e->aceptar, Qt::LeftButton);
                    QVERIFY(e->isVisible());
                    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget*>(e->desde));
                    e->desde->selectAll();
                    QTest::keyClicks(e->desde, "1d");
                    e->hasta->setFocus();
                    e->hasta->selectAll();
                    // Of the four characters typed, three are kept, in capitals: "4aXX" leaves
                    // "4AX", which is refused as an upper limit.
                    QTest::keyClicks(e->hasta, "4aXX");
                    QCOMPARE(e->hasta->text(), QString("4AX"));
                    QTest::mouseClick(e->aceptar, Qt::LeftButton);
                    QVERIFY(e->isVisible());
                    e->hasta->setText("4A");
                    QTest::mouseClick(e->aceptar, Qt::LeftButton);
                    QCOMPARE(e->reply(), std::string("OK"));
                });
                g->grid->setCurrentCell(0, 0);
                // Returns once the editor has closed, so the grid and the bands can be checked
                // right after. The accepted "4A" appears as " 4 A" in the grid and is stored as
                // the number 104.
                g->editar();
                QCOMPARE(g->grid->item(0, 4)->text(), QString(" 4 A"));
                QCOMPARE(g->bands().bands()[0].fin, 104);
                QTest::keyClick(g, Qt::Key_Escape);
            });
            QTest::mouseClick(x->bands[1], Qt::LeftButton);
            press(x->cerrar);
        });
        press(w->Command19);
        // Exactly two messages, in the order of the refused entries: "12M" for the lower limit,
        // then "4AX" for the upper one. An additional status message during the test would fail
        // here too.
        QCOMPARE(ui.texts("status"), (std::vector<std::string>{"Error en Formato de Edad: Desde",
                                                                "Error en Formato de Edad: Hasta"}));
        press(w->btnCerrar);
    }

    // A settings file that is no plain file of a settings file's size holds nothing: the
    // program starts at once, and the window shows every criterion at its default.
    void aSettingsFileThatIsNoPlainFileGivesTheDefaults() {
        const std::string mem = root + "/vak_app.mem";
        // A well-formed period that must not be used: if the oversized file were read in spite of
        // its size, the caption would show March 2016 instead of the current year.
        const std::string saved = "_vmfechaini\tD\t01-03-2016\n_vmfechafin\tD\t31-03-2016\n";
        struct Case {
            const char* what;
            std::function<void()> make;
        };
        // Three ways to hold up or mislead a reader: opening a FIFO for reading waits for a
        // writer, /dev/zero never reaches an end, and the last file starts with good settings but
        // is more than twice the limit long.
        const std::vector<Case> cases = {
            {"a FIFO", [&] { QCOMPARE(::mkfifo(mem.c_str(), 0600), 0); }},
            {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", mem); }},
            {"a file past the size", [&] { std::ofstream(mem) << saved << std::string(2 * core::kSettingsFileLimit, '#'); }},
        };
        const int year = core::today().year;
        for (const Case& c : cases) {
            // Clears what the previous case left, as `mkfifo` and `create_symlink` fail when the
            // name is taken.
            std::filesystem::remove(mem);
            c.make();
            // A start held up by the file is let go after 10 seconds, and fails below.
            std::atomic<bool> started{false};
            // Runs beside the start because a blocked open would stop this thread. It looks at the
            // flag 200 times at 50 ms, 10 seconds in all, and leaves early once the start is done.
            std::thread watchdog([&] {
                for (int i = 0; i < 200 && !started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (started) return;
                // Opening the writing end releases a reader blocked on the FIFO. With O_NONBLOCK
                // the open fails at once if there is no reader, so the watchdog cannot hang as
                // well.
                const int fd = ::open(mem.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            });
            QElapsedTimer clock;
            clock.start();
            core::ScriptedDialogs ui;
            auto p = start(ui);
            // Set before joining; otherwise `join` would wait out the watchdog's full 10 seconds
            // and the time check below would fail.
            started = true;
            watchdog.join();
            // The limit of 5 seconds lies well under the watchdog's 10, so a start that needed
            // releasing cannot pass.
            QVERIFY2(clock.elapsed() < 5000, c.what);
            p->window().show();
            p->window().bar("hospitalizacion_rep", 1)->trigger();
            // The default period is the whole current year, from 1 January to 31 December.
            QCOMPARE(p->filters()->txtPeriodo->text(), QString("01-ENERO AL 31-DICIEMBRE %1").arg(year));
            QCOMPARE(text(p->filters()->txtEdad), QString::fromUtf8("Según ETAPAS DE VIDA"));
            press(p->filters()->btnCerrar);
        }
    }
};

QTEST_MAIN(RepEgrTest)
#include "rep_egr_test.moc"
