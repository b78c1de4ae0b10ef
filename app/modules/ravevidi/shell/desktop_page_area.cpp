/*
 * Keeps the live page widgets in step with the tab model. A sync picks single or split mode, fills
 * the matching slots through the factory and then lays them out; a resize repeats only the layout.
 * A drag on the divider moves nothing here: it goes out as a signal, and the ratio changes only
 * with a later sync.
 */
#include "modules/ravevidi/shell/desktop_page_area.h"

#include "modules/ravevidi/shell/desktop_tab_model.h"
#include "modules/ravevidi/shell/shell_handles.h"

#include <cmath>

DesktopPageArea::DesktopPageArea(PageFactory factory, QWidget *parent)
    : QWidget(parent), m_factory(std::move(factory)), m_divider(new SplitDivider(this))
{
    setObjectName(QStringLiteral("pageArea"));
    m_divider->hide();
    connect(m_divider, &SplitDivider::dragged, this, [this](double dx) { emit dividerDragged(dx, width()); });
}

void DesktopPageArea::dispose(Slot &slot)
{
    // Later: the page may be the one whose action led here.
    if (slot.page) {
        slot.page->hide();
        slot.page->deleteLater();
    }
    slot = Slot{};
}

void DesktopPageArea::show(Slot &slot, int index)
{
    // The pointer is tested along with the index, since a page destroyed elsewhere leaves the
    // index behind.
    if (slot.page && slot.index == index)
        return;
    dispose(slot);
    slot.index = index;
    slot.page = m_factory(index);
    slot.page->setParent(this);
    slot.page->show();
}

void DesktopPageArea::sync(const DesktopTabModel &model, bool isLight)
{
    m_divider->setLight(isLight);
    const bool split = model.showsSplit();
    // The two modes use different slots, so a change of mode empties all three, even if the same
    // page is shown next.
    if (split != m_split) {
        dispose(m_single);
        dispose(m_left);
        dispose(m_right);
        m_split = split;
    }
    if (split) {
        show(m_left, model.pageOf(model._desktopSplitLeft));
        show(m_right, model.pageOf(model._desktopSplitRight));
        m_ratio = model._desktopSplitRatio;
    } else {
        show(m_single, DesktopTabModel::clampPage(model._selectedIndex));
    }
    m_divider->setVisible(split);
    layoutPages();
}

void DesktopPageArea::resizeEvent(QResizeEvent *)
{
    layoutPages();
}

void DesktopPageArea::layoutPages()
{
    if (!m_split) {
        if (m_single.page)
            m_single.page->setGeometry(rect());
        return;
    }
    // The right pane takes what rounding leaves: with inner 801 and ratio 0.5, left is 401 and
    // right 400.
    const int inner = width() - SplitDivider::thickness;
    const int left = int(std::round(m_ratio * inner));
    if (m_left.page)
        m_left.page->setGeometry(0, 0, left, height());
    m_divider->setGeometry(left, 0, SplitDivider::thickness, height());
    // Pages created after the divider stack above it, and a page's minimum size can carry it past
    // its pane.
    m_divider->raise();
    if (m_right.page)
        m_right.page->setGeometry(left + SplitDivider::thickness, 0, inner - left, height());
}
