// Stands at the top of a sheet's content. It takes no space and shows nothing: shortly after
// the sheet opens (250 ms) it gives one selection click, unless the sheet has gone by then.
#pragma once

#include <QWidget>

class VelkaroController;

class DragHandle : public QWidget {
    Q_OBJECT

public:
    explicit DragHandle(QWidget *parent = nullptr);

    static constexpr int delayMs = 250;
    // Whether the opening tick has been given.
    bool hasTicked() const { return m_ticked; }
    VelkaroController *controller() const { return m_controller; }

    QSize sizeHint() const override { return QSize(0, 0); }

private:
    VelkaroController *m_controller;
    bool m_ticked = false;
};
