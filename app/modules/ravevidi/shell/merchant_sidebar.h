// The merchant window's sidebar: the logo, the five page items and, in the expanded look, the
// user card. It draws what the window's state says and reports taps on the items.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>

class QVariantAnimation;

struct SidebarLook {
    bool isLight = true;
    bool expanded = true;        // width above 140: labels, the full logo, the user card
    int selectedIndex = 0;
    QString handle;              // "@name"
    QString businessName;
    QString initial;
    QImage avatar;               // null: the initial
};

class MerchantSidebar final : public QWidget {
    Q_OBJECT

public:
    explicit MerchantSidebar(QWidget *parent = nullptr);

    void setLook(const SidebarLook &look);
    const SidebarLook &look() const { return m_look; }
    // Runs the entry animations of the logo and the items from the start.
    void playEntry();

    // Where item `index` sits (tests and the pointer).
    QRect itemRect(int index) const;
    QRect userCardRect() const;
    int itemAt(QPoint position) const;

signals:
    void itemTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void paintLogo(QPainter &painter);
    void paintItems(QPainter &painter);
    void paintUserCard(QPainter &painter);
    QRectF logoRect(bool expanded) const;
    QPixmap logoPixmap(bool expanded) const;

    SidebarLook m_look;
    QVariantAnimation *m_logoEntry;
    QVariantAnimation *m_itemsEntry;
    QVariantAnimation *m_logoSwap;        // cross-fade between the full logo and the mark
    QVariantAnimation *m_selection;       // 0 → 1 from the previous selection to the new one
    int m_previousSelection = 0;
    bool m_previousExpanded = true;
    int m_hovered = -1;
    int m_pressed = -1;
};
