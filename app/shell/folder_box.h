// A read-only folder box: the folder whole, from its start, and the box wide enough to
// show it.
#pragma once

#include <QLineEdit>

#include <string>

inline void showFolder(QLineEdit* box, const std::string& folder) {
    const QString t = QString::fromStdString(folder);
    if (box->text() != t) box->setText(t);
    box->setCursorPosition(0);
    box->setToolTip(t);
    const int frame = box->sizeHint().width() - box->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 17;
    box->setMinimumWidth(std::min(box->fontMetrics().horizontalAdvance(t) + frame, 520));
}
