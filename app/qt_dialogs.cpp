#include "app/qt_dialogs.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "workbook/opener.h"

namespace {

QString q(const std::string& s) {
    QString t = QString::fromStdString(s);
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    return t;
}

// A message box's text. A word that holds a folder is joined with word joiners, so
// the box breaks its lines at blanks only and never shows a folder cut after "C:".
QString boxText(const std::string& s) {
    const QStringList lines = q(s).split('\n');
    QStringList out;
    for (const QString& line : lines) {
        QStringList words = line.split(' ');
        for (QString& w : words) {
            if (!w.contains('\\') && !w.contains('/')) continue;
            QString joined;
            for (qsizetype i = 0; i < w.size(); ++i) {
                if (i > 0) joined += QChar(0x2060);
                joined += w[i];
            }
            w = joined;
        }
        out << words.join(' ');
    }
    return out.join('\n');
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

QWidget* QtDialogs::owner() const {
    // Before the main window shows, a box stands alone, centred on the screen.
    return parent_ && parent_->isVisible() ? parent_.data() : nullptr;
}

void QtDialogs::message(const std::string& text, const std::string& title, core::Icon icon) {
    QMessageBox box(qIcon(icon), q(title), boxText(text), QMessageBox::Ok, owner());
    box.exec();
}

bool QtDialogs::yesNo(const std::string& text, const std::string& title, core::Icon icon) {
    QMessageBox box(qIcon(icon), q(title), boxText(text), QMessageBox::Yes | QMessageBox::No, owner());
    box.button(QMessageBox::Yes)->setText(QString::fromUtf8("Sí"));
    return box.exec() == QMessageBox::Yes;
}

core::Choice QtDialogs::abortRetryIgnore(const std::string& text, const std::string& title) {
    QMessageBox box(QMessageBox::Critical, q(title), boxText(text),
                    QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, owner());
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
    // Each message has a window of its own; the one before goes at once.
    closeStatus();
    auto* w = new QWidget(parent_, Qt::ToolTip | Qt::FramelessWindowHint);
    w->setObjectName("wait_window");
    auto* l = new QVBoxLayout(w);
    auto* label = new QLabel(q(text), w);
    label->setObjectName("wait_text");
    l->addWidget(label);
    w->setStyleSheet("QWidget#wait_window { background: #ffffe1; border: 1px solid black; }");
    w->adjustSize();
    if (parent_) w->move(parent_->mapToGlobal(QPoint(parent_->width() - w->width() - 8, 8)));
    statusWindow_ = w;
    armed_ = false;
    // A wait can end from the moment its window shows, even before its loop runs.
    QEventLoop wait;
    if (timeoutMs > 0) {
        waitEnded_ = false;
        waiting_ = &wait;
    }
    qApp->installEventFilter(this);
    w->show();
    w->raise();
    // A long run blocks the event loop: paint now so its progress text moves.
    w->repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The key or click that led to the message is still on its way (an Enter that a box
    // did not take goes on to the window): only the next action closes it.
    QTimer::singleShot(0, w, [this, w] {
        if (statusWindow_ == w) armed_ = true;
    });
    if (timeoutMs <= 0) return;
    if (!waitEnded_) {
        QTimer::singleShot(timeoutMs, &wait, &QEventLoop::quit);
        wait.exec();
    }
    waiting_ = nullptr;
    closeStatus();
}

void QtDialogs::closeStatus() {
    if (!statusWindow_) return;
    qApp->removeEventFilter(this);
    statusWindow_->hide();
    statusWindow_->deleteLater();
    statusWindow_ = nullptr;
}

bool QtDialogs::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    if (statusWindow_ && (armed_ || waiting_) && (t == QEvent::KeyPress || t == QEvent::MouseButtonPress)) {
        // A key or a click ends a wait and is spent on it; a message that does not
        // wait just closes, and the key goes on to where it was typed.
        if (waiting_) {
            waitEnded_ = true;
            waiting_->quit();
            return true;
        }
        closeStatus();
    }
    return QObject::eventFilter(watched, event);
}

bool QtDialogs::openWithDesktop(const std::string& path) {
    // The opener may take seconds to answer: the windows stay painted meanwhile, and
    // what the user types waits for its answer.
    return workbook::DesktopOpener("xdg-open", workbook::DesktopOpener::kLimit, [] {
               QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
           }).open(path);
}
