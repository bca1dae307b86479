#include "app/lookups/focus_keeper.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

FocusKeeper::FocusKeeper(QWidget* window) : QObject(window), window_(window) {
    connect(qApp, &QApplication::focusChanged, this, &FocusKeeper::focusChanged);
    qApp->installEventFilter(this);
}

void FocusKeeper::watch(QWidget* control, std::function<bool()> check) {
    checks_[control] = std::move(check);
    connect(control, &QObject::destroyed, this, [this, control] { checks_.erase(control); });
}

void FocusKeeper::focusChanged(QWidget* old, QWidget* now) {
    // A check's own message boxes move the focus too; those moves are not leavings.
    if (checking_ || !old || !now || !window_ || !window_->isAncestorOf(now)) return;
    // The control a refused move reached was never really entered: leaving it runs no check.
    if (restoring_ && old == passedThrough_) return;
    auto it = checks_.find(old);
    if (it == checks_.end() || free_.count(now) || !old->isEnabled()) return;
    QPointer<QWidget> field = old;
    // Bringing the focus back is no leaving of the control it comes from.
    checking_ = true;
    if (!it->second() && field) {
        restoring_ = true;
        passedThrough_ = now;
        QTimer::singleShot(0, this, [this] { restoring_ = false; });
        field->setFocus();
        if (QGuiApplication::mouseButtons() != Qt::NoButton) clickRefused_ = true;
    }
    checking_ = false;
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    // The click of the refused press is delivered on its release; forget the refusal
    // once that release has been handled.
    if (clickRefused_ && event->type() == QEvent::MouseButtonRelease)
        QTimer::singleShot(0, this, [this] { clickRefused_ = false; });
    return QObject::eventFilter(watched, event);
}
