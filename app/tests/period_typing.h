// Typing a report period into the open period dialog as a user does: the year, the
// last day, then "Aceptar".
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "app/lookups/hperiodo.h"

inline void typePeriod(hperiodo* d, const QString& year, const QString& to) {
    d->year->setFocus();
    d->year->selectAll();
    QTest::keyClicks(d->year, year);
    QTest::keyClick(d->year, Qt::Key_Tab);
    d->to->setFocus();
    d->to->selectAll();
    QTest::keyClicks(d->to, to);
    QTest::mouseClick(d->aceptar, Qt::LeftButton);
}
