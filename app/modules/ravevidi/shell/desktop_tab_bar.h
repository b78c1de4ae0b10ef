// The tab bar above the merchant window's pages: one chip per tab (scrolling when they do not
// fit), a "Split" badge while the split view is on, and "+" for a new tab. A chip dragged onto
// another (after a 500 ms press) starts the split view with the two.
#pragma once

#include "shared/widgets/velkaro_tap.h"

struct DesktopTabModel;
class QHBoxLayout;
class QScrollArea;
class VelkaroButton;

// A chip is pressed as the kit's tap targets are (it shrinks a little while held); a long
// press makes it a drag source.
class DesktopTabChip final : public VelkaroTap {
    Q_OBJECT

public:
    struct Look {
        int position = 0;
        int page = 0;
        bool active = false;
        bool inSplit = false;
        bool closable = false;   // more than one tab
        bool isLight = true;
    };
    explicit DesktopTabChip(const Look &look, QWidget *parent = nullptr);

    const Look &look() const { return m_look; }
    bool isDropHover() const { return m_dropHover; }
    QRect closeRect() const;
    QSize sizeHint() const override;
    // The label's font, from the theme's text styles (it follows the text size).
    static QFont labelFont(bool active);
    // The chip drawn active: what the pointer carries while it is dragged.
    QPixmap dragImage() const;

    static constexpr const char *mimeType = "application/x-penvira-desktop-tab";

signals:
    void tapped(int position);
    void closeTapped(int position);
    void actionsRequested(int position);
    void dropped(int dragged, int target);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    class Face;
    void paintChip(QPainter &painter, bool active, bool dropHover) const;
    void startDrag();
    void requestActions();

    Look m_look;
    Face *m_face;
    bool m_dropHover = false;
    bool m_dragging = false;
    QPointF m_releasedAt;
};

class DesktopTabBar final : public QWidget {
    Q_OBJECT

public:
    explicit DesktopTabBar(QWidget *parent = nullptr);

    void sync(const DesktopTabModel &model, bool isLight);
    QList<DesktopTabChip *> chips() const;
    QWidget *splitBadge() const { return m_badge; }
    VelkaroButton *addButton() const { return m_add; }

signals:
    void tabTapped(int position);
    void tabCloseTapped(int position);
    void tabActionsRequested(int position);
    void tabDropped(int dragged, int target);
    void addTapped();

private:
    QScrollArea *m_scroll;
    QWidget *m_strip;
    QHBoxLayout *m_chips;
    QWidget *m_badge;
    VelkaroButton *m_add;
    QList<DesktopTabChip *> m_chipList;
    QString m_shown;   // what the chips were last built for
};
