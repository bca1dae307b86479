// The main window's status line as the progress of long passes: the line says how far a
// pass is, and each time it does, the windows get their waiting events, so that they stay
// painted and answer while the pass runs (a window's run says what they may not do, see
// busy_run.h; without one, keys and clicks wait for the pass's end).
#pragma once

#include <QMainWindow>
#include <QPointer>

#include "core/progress.h"

class StatusLine : public core::Progress {
public:
    explicit StatusLine(QMainWindow* window) : window_(window) {}
    void show(const std::string& text) override;
    void clear() override;

private:
    QPointer<QMainWindow> window_;
};
