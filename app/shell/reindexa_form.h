// The form `reindexa` "Reindexar Tablas del QOR": the outpatient-care data folder and
// the maintenance run behind a button. Nothing in the program opens it yet.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "core/context.h"

class QLineEdit;
class QPushButton;

class reindexa : public QDialog {
    Q_OBJECT
public:
    explicit reindexa(core::Context& ctx, QWidget* parent = nullptr);

    // The folder chooser, opened at a folder; "" when the user chose none.
    std::function<QString(const QString& start)> chooseFolder;
    // The open windows that keep tables open; the run is refused while there is any.
    std::function<std::vector<std::string>()> windowsHoldingTables;

    QLineEdit* ruta;
    QPushButton *buscar, *iniciar, *salir;

    void choose();
    void start();

protected:
    void showEvent(QShowEvent* e) override;

private:
    core::Context& ctx_;
};
