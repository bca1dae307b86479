// The establishment report window "Generador de reportes" (`rep_egr_eess`): the report
// period with its "P" button, eight report options, "Ver reporte" and "Salir". Option 1
// starts the establishment's maternal report by discharge date, option 2 its discharges
// by month; the others start nothing. No bar or window opens it: `open` is its entry.
// A sub-window behind the others; while shown, the hospitalisation "Generales" bar is off.
#pragma once

#include <QWidget>

#include <array>

#include "core/context.h"
#include "reports/criteria.h"

class MainWindow;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;
class QRadioButton;

class rep_egr_eess : public QWidget {
    Q_OBJECT
public:
    // Creates the window in the main window's workspace and shows it.
    static rep_egr_eess* open(core::Context& ctx, reports::Criteria& criteria, MainWindow& main);

    rep_egr_eess(core::Context& ctx, reports::Criteria& criteria, MainWindow& main);

    // Shows it with the period caption: `isfiltros` on, bar 1 of the hospitalisation
    // reports popup off.
    void Show();
    // "Salir": hides it, kept with its option for the next showing; the flag and the bar back.
    void Hide();
    // "Ver reporte": the report of the selected option, run to its end.
    void verReporte();

    QMdiSubWindow* subWindow() const { return sub_; }

    QLineEdit* txtPeriodo;
    QPushButton* Command7;
    std::array<QRadioButton*, 8> optEgresos;
    QPushButton* Command1;
    QPushButton* btnCerrar;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    core::Context& ctx_;
    reports::Criteria& criteria_;
    MainWindow& main_;
    QMdiSubWindow* sub_ = nullptr;
    bool shown_ = false;

    void setShown(bool on);
};
