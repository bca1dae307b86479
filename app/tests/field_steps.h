// What a user does field by field in an open record window, for whole-window tests:
// the focus checked by name, a text or a list left by Enter, a date by Tab, a document,
// a click into a field, "Guardar".
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/tests/user_driver.h"

template <class Form>
class FieldSteps {
protected:
    virtual ~FieldSteps() = default;
    virtual UserDriver& user() = 0;
    Form* form = nullptr;

    QLineEdit* line(const char* name) { return form->line(name); }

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
        auto* c = qobject_cast<QComboBox*>(user().focus());
        QVERIFY2(c && c->currentText().startsWith(start), qPrintable(QString("%1: %2").arg(name, start)));
        user().press(Qt::Key_Return);
    }
    // A date: its text, then Tab.
    void tabOut(const char* name, const QString& text) {
        at(name);
        user().type(text);
        user().press(Qt::Key_Tab);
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
    void clickInto(const char* name) {
        QWidget* w = form->widget(name);
        QVERIFY(w);
        user().click(w);
        at(name);
    }
    void save() {
        user().boxes.clear();
        user().click(form->button("btnGuardar"));
    }
};
