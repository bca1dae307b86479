#include "app/busy_run.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

bool isInput(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

bool inside(const QWidget* outer, const QWidget* w) { return outer && w && (outer == w || outer->isAncestorOf(w)); }

}  // namespace

BusyRun::BusyRun(QWidget* window, std::initializer_list<QWidget*> off) : window_(window) {
    for (QWidget* w : off) {
        if (!w) continue;
        off_.emplace_back(w, w->isEnabled());
        w->setEnabled(false);
    }
    qApp->installEventFilter(this);
    ++active_;
}

BusyRun::~BusyRun() {
    --active_;
    qApp->removeEventFilter(this);
    for (auto& [w, on] : off_)
        if (w) w->setEnabled(on);
}

bool BusyRun::eventFilter(QObject* watched, QEvent* e) {
    if (!isInput(e->type())) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Events of the windows' own system objects reach their widgets, which are filtered.
    if (!w && e->type() != QEvent::Shortcut) return false;
    // A message box the run shows takes its keys and clicks.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window_ && inside(modal, w)) return false;
    const bool own = inside(window_, w);
    // The window stays open until the run ends: no Escape; no window closes meanwhile.
    if (own && e->type() != QEvent::Close &&
        !(e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape))
        return false;
    if (e->type() == QEvent::Close) {
        if (w && !w->isWindow()) return false;   // a popup's or a child widget's own closing
        e->ignore();
    }
    return true;
}
