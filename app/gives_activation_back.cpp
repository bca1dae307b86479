#include "app/gives_activation_back.h"

#include <QApplication>
#include <QEvent>

GivesActivationBack::GivesActivationBack(QWidget* main) : QObject(main), main_(main) {
    qApp->installEventFilter(this);
}

bool GivesActivationBack::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if ((t != QEvent::Show && t != QEvent::Hide) || !watched->isWidgetType()) return false;
    auto* w = static_cast<QWidget*>(watched);
    if (!w->isWindow()) return false;
    if (t == QEvent::Show) {
        if (w == main_ && !QApplication::activeWindow()) w->activateWindow();
        else if (w->isModal()) modals_.emplace_back(w, QApplication::activeWindow());
    } else if (w->isModal()) {
        closed(w);
    }
    return false;
}

void GivesActivationBack::closed(QWidget* modal) {
    QPointer<QWidget> before;
    for (auto it = modals_.begin(); it != modals_.end();) {
        if (it->first == modal) before = it->second;
        if (it->first == modal || !it->first) it = modals_.erase(it);
        else ++it;
    }
    // The window it came over, else its owner's window, else the main window; one that
    // is itself closing (a box that followed another at once) does not count.
    QWidget* owner = modal->parentWidget() ? modal->parentWidget()->window() : nullptr;
    for (QWidget* back : {before.data(), owner, main_.data()})
        if (back && back != modal && back->isVisible()) {
            back->activateWindow();
            return;
        }
}
