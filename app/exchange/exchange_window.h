// The exchange window frame in Qt: the configuration shown read-only, the processing
// year and month, the two folders, the window's picture, its action button and
// "Salir". The send, reception, quality-control and trama import windows are this
// frame with their parameters and their run; a window may add controls of its own.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "core/context.h"
#include "exchange/frame.h"

class FocusKeeper;
class MainWindow;
class QComboBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;
class QSpinBox;
class QVBoxLayout;

class ExchangeWindow : public QWidget {
    Q_OBJECT
public:
    ExchangeWindow(core::Context& ctx, const exchange::FrameParams& params, QWidget* parent = nullptr);
    ~ExchangeWindow() override;

    exchange::Frame& frame() { return frame_; }
    core::Context& context() { return ctx_; }

    // What the action button runs, after which the window shows the frame again.
    std::function<void(exchange::Frame&)> run;
    // Whether windows other than the exchange windows are open inside the main window
    // (they may hold tables); the opener sets it.
    std::function<bool()> othersOpen = [] { return false; };
    // Runs once the window has closed.
    std::function<void()> onClosed;

    // The opening steps; false when the window must not open (its bar is on again).
    bool start();
    // Shows the frame's state in the controls.
    void refresh();
    // Where a window adds controls of its own, below the folders.
    QVBoxLayout* extraArea() const { return extra_; }

    QComboBox *level, *disa, *red, *micro, *estab, *month;
    QSpinBox* year;
    QLineEdit *dischargeFolder, *emergencyFolder;
    QLabel* picture;
    QPushButton *action, *salir;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    core::Context& ctx_;
    exchange::Frame frame_;
    FocusKeeper* keeper_;
    QVBoxLayout* extra_;
    bool syncing_ = false;

    void act();
};

// Opens an exchange window inside the main window, at most one of each; its menu bar is
// off while it is open. Returns the sub-window, or nullptr when the window refused to open.
QMdiSubWindow* openExchangeWindow(core::Context& ctx, MainWindow& main, std::unique_ptr<ExchangeWindow> window);
