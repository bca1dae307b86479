#include "app/qt_dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QString q(const std::string& s) {
    QString t = QString::fromStdString(s);
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    return t;
}

QMessageBox::Icon qIcon(core::Icon i) {
    switch (i) {
    case core::Icon::Information: return QMessageBox::Information;
    case core::Icon::Exclamation: return QMessageBox::Warning;
    case core::Icon::Stop: return QMessageBox::Critical;
    case core::Icon::Question: return QMessageBox::Question;
    case core::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

void QtDialogs::message(const std::string& text, const std::string& title, core::Icon icon) {
    QMessageBox box(qIcon(icon), q(title), q(text), QMessageBox::Ok, parent_);
    box.exec();
}

bool QtDialogs::yesNo(const std::string& text, const std::string& title, core::Icon icon) {
    QMessageBox box(qIcon(icon), q(title), q(text), QMessageBox::Yes | QMessageBox::No, parent_);
    box.button(QMessageBox::Yes)->setText(QString::fromUtf8("Sí"));
    return box.exec() == QMessageBox::Yes;
}

core::Choice QtDialogs::abortRetryIgnore(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::Critical, q(title), q(text), QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore,
                    parent_);
    box.button(QMessageBox::Abort)->setText("Anular");
    box.button(QMessageBox::Retry)->setText("Reintentar");
    box.button(QMessageBox::Ignore)->setText("Omitir");
    switch (box.exec()) {
    case QMessageBox::Abort: return core::Choice::Abort;
    case QMessageBox::Retry: return core::Choice::Retry;
    default: return core::Choice::Ignore;
    }
}

void QtDialogs::status(const std::string& text, int timeoutMs) {
    // One status window at a time: a new message replaces the one shown.
    if (!statusWindow_) {
        auto* w = new QWidget(parent_, Qt::ToolTip | Qt::FramelessWindowHint);
        w->setObjectName("wait_window");
        w->setAttribute(Qt::WA_DeleteOnClose);
        auto* l = new QVBoxLayout(w);
        statusLabel_ = new QLabel(w);
        statusLabel_->setObjectName("wait_text");
        l->addWidget(statusLabel_);
        w->setStyleSheet("QWidget#wait_window { background: #ffffe1; border: 1px solid black; }");
        statusWindow_ = w;
        qApp->installEventFilter(this);
    }
    statusLabel_->setText(q(text));
    statusWindow_->adjustSize();
    if (parent_) {
        QPoint topRight = parent_->mapToGlobal(QPoint(parent_->width() - statusWindow_->width() - 8, 8));
        statusWindow_->move(topRight);
    }
    statusWindow_->show();
    statusWindow_->raise();
    // A long run blocks the event loop: paint now so its progress text moves.
    statusWindow_->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (timeoutMs > 0) {
        QPointer<QWidget> w = statusWindow_;
        QEventLoop wait;
        QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
        connect(w, &QObject::destroyed, &wait, &QEventLoop::quit);
        wait.exec();
        if (w) w->close();
    }
}

bool QtDialogs::eventFilter(QObject* watched, QEvent* event) {
    if (statusWindow_ && (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress)) {
        statusWindow_->close();
        qApp->removeEventFilter(this);
    }
    return QObject::eventFilter(watched, event);
}

bool QtDialogs::openWithDesktop(const std::string& path) {
    // The path travels as one argument; no shell sees it.
    return QProcess::startDetached("xdg-open", {QString::fromStdString(path)});
}
