// The age-group sets window "Grupos Etáreos": nine sets, one of them chosen for the
// reports, the names of sets 3 to 9 typed over their boxes, and the band grid of
// each. Closing it, however it is closed, checks the choice against `etareo`.
#pragma once

#include <QDialog>

#include "core/context.h"
#include "reports/age_groups.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

class hetareox : public QDialog {
    Q_OBJECT
public:
    hetareox(core::Context& ctx, QWidget* parent = nullptr);

    QCheckBox* box[9];
    QLineEdit* name[9];
    QPushButton* bands[9];
    QPushButton* cerrar;

    void done(int r) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    core::Context& ctx_;
    reports::AgeGroupSets sets_;
    bool closed_ = false;

    void refresh();
    void leaveName(int n);
};
