// The one look-up window every member is built on: the "Texto:" box, "Buscar", the
// grid over the member's list, "Seleccionar" and "Cerrar". Its object name is the
// member's window name (`hdx`, `hdist`, ...).
#pragma once

#include <QAbstractTableModel>
#include <QDialog>

#include "lookups/lookup.h"

class QLineEdit;
class QPushButton;
class QTableView;

class LookupModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LookupModel(lookups::Lookup& lookup, QObject* parent = nullptr) : QAbstractTableModel(parent), l_(lookup) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    void reload();

private:
    lookups::Lookup& l_;
};

class LookupWindow : public QDialog {
    Q_OBJECT
public:
    LookupWindow(lookups::Lookup lookup, const QString& iconPath, QWidget* parent = nullptr);

    // `creturn`: the reply of the chosen row; empty when closed without a choice.
    const lookups::Reply& reply() const { return creturn_; }
    const lookups::Lookup& lookup() const { return lookup_; }

    QLineEdit* txtTexto;
    QPushButton* cmdBuscar;
    QTableView* grid;
    QPushButton* cmdSeleccionar;
    QPushButton* cmdCerrar;

    void buscar();
    void seleccionar();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* e) override;

private:
    lookups::Lookup lookup_;
    LookupModel* model_;
    lookups::Reply creturn_;

    void showList();
};
