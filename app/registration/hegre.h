// The record finder "Seleccionar EGRESO": a modal window over the finder's list.
#pragma once

#include <QDialog>

#include "core/context.h"
#include "registration/record.h"
#include "registration/finder.h"

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class FinderModel;

class hegre : public QDialog {
    Q_OBJECT
public:
    // The table must be the open `egresos` of the entry form.
    hegre(dbf::Table& egresos, core::Session& session, registration::Record& buffer,
          const std::string& imagesFolder, QWidget* parent = nullptr);
    ~hegre() override;

    QLineEdit* searchBox() const { return text_; }
    QTableView* grid() const { return grid_; }
    QPushButton* buscar() const { return buscar_; }
    QPushButton* seleccionar() const { return seleccionar_; }
    QRadioButton* mode(int i) const { return modes_[i]; }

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
