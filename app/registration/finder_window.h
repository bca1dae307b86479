// The one record-finder window, "Seleccionar EGRESO" (`hegre`) and "Seleccionar
// EMERGENCIA" (`heme`): the search options, the "Texto:" box, the list over the
// finder's snapshot and "Buscar", "Seleccionar", "Cerrar". Each finder is this window
// with its caption and its list columns.
#pragma once

#include <QDialog>

#include <string>

#include "core/context.h"
#include "registration/finder.h"
#include "registration/record.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class FinderModel;

// What differs between the finders: the window, the fourth column and the list headers.
struct FinderView {
    const char* name;        // `hegre`, `heme`
    const char* caption;
    const char* admission;   // `fecing`, `fecate`
    const char* headers[6];
    bool stayShown;          // the sixth column, the stay
};

class FinderWindow : public QDialog {
    Q_OBJECT
public:
    // The table must be the open record table of the entry form.
    FinderWindow(const FinderView& view, dbf::Table& records, core::Session& session, registration::Record& buffer,
                 const std::string& imagesFolder, QWidget* parent = nullptr);
    ~FinderWindow() override;

    QLineEdit* searchBox() const { return text_; }
    QTableView* grid() const { return grid_; }
    QPushButton* buscar() const { return buscar_; }
    QPushButton* seleccionar() const { return seleccionar_; }
    QRadioButton* mode(int i) const { return modes_[i]; }
    const registration::Finder& finder() const { return finder_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    registration::Finder finder_;
    registration::Record& buffer_;
    FinderModel* model_;
    QLineEdit* text_;
    QTableView* grid_;
    QPushButton *buscar_, *seleccionar_, *cerrar_;
    QRadioButton* modes_[4];

    void search();
    void choose();
    void reload();
};
