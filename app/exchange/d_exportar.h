// The flat export window "Reporte Plano", modal: the kind its argument gives, the range
// "Desde" / "Hasta:", "Exportar en DBF", "Generar" and "Salir".
#pragma once

#include <QDialog>

#include <string>

#include "core/context.h"
#include "exchange/export_form.h"

class FocusKeeper;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

class d_exportar : public QDialog {
    Q_OBJECT
public:
    d_exportar(core::Context& ctx, const std::string& tabla, QWidget* parent = nullptr);
    ~d_exportar() override;

    exchange::ExportForm& form() { return form_; }

    QGroupBox* option;
    QRadioButton *optEgr, *optEme;
    QLineEdit *desde, *hasta;
    QCheckBox* chkdbf;
    QPushButton *generar, *salir;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    core::Context& ctx_;
    exchange::ExportForm form_;
    FocusKeeper* keeper_;
    // The window last activated before this one was one of the program's message boxes.
    bool backFromMessage_ = false;

    void activate();
    void pull();
    void display();
    void run();
};
