// The driver's account page, the fifth page of the driver window: a spinner while the data first
// loads, and then a scrolling column (at most 800 wide) of the sections of
// `driverAccountSectionLayout()` that enter one after another, with pull-to-refresh (and F5)
// above them. Should no data be there at all, one line says so.
//
// The sections come in over the event-loop turns after the page's first frame, one a turn,
// while the entrance's delay still hides them all; should the delay end first (or the data come
// later), the rest is built at once. So the first frame builds and lays out no section, and the
// user sees every section where and when the entrance shows it.
//
// The driver window keeps its pages; every return to this one loads everything again, as a
// page made anew would.
//
// Its own sections are the profile summary, the reviews with their sheets, the personal data,
// the address, the account entries and the sign-out card; the others come from the
// registrations of driver_account_sections.h.
#pragma once

#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "shared/appearance/app_view.h"

#include <QHash>

class PageEntrance;
class PenviraSliverRefreshControl;
class QScrollArea;
class QStackedLayout;
class VelkaroText;

class RoventoAccountPage final : public AppView {
    Q_OBJECT

public:
    explicit RoventoAccountPage(QWidget *parent = nullptr);
    // A page on `state`, which it takes over (tests hand in states of their own).
    explicit RoventoAccountPage(RoventoAccountPageState *state, QWidget *parent = nullptr);
    ~RoventoAccountPage() override;

    RoventoAccountPageState *state() const { return m_state; }
    // The light or dark look the page draws in now.
    bool isLight() const;

    // Opens the sheet a part registered under `name`; false when none is.
    bool openSheet(const QString &name);
    // The page's section in `section`'s slot, once it is built; nullptr otherwise.
    QWidget *section(DriverAccountSection section) const;
    // Whether every section of the layout is built.
    bool hasAllSections() const;
    // The entrance's value: 0 before it starts, 1 once it has run.
    double entranceValue() const;

protected:
    void retranslate() override;
    void appearanceChanged() override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refresh();
    void buildSections();
    // Builds the next section of the layout that has a registration; false when none is left.
    bool buildNextSection();
    void buildRemainingSections();
    // The next section on the next event-loop turn, and so on until all are built.
    void queueNextSection();
    void showNotice(NotificationType type, const QString &message);

    RoventoAccountPageState *m_state;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    VelkaroText *m_noData;
    QScrollArea *m_scroll;
    QWidget *m_column;
    PenviraSliverRefreshControl *m_refreshControl;
    QHash<DriverAccountSection, QWidget *> m_sections;
    qsizetype m_nextPlacement = -1;   // -1: no section built yet
    PageEntrance *m_entrance;
    bool m_leftOnce = false;
    bool m_refreshing = false;
};
