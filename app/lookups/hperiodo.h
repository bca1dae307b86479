// The report period dialog "Seleccionar Periodo": a year and two dates stored in the
// report criteria on "Aceptar".
#pragma once

#include <QDialog>

#include <functional>

#include "core/context.h"
#include "lookups/periodo.h"

class QLineEdit;
class QPushButton;

class hperiodo : public QDialog {
    Q_OBJECT
public:
    hperiodo(core::Context& ctx, QWidget* parent = nullptr);

    // "OK" after an accepted "Aceptar", "" otherwise.
    const std::string& reply() const { return reply_; }

    QLineEdit* year;
    QLineEdit* from;
    QLineEdit* to;
    QPushButton* aceptar;
    QPushButton* cancelar;

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    core::Context& ctx_;
    lookups::Periodo periodo_;
    std::string reply_;

    void pull();
    void push();
};
