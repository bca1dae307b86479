// Enter on a focused push button presses it, as Space does, in every window of the
// program: one filter over the whole application, installed with the main window.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

class EnterPresses : public QObject {
public:
    explicit EnterPresses(QObject* parent) : QObject(parent) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        auto* b = qobject_cast<QPushButton*>(watched);
        if (!b || b != b->window()->focusWidget() || !b->isEnabled()) return false;
        b->click();
        return true;
    }
};
