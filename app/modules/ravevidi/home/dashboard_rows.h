// The dashboard's glyphs (Material icons of the kit's icon font) and its top-product row
// (rank, picture, title, views).
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QImage>
#include <QWidget>

namespace DashboardIcons {
inline constexpr VelkaroIcon people{0xe7fb};
inline constexpr VelkaroIcon allInclusive{0xeb3d};   // the infinity sign
inline constexpr VelkaroIcon calendarMonth{0xebcc};
inline constexpr VelkaroIcon dateRange{0xe916};
inline constexpr VelkaroIcon eventNote{0xe616};
inline constexpr VelkaroIcon history{0xe889};
inline constexpr VelkaroIcon expandMore{0xe5cf};
} // namespace DashboardIcons

class TopProductRow final : public QWidget {
    Q_OBJECT

public:
    TopProductRow(int rank, QString title, QImage image, QString views, QWidget *parent = nullptr);
    const QString &title() const { return m_title; }
    const QString &views() const { return m_views; }
    bool hasImage() const { return !m_image.isNull(); }
    QSize sizeHint() const override { return {320, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_rank;
    QString m_title;
    QImage m_image;
    QString m_views;
};
