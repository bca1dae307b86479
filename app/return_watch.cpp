/*
 * Two signals feed one flag, away_. The program's focus-window change covers top-level windows,
 * and the workspace's activation signal, hooked up on the first Show that finds a workspace,
 * covers the windows inside it. Either one sets the flag when another window takes over, and
 * back() turns the next return into a single callback.
 */
#include "app/return_watch.h"

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

ReturnWatch::ReturnWatch(QWidget* window, std::function<void()> cameBack)
    : QObject(window), window_(window), cameBack_(std::move(cameBack)) {
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &ReturnWatch::focusWindowChanged);
    window->installEventFilter(this);
}

bool ReturnWatch::eventFilter(QObject* watched, QEvent* event) {
    // Only once shown does the window know the workspace it lies in.
    if (watched == window_ && event->type() == QEvent::Show && !area_) {
        if (QMdiSubWindow* s = sub()) {
            area_ = s->mdiArea();
            if (area_) connect(area_, &QMdiArea::subWindowActivated, this, &ReturnWatch::subWindowActivated);
        }
    }
    return QObject::eventFilter(watched, event);
}

QMdiSubWindow* ReturnWatch::sub() const {
    for (QWidget* p = window_; p; p = p->parentWidget())
        if (auto* s = qobject_cast<QMdiSubWindow*>(p)) return s;
    return nullptr;
}

void ReturnWatch::focusWindowChanged(QWindow* now) {
    // A null window means the focus left the program or is in between windows, which counts
    // neither as leaving nor as returning.
    if (!window_ || !now) return;
    QWidget* top = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == now) top = w;
    if (!top) return;
    if (top == window_->window()) {
        QMdiSubWindow* s = sub();
        if (!s || (s->mdiArea() && s->mdiArea()->activeSubWindow() == s)) back();
        return;
    }
    const Qt::WindowType type = top->windowType();
    if (qobject_cast<QMessageBox*>(top) || type == Qt::Popup || type == Qt::ToolTip) return;
    away_ = true;
}

void ReturnWatch::subWindowActivated(QMdiSubWindow* now) {
    if (!now) return;
    if (now == sub()) back();
    else away_ = true;
}

void ReturnWatch::back() {
    if (!away_) return;
    // Cleared before the callback, so a focus change caused by the callback cannot run it a second
    // time for the same return.
    away_ = false;
    cameBack_();
}
