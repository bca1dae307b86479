/*
 * Shows two rows of age and unit filled from an Edad object built from the incoming limits.
 * Aceptar copies the widgets back into that object and lets it judge them. A refusal shows its
 * message, puts the focus on the box at fault and keeps the dialog open; an acceptance stores the
 * reply before closing, so the caller can read it afterwards.
 */
#include "app/lookups/hedad.h"

#include "app/lookups/dialog_buttons.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

void pair(QGridLayout* g, int row, const char* label, QLineEdit*& age, QComboBox*& unit, QWidget* parent,
          const std::string& a, const std::string& u) {
    age = new QLineEdit(q(a), parent);
    age->setMaxLength(2);
    // The validator stops letters and signs, but an empty box is merely incomplete to it and a
    // click on Aceptar does not consult it, so edad_.accept can still receive an empty age.
    age->setValidator(new QIntValidator(0, 99, age));
    unit = new QComboBox(parent);
    for (const char* x : lookups::Edad::kUnits) unit->addItem(x);
    // findText gives -1 for a unit outside kUnits, which leaves the combo unselected and its
    // currentText empty.
    unit->setCurrentIndex(unit->findText(q(u)));
    g->addWidget(new QLabel(label, parent), row, 0);
    g->addWidget(age, row, 1);
    g->addWidget(unit, row, 2);
}

}  // namespace

hedad::hedad(double edadIni, double edadFin, core::Dialogs& ui, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), ui_(ui), edad_(edadIni, edadFin) {
    setObjectName("hedad");
    setWindowTitle("Seleccionar Rango Edad");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    pair(g, 0, "Desde:", fromAge, fromUnit, this, edad_.fromAge, edad_.fromUnit);
    pair(g, 1, "Hasta:", toAge, toUnit, this, edad_.toAge, edad_.toUnit);
    layout->addLayout(g);
    addAcceptCancel(this, layout, aceptar, cancelar);
    connect(aceptar, &QPushButton::clicked, this, &hedad::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
}

void hedad::accept() {
    edad_.fromAge = fromAge->text().toStdString();
    edad_.fromUnit = fromUnit->currentText().toStdString();
    edad_.toAge = toAge->text().toStdString();
    edad_.toUnit = toUnit->currentText().toStdString();
    lookups::Reply reply;
    // The reply is filled in a local, so a refused attempt leaves reply_ as it was.
    if (auto refusal = edad_.accept(reply)) {
        ui_.status(refusal->message, 0);
        using Box = lookups::Edad::Box;
        QWidget* at = refusal->focus == Box::FromUnit ? static_cast<QWidget*>(fromUnit)
                      : refusal->focus == Box::ToUnit ? static_cast<QWidget*>(toUnit)
                      : refusal->focus == Box::FromAge ? static_cast<QWidget*>(fromAge)
                                                       : static_cast<QWidget*>(toAge);
        at->setFocus();
        return;
    }
    reply_ = reply;
    QDialog::accept();
}
