// Tells a window when the user comes back to it from another window of the program:
// another window inside the main window, or a window of its own that is not a message
// box, a pop-up list or a status window. Coming back from those is no return.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QWindow;

class ReturnWatch : public QObject {
public:
    // `window` is a widget inside the main window's workspace or a top-level one.
    ReturnWatch(QWidget* window, std::function<void()> cameBack);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> window_;
    QPointer<QMdiArea> area_;
    std::function<void()> cameBack_;
    bool away_ = false;

    QMdiSubWindow* sub() const;
    void focusWindowChanged(QWindow* now);
    void subWindowActivated(QMdiSubWindow* now);
    void back();
};
