// The dialog interface of the program's logic, shown with Qt message boxes and a
// transient status window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "core/dialogs.h"

class QEventLoop;

class QtDialogs : public QObject, public core::Dialogs {
    Q_OBJECT
public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParentWidget(QWidget* w) { parent_ = w; }

    void message(const std::string& text, const std::string& title, core::Icon icon) override;
    bool yesNo(const std::string& text, const std::string& title, core::Icon icon) override;
    core::Choice abortRetryIgnore(const std::string& text, const std::string& title) override;
    void status(const std::string& text, int timeoutMs) override;
    bool openWithDesktop(const std::string& path) override;

    // The status window now shown, if any (tests look at it).
    QWidget* statusWindow() const { return statusWindow_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> parent_;
    QPointer<QWidget> statusWindow_;
    QEventLoop* waiting_ = nullptr;   // the wait of the message now shown, if it waits
    bool waitEnded_ = false;          // a key or click ended that wait
    bool armed_ = false;              // the message closes at the next key or click

    void closeStatus();
    QWidget* owner() const;
};
