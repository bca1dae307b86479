// The date boxes of every window: dd-mm-yyyy under the input mask "  -  -    ", the
// digits typed filling it and the hyphens fixed. A digit may be missing, so that Enter
// in a box not filled yet still reaches the box's check, which names a wrong date.
#pragma once

#include <QLineEdit>

inline void makeDateBox(QLineEdit* b) { b->setInputMask("00-00-0000; "); }

inline QLineEdit* dateBox(QWidget* parent, const char* name) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    makeDateBox(b);
    return b;
}
