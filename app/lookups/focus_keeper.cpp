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

void FocusKeeper::moveTo(QWidget* control) {
    const bool was = checking_;
    checking_ = true;
    control->setFocus(Qt::OtherFocusReason);
    checking_ = was;
}

void FocusKeeper::focusChanged(QWidget* old, QWidget* now) {
    // A check's own message boxes move the focus too; those moves are not leavings.
    if (checking_ || !old || !now || !window_ || !window_->isAncestorOf(now)) return;
    // The control a refused move reached was never really entered: leaving it runs no check.
    if (restoring_ && old == passedThrough_) return;
    auto it = checks_.find(old);
    if (it == checks_.end() || free_.count(now) || !old->isEnabled()) return;
    QPointer<QWidget> field = old;
    // A click gives the focus before its press is delivered; the buttons are read before
    // the check, whose message box may see them released.
    const bool clicked = QGuiApplication::mouseButtons() != Qt::NoButton;
    // Bringing the focus back is no leaving of the control it comes from.
    checking_ = true;
    if (!it->second() && field) {
        restoring_ = true;
        passedThrough_ = now;
        if (clicked) spendPress_ = spendRelease_ = true;
        // The press on its way is delivered before the loop turns; a later one is the user's.
        QTimer::singleShot(0, this, [this] { restoring_ = spendPress_ = false; });
        field->setFocus();
    }
    checking_ = false;
}

bool FocusKeeper::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if ((spendPress_ || spendRelease_) && watched->isWidgetType()) {
        if (t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick) {
            if (spendPress_) return true;
            spendRelease_ = false;   // a new click: the refused one's release went elsewhere
        } else if (t == QEvent::MouseButtonRelease && spendRelease_) {
            spendRelease_ = false;
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
