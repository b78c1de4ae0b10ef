// The base of the kit's small painted controls: a click on it or Space/Return while it has the
// focus `activate`s it, and it knows whether to draw the keyboard focus ring.
#pragma once

#include <QWidget>

class VelkaroControl : public QWidget {
    Q_OBJECT

protected:
    explicit VelkaroControl(QWidget *parent = nullptr);

    // A click released inside, or an activation key. Nothing by default.
    virtual void activate() {}
    // Whether it takes clicks and keys now (and the focus).
    void setInteractive(bool interactive);
    bool showsFocusRing() const { return m_keyboardFocus && hasFocus(); }

    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    bool m_interactive = true;
    bool m_keyboardFocus = false;
};
