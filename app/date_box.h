// The date boxes of every window: dd-mm-yyyy under the input mask "  -  -    ", the
// digits typed filling it and the hyphens fixed.
#pragma once

#include <QLineEdit>

// `partial`: a digit may be missing, so that Enter in a box not filled yet still reaches
// the box's check, which names a wrong date (the entry forms).
inline void makeDateBox(QLineEdit* b, bool partial = false) {
    b->setInputMask(partial ? "00-00-0000; " : "99-99-9999; ");
}

inline QLineEdit* dateBox(QWidget* parent, const char* name) {
    auto* b = new QLineEdit(parent);
    b->setObjectName(name);
    makeDateBox(b);
    return b;
}
