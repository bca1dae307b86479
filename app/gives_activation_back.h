// When a modal window of the program closes (a message box, a look-up, any dialog),
// the window that was active before it is made active again, and the main window is
// made active when it shows: what a window manager does. Without one nothing would,
// and Qt would then move the focus without its focus events, so no leaving check,
// arrival check or focus frame would follow the user. One filter over the whole
// application, installed with the main window.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <utility>
#include <vector>

class GivesActivationBack : public QObject {
public:
    explicit GivesActivationBack(QWidget* main);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> main_;
    // Each modal window now shown, with the window that was active when it showed.
    std::vector<std::pair<QPointer<QWidget>, QPointer<QWidget>>> modals_;

    void closed(QWidget* modal);
};
