/*
 * Calls the subclass's refresh() when the page's state signals a change or Qt reports a new
 * language or palette, and stays quiet once the page is gone.
 */
#include "modules/rovento/pages/driver_account_section_view.h"

#include "modules/rovento/pages/rovento_account_page.h"

#include <QEvent>

DriverAccountSectionView::DriverAccountSectionView(RoventoAccountPage &page, QWidget *parent)
    : QWidget(parent), m_page(&page)
{
    // Only connects: refresh() is pure virtual and cannot run from this constructor, so a subclass
    // makes its own first draw once its views exist.
    connect(page.state(), &RoventoAccountPageState::changed, this, [this] {
        if (m_page)
            refresh();
    });
}

RoventoAccountPageState *DriverAccountSectionView::state() const
{
    return m_page ? m_page->state() : nullptr;
}

void DriverAccountSectionView::changeEvent(QEvent *event)
{
    if ((event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange) && m_page)
        refresh();
    QWidget::changeEvent(event);
}
