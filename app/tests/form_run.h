// The steps of a whole run of a record window on the real main window, shared by the
// windows' run tests: start the program, open the window from its pad, type and pick
// field by field with the focus where the user expects it, save, close.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QtTest>

#include <memory>

#include "app/tests/demo_program.h"

template <class Form>
struct FormRun {
    std::unique_ptr<DemoProgram> demo;
    QMdiSubWindow* sub = nullptr;
    Form* form = nullptr;

    UserDriver& user() { return *demo->user; }

    void start() {
        demo = std::make_unique<DemoProgram>();
        demo->start();
        user().answer("Activar la búsqueda por descripción", Qt::Key_Escape);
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
    // A document: its type, and its number for a DNI; type 0 or 9 locks the number and
    // goes on by itself.
    void document(const QString& type, const QString& number) {
        at("tipodoc");
        user().type(type);
        if (type == "1") {
            user().press(Qt::Key_Return);
            enter("doc_iden", number);
        }
    }
    void save() {
        user().boxes.clear();
        user().click(form->button("btnGuardar"));
    }
};
