// The PembyAI mark: a rounded tile in the assistant's violet-to-teal gradient with a sparkle,
// a little deeper on dark pages.
#pragma once

#include <QWidget>

class PembyLogo final : public QWidget {
    Q_OBJECT

public:
    // `radius` < 0: a circle.
    PembyLogo(qreal side, qreal radius, bool light, QWidget *parent = nullptr);

    void setLight(bool light);
    QSize sizeHint() const override { return QSize(qRound(m_side), qRound(m_side)); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal m_side;
    qreal m_radius;
    bool m_light;
};
