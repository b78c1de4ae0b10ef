/*
 * Turns the page state's changed signal and Qt's language-change event into calls of the
 * subclass's refresh(), checking the guarded page pointer first.
 */
#include "modules/ravevidi/account/account_section_view.h"

#include "modules/ravevidi/pages/ravevidi_account_page.h"

#include <QEvent>

// refresh() is not called here, because the subclass part does not exist yet; the subclass calls
// it after building its views.
AccountSectionView::AccountSectionView(RavevidiAccountPage &page, QWidget *parent)
    : QWidget(parent), m_page(&page)
{
    connect(page.state(), &RavevidiAccountPageState::changed, this, [this] {
        if (m_page)
            refresh();
    });
}

RavevidiAccountPageState *AccountSectionView::state() const
{
    return m_page ? m_page->state() : nullptr;
}

void AccountSectionView::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange && m_page)
        refresh();
    QWidget::changeEvent(event);
}
