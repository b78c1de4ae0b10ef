// Wraps the application's content and lays a Done key over its bottom right corner while an
// on-screen keyboard covers the window, 8 above the keyboard; pressing it takes the focus out of
// the field being typed in, which closes the keyboard. On a desktop without an on-screen
// keyboard it never shows.
#pragma once

#include <QWidget>

class VelkaroButton;

class KeyboardToolbar : public QWidget {
    Q_OBJECT

public:
    explicit KeyboardToolbar(QWidget *child, QWidget *parent = nullptr);

    // The keyboard's height over the window in logical pixels (0: no keyboard).
    void setKeyboardInset(qreal inset);
    qreal keyboardInset() const { return m_inset; }
    VelkaroButton *doneKey() const { return m_done; }

    // A bottom inset reported in physical pixels, in logical ones.
    static qreal logicalInset(qreal physicalInset, qreal devicePixelRatio);
    // How far above the window's bottom the Done key stands.
    static qreal doneKeyBottom(qreal inset) { return inset + 8; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void followInputMethod();

    QWidget *m_child;
    VelkaroButton *m_done;
    qreal m_inset = 0;
};
