// A display list filled with the choices of a window's model, one of them shown.
#pragma once

#include <QComboBox>
#include <QSignalBlocker>

#include <string>
#include <vector>

#include "shell/config_form.h"

// Shows the choices (their text, their code as the item's data) and the one whose code
// is `selected`; none when it is empty. No signal is sent.
inline void fillChoices(QComboBox* box, const std::vector<shell::Choice>& items, const std::string& selected) {
    QSignalBlocker block(box);
    box->clear();
    for (const shell::Choice& c : items) box->addItem(QString::fromStdString(c.shown), QString::fromStdString(c.code));
    box->setCurrentIndex(selected.empty() ? -1 : box->findData(QString::fromStdString(selected)));
}
