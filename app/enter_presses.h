// Enter on a focused push button presses it, as Space does: the small report windows,
// driven from the keyboard, take Enter that way.
#pragma once

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

// True when the key was Enter on a push button of `window`, which it then clicked.
inline bool enterPressesButton(QWidget* window, QKeyEvent* e) {
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) return false;
    auto* b = qobject_cast<QPushButton*>(window->focusWidget());
    if (!b) return false;
    b->click();
    return true;
}
