/*
 * Drives the discharge form and its finder through their widgets, over a fixture root that
 * supplies the context, the form state, the tables and a ui that records what is shown. Tests of
 * the form itself begin with open(), which leaves a new record started and the focus in numhc; the
 * finder and menu tests build their own objects on a root of their own. Results are read from the
 * focus, the widget texts, the records in the store and the messages. Messages gather in
 * root->ui.shown, so a test that asks what one step showed clears it just before that step.
 */
#include <QtTest>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>

#include "app/tests/window_active.h"
#include "app/mainwindow.h"
#include "app/tests/widget_steps.h"
#include "app/registration/egre_hosp.h"
#include "app/registration/hegre.h"
#include "core/text.h"
#include "registration/tests/fixture.h"
#include "shell/menu.h"

namespace {


}  // namespace

// Holds one root and at most one form per test. Both are made inside the test and dropped in
// cleanup(), so the next test starts from a new Root.
class EgreHospTest : public QObject {
    Q_OBJECT

    std::unique_ptr<fixture::Root> root;
    // Declared after root so that it is also destroyed first: the form is built on *root->ctx and
    // root->state, which belong to root.
    std::unique_ptr<egre_hosp> w;

    // Builds the root, then the form on it, and presses btnNuevo so that the fields take input.
    // The closing focus check fixes the starting point the calling tests rely on.
    void open() {
        root = std::make_unique<fixture::Root>();
        w = std::make_unique<egre_hosp>(*root->ctx, root->state, nullptr);
        QVERIFY(w->start());
        w->show();
        w->activateWindow();
        // QApplication::focusWidget() gives a widget only while one of the program's windows is
        // active, so the focus checks would fail before this wait is over.
        QVERIFY(waitActive(w.get()));
        w->button("btnNuevo")->click();
        QCOMPARE(QApplication::focusWidget(), w->widget("numhc"));
    }

    // Tab out of a field, then let a refused field take its focus back.
    void tabFrom(QWidget* field) {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Tab);
        // Runs the event loop for 20 ms, so that work queued by the focus change is done before
        // the caller looks at the focus.
        QTest::qWait(20);
    }

