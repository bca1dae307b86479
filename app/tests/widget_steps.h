// What a user does to one widget, for window tests: choose a list's row by its code,
// type over what a box holds.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QtTest>

inline void choose(QComboBox* c, const char* code) {
    int i = c->findData(QString::fromUtf8(code));
    QVERIFY2(i >= 0, code);
    c->setCurrentIndex(i);
    emit c->activated(i);
}

// Types over what the field holds, as a user who selected it first.
inline void type(QLineEdit* e, const QString& text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}
