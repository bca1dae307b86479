// A window's long run, for as long as the object lives: the buttons that would start
// another run are off, the window cannot be closed, and the program's other windows take
// no keys, clicks or shortcuts (a message box of the run's own does). The window itself
// keeps answering while the run's progress lets events through (status_line.h).
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <vector>

class BusyRun : public QObject {
public:
    BusyRun(QWidget* window, std::initializer_list<QWidget*> off);
    ~BusyRun() override;
    BusyRun(const BusyRun&) = delete;
    BusyRun& operator=(const BusyRun&) = delete;

    // Whether a run is on, which takes care of the keys and clicks meanwhile.
    static bool any() { return active_ > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QPointer<QWidget> window_;
    std::vector<std::pair<QPointer<QWidget>, bool>> off_;   // each with whether it was on
    static inline int active_ = 0;
};
