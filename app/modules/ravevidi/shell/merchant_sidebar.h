// The merchant window's sidebar: the logo, the five page items and, in the expanded look, the
// user card. It draws what the window's state says and reports taps on the items.
#pragma once

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QWidget>

class QVariantAnimation;
class VelkaroTap;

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

    // Where item `index` sits at rest, and the kit tap it is (pressing shrinks it a little).
    QRect itemRect(int index) const;
    VelkaroTap *itemTap(int index) const { return m_items.value(index); }
    QRect userCardRect() const;

    // The fonts of the item labels and the user card, from the theme's text styles: they
    // follow the text size like every page does.
    static QFont itemLabelFont(bool selected);
    static QFont initialFont();
    static QFont handleFont();
    static QFont businessNameFont();

signals:
    void itemTapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class ItemFace;
    void paintLogo(QPainter &painter);
    // Item `index` in `box` (its face's own rectangle).
    void paintItem(QPainter &painter, int index, const QRectF &box);
    // The entry animation moves the items in from the left.
    void placeItems();
    void setHovered(int index);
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
    QList<VelkaroTap *> m_items;
};
