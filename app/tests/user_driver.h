// Drives the program as a user does, for whole-window tests under offscreen Qt: keys go
// where the focus is, each message box is answered with a key and its text recorded,
// each modal window gets the steps the test gave for it, and after a modal window
// closes the main window is active again, as a window manager makes it (unless the test
// runs without one).
#pragma once

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class UserDriver : public QObject {
public:
    explicit UserDriver(QWidget* main) : main_(main) {
        connect(&tick_, &QTimer::timeout, this, [this] { step(); });
        tick_.start(5);
    }

    // Message boxes whose text holds `text` are answered with `key` from now on; any
    // other box gets Enter, its default button.
    void answer(const QString& text, Qt::Key key) { answers_.push_back({text, key}); }
    // Only the next box whose text holds `text` gets `key`; then the rules above again.
    void answerNext(const QString& text, Qt::Key key) { once_.push_back({text, key}); }
    // The next modal window of this object name gets these steps (it must close itself).
    void whenOpens(const QString& name, std::function<void(QWidget*)> steps) { modal_.push_back({name, std::move(steps)}); }
    // Transient waits whose text holds `text` are ended with a key once they show, as a
    // user who has read them goes on; their texts are kept in `waitsEnded`.
    void endWaits(const QString& text) { waits_ << text; }

    // As on a display without a window manager: the driver does not make the main window
    // active again after a modal window closes (only the program may), yet the keys still
    // reach its focused control.
    void withoutWindowManager() { windowManager_ = false; }

    // The texts of the message boxes shown so far, in order; windows nobody expected.
    QStringList boxes;
    QStringList unexpected;
    QStringList waitsEnded;

    QWidget* focus() const {
        if (QWidget* p = QApplication::activePopupWidget()) return p->focusWidget() ? p->focusWidget() : p;
        return focused();
    }
    QString focusName() const {
        QWidget* f = focused();
        return f ? f->objectName() : QString("(ninguno)");
    }

    // Typing and single keys, each followed by what the event loop does with them.
    void type(const QString& text) {
        QWidget* f = focus();
        QVERIFY2(f, "no widget has the focus");
        QTest::keyClicks(f, text);
        settle();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* f = focus();
        if (!f) f = QApplication::activeWindow();
        QVERIFY2(f, "no window is active");
        QTest::keyClick(f, key, modifiers);
        settle();
    }
    void click(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton);
        settle();
    }
    static void settle() { QTest::qWait(10); }

    // A message box's text as written, without the word joiners that keep its folders whole.
    static QString plainText(QMessageBox* box) { return box->text().remove(QChar(0x2060)); }

    // The transient status window now shown, if any, and its text.
    static QWidget* statusWindow() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "wait_window" && w->isVisible()) return w;
        return nullptr;
    }
    static QString statusText() {
        if (QWidget* w = statusWindow())
            if (auto* l = w->findChild<QLabel*>("wait_text")) return l->text();
        return {};
    }

private:
    QPointer<QWidget> main_;
    bool windowManager_ = true;
    QTimer tick_;
    std::vector<std::pair<QString, Qt::Key>> answers_, once_;
    std::deque<std::pair<QString, std::function<void(QWidget*)>>> modal_;
    std::vector<QPointer<QWidget>> handled_;
    QStringList waits_;
    QPointer<QWidget> endedWait_;

    // A wait of the texts given ends with a Shift, which types nothing where it lands.
    void endWait() {
        QWidget* w = statusWindow();
        if (!w || w == endedWait_) return;
        const QString text = statusText();
        for (const QString& part : waits_)
            if (text.contains(part)) {
                endedWait_ = w;
                waitsEnded << text;
                QTest::keyClick(w, Qt::Key_Shift);
                return;
            }
    }

    // The control that the keys reach: the active window's, else the main window's.
    QWidget* focused() const {
        if (QWidget* f = QApplication::focusWidget()) return f;
        return !windowManager_ && main_ ? main_->focusWidget() : nullptr;
    }

    void step() {
        if (!waits_.isEmpty()) endWait();
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            if (windowManager_ && main_ && main_->isVisible() && !QApplication::activeWindow() &&
                !QApplication::activePopupWidget())
                main_->activateWindow();
            return;
        }
        // Keys go to a window only once it is active, as a user waits to see it.
        if (!modal->isVisible() || QApplication::activeWindow() != modal ||
            std::find(handled_.begin(), handled_.end(), modal) != handled_.end())
            return;
        handled_.push_back(modal);
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            const QString text = plainText(box);
            boxes << text;
            Qt::Key key = Qt::Key_Return;
            for (const auto& [part, k] : answers_)
                if (text.contains(part)) key = k;
            for (auto it = once_.begin(); it != once_.end(); ++it)
                if (text.contains(it->first)) {
                    key = it->second;
                    once_.erase(it);
                    break;
                }
            QTest::keyClick(box, key);
        } else if (!modal_.empty() && modal_.front().first == modal->objectName()) {
            auto steps = std::move(modal_.front().second);
            modal_.pop_front();
            steps(modal);
        } else {
            unexpected << modal->objectName();
            QTest::keyClick(modal, Qt::Key_Escape);
        }
    }
};
