// Waiting for a window to be the one that keys and the focus go to, as a user sees it.
#pragma once

#include <QApplication>
#include <QTest>
#include <QWidget>

// Qt's own wait also takes a dialog for active while only its owner is, before the
// dialog's own activation has arrived; keys typed then go to the owner.
inline bool waitActive(QWidget* w, int timeout = 5000) {
    return QTest::qWaitFor([w] { return QApplication::activeWindow() == w->window(); }, timeout);
}