private slots:
    // Qt Test runs this after each test function, also after a failed one. The form goes before
    // the root it refers to; in tests that never called open() w is already null and the first
    // reset does nothing.
    void cleanup() {
        w.reset();
        root.reset();
    }

    // Checks both sides of two limits. For the admission date, tomorrow is refused and today
    // accepted; for a document of type 1, four digits are refused and eight accepted.
    void refusedDatesAndDocumentNumbersKeepTheFocus() {
        open();
        QLineEdit* fecing = w->line("fecing");
        type(fecing, QString::fromStdString(core::formatDate(core::addDays(core::today(), 1))));
        // Emptied here so that the check below for an absent message speaks of this one Tab and
        // not of anything shown while the form opened.
        root->ui.shown.clear();
        tabFrom(fecing);
        QCOMPARE(QApplication::focusWidget(), fecing);
        QVERIFY(root->ui.saw("Fecha futura. VERIFIQUE"));
        // The field the focus passed through ran no check of its own.
        QVERIFY(!root->ui.saw("El campo no puede estar vacio."));
        // Today is the latest date accepted, one day before the refused one.
        type(fecing, QString::fromStdString(core::formatDate(core::today())));
        tabFrom(fecing);
        QVERIFY(QApplication::focusWidget() != fecing);

        choose(w->combo("tipodoc"), "1");
        QLineEdit* doc = w->line("doc_iden");
        type(doc, "1234");
        tabFrom(doc);
        QCOMPARE(QApplication::focusWidget(), doc);
        QVERIFY(root->ui.saw("Nro DNI inválido, VERIFIQUE"));
        // These keys go in behind the refused 1234, giving the eight digits 12345678; the field is
        // corrected without being typed again from the start.
        QTest::keyClicks(doc, "5678");
        tabFrom(doc);
        QVERIFY(QApplication::focusWidget() != doc);
    }

    // Sets the two ways of treating an empty field side by side. Both show the same message, but
    // the list sexo takes the focus back, while the text field apell lets it go and is marked in
    // red instead.
    void anEmptyListKeepsTheFocusAnEmptyTextFieldLetsItGo() {
        open();
        QComboBox* sexo = w->combo("sexo");
        tabFrom(sexo);
        QCOMPARE(QApplication::focusWidget(), sexo);
        QVERIFY(root->ui.saw("El campo no puede estar vacio."));

        choose(sexo, "1");
        // The same message was already shown for sexo, so without this the check after Enter would
        // pass even if apell showed nothing.
        root->ui.shown.clear();
        QLineEdit* apell = w->line("apell");
        tabFrom(apell);   // Tab is ignored in the surnames: Enter leaves
        QCOMPARE(QApplication::focusWidget(), apell);
        QTest::keyClick(apell, Qt::Key_Return);
        QTest::qWait(20);
        QVERIFY(QApplication::focusWidget() != apell);
        QVERIFY(root->ui.saw("El campo no puede estar vacio."));
        QVERIFY(apell->styleSheet().contains("255, 0, 0"));
    }

    // A diagnosis that fails its check does not hold the focus: the code is wiped, the message
    // shown and the focus goes on. Sex and age are filled in first because the check compares the
    // code with the patient: N40 is refused here for sex 2.
    void aFailedCodeIsEmptiedAndTheFocusMovesOn() {
        open();
        choose(w->combo("sexo"), "2");
        type(w->line("edad"), "30");
        choose(w->combo("tipoedad"), "1");
        QLineEdit* dx = w->line("coddiag1");
        type(dx, "n40");
        QCOMPARE(dx->text(), QString("N40"));
        QTest::keyClick(dx, Qt::Key_Return);
        QTest::qWait(20);
        QCOMPARE(dx->text(), QString());
        QVERIFY(root->ui.saw("El SEXO establecido para el diagnóstico ingresado no coincide con el sexo del "
                             "paciente. VERIFIQUE"));
        QVERIFY(QApplication::focusWidget() != dx);
    }

    // Follows one record all the way: typed, saved, read back from the table, chosen in the
    // finder, shown again in the form and deleted. Codes with a description are confirmed with
    // Enter, which runs their look-up.
    void aDischargeTypedInTheWindowIsSavedFoundAndDeleted() {
        open();
        // The field filters while typing: the hyphen and the space are dropped and the letters
        // raised, so "hc-9 9" becomes HC99.
        type(w->line("numhc"), "hc-9 9");
        QCOMPARE(w->line("numhc")->text(), QString("HC99"));
        // Type 9 closes the number field. The saved record still gets a doc_iden, the "9" checked
        // after the save.
        choose(w->combo("tipodoc"), "9");
        QVERIFY(!w->line("doc_iden")->isEnabled());
        type(w->line("etnia"), "80");
        QTest::keyClick(w->line("etnia"), Qt::Key_Return);
        QCOMPARE(w->line("des_etnia")->text(), QString("MESTIZO"));
        choose(w->combo("financia"), "02");
        type(w->line("apell"), "pena");
        type(w->line("nomb"), "ana");
        choose(w->combo("sexo"), "2");
        type(w->line("edad"), "30");
        choose(w->combo("tipoedad"), "1");
        type(w->line("ubigeo"), "150101");
        QTest::keyClick(w->line("ubigeo"), Qt::Key_Return);
        const QString today = QString::fromStdString(core::formatDate(core::today()));
        type(w->line("fecing"), today);
        type(w->line("fecegr"), today);
        choose(w->combo("condicion"), "1");
        // A delivery code opens the delivery block, so prof_parto, fecparto and rnvivo can be
        // filled in only after Enter here.
        type(w->line("coddiag1"), "o80");
        QTest::keyClick(w->line("coddiag1"), Qt::Key_Return);
        QVERIFY(w->combo("prof_parto")->isEnabled());
        choose(w->combo("prof_parto"), "1");
        type(w->line("fecparto"), today);
        type(w->line("rnvivo"), "1");
        type(w->line("ups"), "240100");
        QTest::keyClick(w->line("ups"), Qt::Key_Return);
        type(w->line("codpsal"), "14567890101");
        QTest::keyClick(w->line("codpsal"), Qt::Key_Return);
        QCOMPARE(w->line("des_codpsal")->text(), QString("PEREZ JUAN"));
        root->ui.shown.clear();
        w->button("btnGuardar")->click();
        const auto shown = root->ui.texts("message");
        // An accepted save shows no message at all. If one appears, its text becomes the failure
        // text and names the check that refused the record.
        QVERIFY2(shown.empty(), shown.empty() ? "" : shown.front().c_str());
        auto rows = w->form().store().table().readAll();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(QString::fromStdString(core::rtrim(rows[0].text("apell"))), QString("PENA"));
        QCOMPARE(QString::fromStdString(core::rtrim(rows[0].text("doc_iden"))), QString("9"));
        // After a save the form is empty again and the focus is back in the first field, ready for
        // the next record.
        QCOMPARE(w->line("numhc")->text(), QString());
        QCOMPARE(QApplication::focusWidget(), w->widget("numhc"));

        // The finder gets the form's own table and root->state.buffer, from the same state the
        // form was built on. That shared buffer carries the choice: chosen() makes the form take
        // it up, and refresh() brings it into the widgets.
        hegre finder(w->form().store().table(), root->ctx->session, root->state.buffer, root->ctx->folders.images, w.get());
        QCOMPARE(finder.windowTitle(), QString("Seleccionar EGRESO"));
        QCOMPARE(finder.grid()->model()->rowCount(), 1);
        QVERIFY(finder.seleccionar()->isEnabled());
        finder.seleccionar()->click();
        QCOMPARE(finder.result(), int(QDialog::Accepted));
        w->form().chosen();
        w->refresh();
        QCOMPARE(w->line("numhc")->text(), QString("HC99"));
        // A record that was found is shown locked; its number cannot be typed over, while
        // btnEliminar becomes available.
        QVERIFY(!w->line("numhc")->isEnabled());
        QVERIFY(w->button("btnEliminar")->isEnabled());
        w->button("btnEliminar")->click();
        QVERIFY(root->ui.saw("Seguro de ELIMINAR los datos"));
        QVERIFY(w->form().store().table().readAll().empty());
    }

    // Runs the finder alone, without a form, on a store holding one record. A search without hits
    // must leave nothing to choose and keep the focus in the box; a search with hits moves the
    // focus to the list, where Enter chooses.
    void theFinderSearchesWithEnterAndDisablesSeleccionarOnAnEmptyList() {
        root = std::make_unique<fixture::Root>();
        registration::RecordStore store(root->ctx->tables, core::layouts::egresos());
        registration::Record r(core::layouts::egresos());
        r.set("renipress", "0000005954");
        r.set("numhc", "A123");
        r.set("apell", "PEREZ");
        r.set("nomb", "JUAN");
        r.set("fecing", dbf::Date{2016, 3, 5});
        r.set("fecegr", dbf::Date{2016, 3, 5});
        QVERIFY(store.insertIfNew(r, {{2016, 3, 5}, 0}));
        root->ctx->session.g_s_ambito = "1";
        // The same code as the record's renipress, set before the finder is built, since its list
        // is already checked before any search.
        root->ctx->session.g_crenipress_activo = "0000005954";
        registration::Record buffer(core::layouts::egresosOlder());
        hegre finder(store.table(), root->ctx->session, buffer, root->ctx->folders.images);
        finder.show();
        QVERIFY(waitActive(&finder));
        QCOMPARE(finder.grid()->model()->rowCount(), 1);
        QCOMPARE(finder.grid()->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8("Historia\nClínica"));
        finder.searchBox()->setFocus();
        QTest::keyClicks(finder.searchBox(), "zz");
        QCOMPARE(finder.searchBox()->text(), QString("ZZ"));
        QTest::keyClick(finder.searchBox(), Qt::Key_Return);
        QCOMPARE(finder.grid()->model()->rowCount(), 0);
        QVERIFY(!finder.seleccionar()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), finder.searchBox());
        // In mode 2 the text runs across surname and first name: "PEREZ J" finds apell PEREZ with
        // nomb JUAN.
        finder.mode(2)->setChecked(true);
        finder.searchBox()->clear();
        QTest::keyClicks(finder.searchBox(), "PEREZ J");
        QTest::keyClick(finder.searchBox(), Qt::Key_Return);
        QCOMPARE(finder.grid()->model()->rowCount(), 1);
        QVERIFY(finder.seleccionar()->isEnabled());
        QCOMPARE(QApplication::focusWidget(), finder.grid());
        QTest::keyClick(finder.grid(), Qt::Key_Return);   // Enter in the clinical record cell chooses
        QCOMPARE(finder.result(), int(QDialog::Accepted));
        QCOMPARE(QString::fromStdString(core::rtrim(buffer.text("numhc"))), QString("A123"));
    }

    // Opening the form switches off the bars of both hospitalizacion and emergencia and sets
    // isEgresos; closing it must undo all of this and leave no table open.
    void theMenuBarsAreOffWhileTheFormIsOpen() {
        root = std::make_unique<fixture::Root>();
        MainWindow main(root->ctx->folders);
        main.setHandler("egre_hosp", [](const std::string&) {});
        main.setHandler("egre_eme", [](const std::string&) {});
        main.buildMenu(shell::buildMenu("1"));
        QMdiSubWindow* sub = openEgreHosp(*root->ctx, main, nullptr);
        QVERIFY(sub);
        QVERIFY(!main.bar("hospitalizacion", 1)->isEnabled());
        QVERIFY(!main.bar("emergencia", 1)->isEnabled());
        QCOMPARE(openEgreHosp(*root->ctx, main, nullptr), sub);   // at most once
        QVERIFY(root->ctx->session.isEgresos);
        sub->close();
        // Deferred deletes otherwise wait for an event loop to run. Sending them now destroys what
        // close() scheduled before the checks below look at the bars, the session and the tables.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(main.bar("hospitalizacion", 1)->isEnabled());
        QVERIFY(main.bar("emergencia", 1)->isEnabled());
        QVERIFY(!root->ctx->session.isEgresos);
        QCOMPARE(root->ctx->tables.openCount(), size_t(0));

        // An opening that is refused returns null and must leave the bars enabled, as no window
        // will close later to give them back.
        root->ctx->session.g_n_periodo = 9999;
        QVERIFY(!openEgreHosp(*root->ctx, main, nullptr));
        QVERIFY(root->ui.saw("No se ha configurado el aplicativo. VERIFIQUE en: Adminstración\\Configuración Local"));
        QVERIFY(main.bar("hospitalizacion", 1)->isEnabled());
    }

    // Tries openEgreHosp2 twice: over the root's first table it returns null and leaves the bars
    // on, and after olderEgresos() it opens. The rest saves a delivery with its professional's
    // code.
    void theOlderEditionOpensOnlyOverATableWithTheDeliveryProfessional() {
        root = std::make_unique<fixture::Root>();
        MainWindow main(root->ctx->folders);
        main.setHandler("egre_hosp", [](const std::string&) {});
        main.setHandler("egre_eme", [](const std::string&) {});
        main.buildMenu(shell::buildMenu("1"));
        QVERIFY(!openEgreHosp2(*root->ctx, main, nullptr));
        QVERIFY(main.bar("hospitalizacion", 1)->isEnabled());

        root->ui.shown.clear();
        fixture::olderEgresos(*root);
        QMdiSubWindow* sub = openEgreHosp2(*root->ctx, main, nullptr);
        QVERIFY(sub);
        auto* form = qobject_cast<egre_hosp*>(sub->widget());
        QVERIFY(form);
        QCOMPARE(form->objectName(), QString("egre_hosp"));   // stands in under the current form's name
        QCOMPARE(form->combo("prof_parto")->count(), 3);
        QCOMPARE(form->combo("prof_parto")->itemText(2), QString("3 - ENFERMERA (O)"));
        form->button("btnNuevo")->click();
        QVERIFY(!form->line("pf_codpsal")->isEnabled());
        // typeGood(), type() and enter() work on the form object behind the window, not on its
        // widgets, so refresh() is needed before pf_codpsal shows as enabled.
        fixture::typeGood(form->form());
        form->form().type("coddiag1", "O80");
        form->form().enter("coddiag1");
        form->refresh();
        QVERIFY(form->line("pf_codpsal")->isEnabled());
        choose(form->combo("prof_parto"), "1");
        form->button("bus_pf_codpsal")->click();   // no look-up windows here: a group is chosen, nothing opens
        type(form->line("pf_codpsal"), "14567890101");
        QTest::keyClick(form->line("pf_codpsal"), Qt::Key_Return);
        QCOMPARE(form->line("des_pf_codpsal")->text(), QString("PEREZ JUAN"));
        type(form->line("fecparto"), QString::fromStdString(core::formatDate(core::today())));
        type(form->line("rnvivo"), "1");
        root->ui.shown.clear();
        form->button("btnGuardar")->click();
        const auto shown = root->ui.texts("message");
        QVERIFY2(shown.empty(), shown.empty() ? "" : shown.front().c_str());
        auto rows = form->form().store().table().readAll();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(QString::fromStdString(core::rtrim(rows[0].text("pf_codpsal"))), QString("14567890101"));
        sub->close();
    }
};

// Creates the QApplication and runs the private slots as tests. The .moc file is included below
// because a Q_OBJECT class defined in a .cpp file needs its generated code in the same unit.
QTEST_MAIN(EgreHospTest)
#include "egre_hosp_test.moc"
