// The report-filter window "Generador de reportes": a sub-window that fills the main
// window's workspace behind every other window, shows the captions the report
// criteria procedures write and runs one of them from each button. It lives from
// start-up to the end, hidden and out of the workspace's list until a "Generales" bar
// shows it; "Salir" hides it.
#pragma once

#include <QWidget>

#include <functional>

#include "core/context.h"
#include "reports/criteria.h"

class MainWindow;
class QComboBox;
class QLabel;
class QLineEdit;
class QMdiSubWindow;
class QPushButton;

class rep_egr : public QWidget {
    Q_OBJECT
public:
    // Creates the window hidden inside the main window's workspace.
    rep_egr(core::Context& ctx, reports::Criteria& criteria, MainWindow& main);
    ~rep_egr() override;

    // `rep_egr.Show`: sets `isFiltros`, switches both "Generales" bars off, shows the window.
    void Show();
    // `rep_egr.Hide`: clears `isFiltros`, switches both bars on, hides the window.
    void Hide();
    // Shows what the criteria procedures last wrote.
    void refresh();

    QMdiSubWindow* subWindow() const { return sub_; }

    QLabel *tituloA, *tituloG;
    QLineEdit *txtDisa, *txtRed, *txtMRed, *txtEstab, *txtDpto, *txtProv, *txtDist;
    QPushButton *cmdDisa, *Command1, *Command2, *Command3, *Command4, *Command5, *Command6;
    QPushButton *cmdDisaBorrar, *cmdRedBorrar, *cmdMicroredBorrar, *cmdEstablecimientoBorrar, *cmdDptoBorrar,
        *cmdProvBorrar, *cmdDistBorrar;
    QLineEdit *txtPeriodo, *txtUPS, *txtEdad, *txtPersonal, *txtFinanciador, *txtEtnia;
    QComboBox* cboTipoEstablecimiento;
    QPushButton *Command7, *Command17, *Command19, *Command20, *Command21, *Command28, *Command23, *Command25, *Command27;
    QPushButton *cmdUPSBorrar, *cmdPersonalBorrar, *cmdFinanciadorBorrar, *cmdEtniaBorrar;
    QPushButton* btnCerrar;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* e) override;

private:
    core::Context& ctx_;
    reports::Criteria& criteria_;
    MainWindow& main_;
    QMdiSubWindow* sub_;
    bool refreshing_ = false;
    // The workspace outlives this window's children.
    QMetaObject::Connection activated_;   // the list follows the criteria without running them

    void build();
    // Runs one criteria procedure under the error handler, then shows its captions.
    void run(const std::string& procedure, const std::function<void()>& fn);
    void setBars(bool on);
    void keepBehind();
};
