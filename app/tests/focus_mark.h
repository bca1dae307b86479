// The blue frame the inner windows draw round the control that has the focus, as a
// test reads it from the control's picture.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

inline bool focusMarked(QWidget* w) {
    const QColor mark(0, 90, 200);
    const QImage image = w->grab().toImage();
    for (int x = 0; x < image.width(); ++x)
        for (int y : {0, 1, image.height() - 1, image.height() - 2})
            if (QColor(image.pixel(x, y)) == mark) return true;
    return false;
}
