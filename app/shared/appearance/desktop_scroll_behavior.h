// Lists and pages scroll by dragging with the mouse and the trackpad as well as by touch,
// in every scroll area of the application. Text areas keep dragging for selecting text.
#pragma once

#include <QObject>

class DesktopScrollBehavior final : public QObject {
    Q_OBJECT

public:
    // Installs the behaviour for every scroll area made from now on.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
};
