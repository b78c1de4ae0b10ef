// A shown window in one theme that lays out, top to bottom, the kit controls a test puts in it.
#pragma once

#include "shared/appearance/appearance_controller.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

struct KitWindow {
    QWidget widget;
    QVBoxLayout *layout = new QVBoxLayout(&widget);

    explicit KitWindow(bool light = true, int width = 400)
    {
        widget.setPalette(light ? lightThemePalette() : darkThemePalette());
        layout->setContentsMargins(0, 0, 0, 0);
        widget.resize(width, 400);
    }
    // At its own size, from the top left.
    template <typename T>
    T *add(T *child)
    {
        layout->addWidget(child, 0, Qt::AlignLeft | Qt::AlignTop);
        return child;
    }
    // Across the whole width.
    template <typename T>
    T *addStretched(T *child)
    {
        layout->addWidget(child);
        return child;
    }
    bool show()
    {
        layout->addStretch();
        widget.show();
        return QTest::qWaitForWindowExposed(&widget);
    }
};
