// A whole run of a record window on the real main window, for the windows' run tests:
// start the program, open the window from its pad, close it.
#pragma once

#include <QMdiSubWindow>
#include <QtTest>

#include <functional>
#include <memory>
#include <vector>

#include "app/registration/finder_window.h"
#include "app/tests/demo_program.h"
#include "app/tests/field_steps.h"
#include "app/tests/focus_mark.h"

template <class Form>
class FormRun : protected virtual FieldSteps<Form> {
protected:
    using FieldSteps<Form>::form;
    using FieldSteps<Form>::clickInto;
    std::unique_ptr<DemoProgram> demo;
    QMdiSubWindow* sub = nullptr;

    UserDriver& user() override { return *demo->user; }

    // `windowManager` false: as on a display without one, nothing gives the main window
    // the activation back after a message box or a look-up closes; the program must.
    void start(bool windowManager = true) {
        demo = std::make_unique<DemoProgram>();
        demo->start();
        if (!windowManager) user().withoutWindowManager();
        user().answer("Activar la búsqueda por descripción", Qt::Key_Escape);
    }
    // The window from its pad, by keys.
    virtual void openFromTheMenu() = 0;
    // The program started, the window opened and "Nuevo" clicked: the focus in the first field.
    void startNew(bool windowManager) {
        start(windowManager);
        openFromTheMenu();
        this->user().click(form->button("btnNuevo"));
    }
    // The rows of a test run on both kinds of display; the test passes the row's
    // `windowManager` to start().
    static void onEveryDisplay() {
        QTest::addColumn<bool>("windowManager");
        QTest::newRow("window manager") << true;
        QTest::newRow("no window manager") << false;
    }
    void stop() {
        demo.reset();
        sub = nullptr;
        form = nullptr;
    }

    // The pad's hot key, then Enter on its first bar, "Registro": the window opens with
    // both "Registro" bars off.
    void openBar(Qt::Key pad) {
        user().press(pad, Qt::AltModifier);
        QVERIFY(QApplication::activePopupWidget());
        user().press(Qt::Key_Down);
        user().press(Qt::Key_Return);
        QCOMPARE(demo->main().workspace()->subWindowList().size(), 1);
        sub = demo->main().workspace()->subWindowList().front();
        form = qobject_cast<Form*>(sub->widget());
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

    size_t rows() { return form->form().store().table().liveCount(); }

    // The last message the user saw: a message box, or the status window still shown.
    QString lastBox() { return this->user().boxes.isEmpty() ? QString() : this->user().boxes.back(); }
    static QString status() { return UserDriver::statusText(); }

    // The user tries again and again to leave a field whose value stays refused: Enter,
    // Tab and a click on a list each show `message` again, the focus stays in the field,
    // marked, and the list clicked does not open.
    // `inStatus`: the message is a status window's, not a message box's.
    void refusedOnEveryTry(const char* field, const QString& message, const char* list, bool inStatus) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            this->user().boxes.clear();
            if (attempt == 0) this->user().press(Qt::Key_Return);
            else if (attempt == 1) this->user().press(Qt::Key_Tab);
            else this->user().click(form->widget(list));
            QCOMPARE(inStatus ? status() : lastBox(), message);
            this->at(field);
            QVERIFY(!QApplication::activePopupWidget());
            QVERIFY2(focusMarked(form->widget(field)), field);
        }
    }

    // A check that keeps the focus: how the user reaches its field from "Nuevo", what he
    // types there, the message each try to leave shows (a status window's or a box's),
    // the list he clicks.
    struct Refusal {
        const char* tag;
        std::function<void()> reach;
        const char* field;
        QString typed, message;
        const char* list;
        bool inStatus = false;
    };
    // The rows of a table of refusals, each on both kinds of display.
    static void refusalRows(const std::vector<Refusal>& all) {
        QTest::addColumn<bool>("windowManager");
        QTest::addColumn<int>("refusal");
        for (bool manager : {true, false})
            for (size_t i = 0; i < all.size(); ++i)
                QTest::addRow("%s, %s", all[i].tag, manager ? "window manager" : "no window manager") << manager << int(i);
    }
    void refusedFromNew(const Refusal& r) {
        r.reach();
        this->at(r.field);
        if (!r.typed.isEmpty()) this->user().type(r.typed);
        refusedOnEveryTry(r.field, r.message, r.list, r.inStatus);
        QVERIFY(this->user().unexpected.isEmpty());
    }

    // The age's type is checked again when the focus comes to it: an age typed over its
    // type's maximum empties the type, with its message, and the focus waits there, marked.
    void theAgeTypeIsCheckedOnArrival() {
        clickInto("edad");
        this->user().type("30");
        this->user().press(Qt::Key_Return);
        this->pick("tipoedad", "A");
        clickInto("edad");
        this->user().press(Qt::Key_A, Qt::ControlModifier);
        this->user().boxes.clear();
        this->enter("edad", "130");
        QCOMPARE(this->user().boxes, QStringList{QString::fromUtf8("Nro AÑOS inválido, VERIFIQUE")});
        this->at("tipoedad");
        QCOMPARE(form->combo("tipoedad")->currentIndex(), -1);
        QVERIFY(focusMarked(form->widget("tipoedad")));
    }

    // "Buscar": in the finder the user types the clinical history number, Enter searches
    // and Enter in the list chooses; `opened` looks first at the finder as it opened.
    void findAndChoose(const char* finder, const QString& numhc, std::function<void(FinderWindow*)> opened = {}) {
        this->user().whenOpens(finder, [this, numhc, opened](QWidget* w) {
            auto* f = qobject_cast<FinderWindow*>(w);
            QVERIFY(f);
            if (opened) opened(f);
            f->searchBox()->setFocus();
            UserDriver::settle();
            this->user().type(numhc);
            this->user().press(Qt::Key_Return);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(f->grid()));
            this->user().press(Qt::Key_Return);
        });
        this->user().click(form->button("btnBuscar"));
        QCOMPARE(this->line("numhc")->text(), numhc);
    }
};
