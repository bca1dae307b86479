// `_inicio`: the program's start-up, its menu actions and its orderly end.
#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "app/mainwindow.h"
#include "app/qt_dialogs.h"
#include "app/status_line.h"
#include "app/reports/rep_egr.h"
#include "core/context.h"
#include "reports/criteria.h"

class QMdiSubWindow;
class QtChooser;

class Program : public QObject {
    Q_OBJECT
public:
    // The dialogs default to Qt message boxes; tests give their own.
    explicit Program(const core::Folders& folders, core::Dialogs* dialogs = nullptr);
    ~Program() override;

    // The whole start-up; returns the program's exit code after the event loop ends.
    int run();

    // The steps after the splash and login windows, for a good login.
    void afterLogin(bool firstStart);
    // `Finaliza`: saves the report settings and ends the event loop.
    void Finaliza();

    core::Context& context() { return *ctx_; }
    MainWindow& window() { return *window_; }
    reports::Criteria& criteria() { return *criteria_; }
    // The report-filter window, from the login on.
    rep_egr* filters() const { return repEgr_; }
    QMdiSubWindow* openConfig();
    bool ended() const { return ended_; }

private:
    std::unique_ptr<QtDialogs> qtDialogs_;
    core::Dialogs* ui_;
    std::unique_ptr<core::Context> ctx_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<StatusLine> statusLine_;   // where long passes say how far they are
    std::unique_ptr<QtChooser> chooser_;
    std::unique_ptr<reports::Criteria> criteria_;
    QPointer<QMdiSubWindow> config_;
    QPointer<rep_egr> repEgr_;
    bool ended_ = false;

    void registerActions();
    // Runs one step under the error handler.
    bool guard(const std::string& module, const std::string& operation, const std::function<void()>& op);
};
