// The driver's Orders page (page 2 of the driver shell): the header with the open count,
// Resume, join, multi-select and pricing buttons and the tabs Open, Delivered, All and
// Requests; the four tab pages, swiped or chosen; and the floating "Start with" button of a
// multi-order selection. All data lives in `RoventoOrdersPageState`; the page shows it and
// hands the driver's taps to it. The shell keeps the page while it shows another one.
#pragma once

#include "modules/rovento/orders/orders_page_state.h"
#include "shared/appearance/app_view.h"

#include <QList>

class DriverOrdersTabPage;
class QLabel;
class SwipePageView;
class TransformEffect;
class VelkaroButton;
class VelkaroSliderExpanded;
class VelkaroText;

class RoventoOrdersPage final : public AppView {
    Q_OBJECT

public:
    explicit RoventoOrdersPage(QWidget *parent = nullptr);

    RoventoOrdersPageState *state() const { return m_state; }
    DriverOrdersTabPage *tabPage(int index) const { return m_tabs.value(index); }
    SwipePageView *pages() const { return m_pages; }
    QWidget *header() const { return m_header; }
    bool isLight() const;

    // The tab strip's choice (also what a test calls): the filter, then the page slides there.
    void chooseTab(int index);

protected:
    void retranslate() override;
    void appearanceChanged() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void placeStartButton();
    void mainPressed(const DriverOrderRef &order);

    RoventoOrdersPageState *m_state;
    QWidget *m_header;
    TransformEffect *m_headerEffect;
    VelkaroText *m_title;
    VelkaroText *m_subtitle;
    QWidget *m_openChip;
    VelkaroText *m_openText;
    VelkaroButton *m_resume;
    VelkaroButton *m_join;
    VelkaroButton *m_multiSelect;
    VelkaroButton *m_pricing;
    VelkaroSliderExpanded *m_tabStrip = nullptr;
    QWidget *m_tabStripBox;
    QWidget *m_body;
    SwipePageView *m_pages;
    QList<DriverOrdersTabPage *> m_tabs;
    VelkaroButton *m_startWith;
};

// Gives `page`'s state the hooks that show the navigation screen and the trip sheets; the
// navigation work defines it.
void installDriverOrdersNavigationHooks(RoventoOrdersPage &page);
