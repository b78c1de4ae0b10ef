// The round close button of the navigation screen's top bar: a red circle with a white cross
// that shrinks while pressed and closes on release. Sliding off before the release restores it
// without closing.
#pragma once

#include <QWidget>

#include <functional>

class QVariantAnimation;
class VelkaroTap;

class NavCloseButton final : public QWidget {
    Q_OBJECT

public:
    explicit NavCloseButton(std::function<void()> onTap, QWidget *parent = nullptr);
    ~NavCloseButton() override;

    // The scale the cross and circle are drawn at: 1.0, down to 0.76 while pressed.
    double scale() const;
    VelkaroTap *tap() const { return m_tap; }

private:
    class Face;

    std::function<void()> m_onTap;
    QVariantAnimation *_ctrl;
    VelkaroTap *m_tap;
};
