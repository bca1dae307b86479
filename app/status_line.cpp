#include "app/status_line.h"

#include <QCoreApplication>
#include <QStatusBar>

#include "app/busy_run.h"

void StatusLine::show(const std::string& text) {
    if (window_) window_->statusBar()->showMessage(QString::fromStdString(text));
    // Keys and clicks wait for the pass's end unless its window's run says which go where.
    QCoreApplication::processEvents(BusyRun::any() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

void StatusLine::clear() {
    if (window_) window_->statusBar()->clearMessage();
}
