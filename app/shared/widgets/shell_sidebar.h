// The sidebar of the merchant and driver windows: the logo, the page entries and, in the
// expanded look, the user card at the bottom. It draws what the window's state says, follows
// the state's width with a 200 ms ease-out cubic animation, and reports clicks on the entries.
#pragma once

#include "shared/navigation/sidebar_model.h"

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
    QList<NavItem> items;
    QString handle;              // the card's first line ("@name")
    QString businessName;        // the card's second line
    QString initial;
    QImage avatar;               // null: the initial
    int avatarSize = 34;         // the avatar's side in the card
    int selectedLabelWeight = 700;   // the selected entry's label; the others are medium (500)
};

class ShellSidebar final : public QWidget {
    Q_OBJECT

public:
    explicit ShellSidebar(QWidget *parent = nullptr);

    void setLook(const SidebarLook &look);
    const SidebarLook &look() const { return m_look; }
    // Moves to `width` over 200 ms (at once the first time); a later target replaces a running one.
    void animateToWidth(int width);
    // The width the sidebar is moving to, or has.
    int targetWidth() const;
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
    void updateItems();
    void updateItem(int index);
    void paintUserCard(QPainter &painter);
    QRectF logoRect(bool expanded) const;
    QPixmap logoPixmap(bool expanded) const;

    SidebarLook m_look;
    QVariantAnimation *m_width;
    QVariantAnimation *m_logoEntry;
    QVariantAnimation *m_itemsEntry;
    QVariantAnimation *m_logoSwap;        // cross-fade between the full logo and the mark
    QVariantAnimation *m_selection;       // 0 → 1 from the previous selection to the new one
    int m_previousSelection = 0;
    bool m_previousExpanded = true;
    bool m_widthSet = false;
    int m_hovered = -1;
    QList<VelkaroTap *> m_items;
};
