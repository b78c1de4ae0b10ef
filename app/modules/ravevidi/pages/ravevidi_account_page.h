// The merchant's account page, the fifth page of the merchant window: a spinner while the
// profile first loads, an error with "Retry" when it could not be loaded, and otherwise a
// scrolling column (at most 1080 wide) of the sections of `accountSectionLayout()` that enter
// one after another, with pull-to-refresh (and F5) above them.
//
// Its own sections are the header, the profile summary with the logo sheet, the business
// information with the personal editor, and the verification card with its centre. The other
// sections and their sheets come from the registrations of account_page_sections.h.
#pragma once

#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "shared/appearance/app_view.h"

#include <QHash>
#include <QPointer>

class PenviraSliverRefreshControl;
class QScrollArea;
class QStackedLayout;
class QVariantAnimation;
class PageEntrance;
class VelkaroButton;
class VelkaroText;

class RavevidiAccountPage final : public AppView {
    Q_OBJECT

public:
    explicit RavevidiAccountPage(QWidget *parent = nullptr);
    // A page on `state`, which it takes over (tests hand in states with loaders of their own).
    explicit RavevidiAccountPage(RavevidiAccountPageState *state, QWidget *parent = nullptr);
    ~RavevidiAccountPage() override;

    RavevidiAccountPageState *state() const { return m_state; }
    // The light or dark look the page draws in now.
    bool isLight() const;

    // Opens the sheet another part registered under `name`; false when none is.
    bool openSheet(const QString &name);
    // The page's section in `section`'s slot, once the profile has loaded; nullptr otherwise.
    QWidget *section(AccountSection section) const;
    // The entrance's value: 0 before it starts, 1 once it has run.
    double entranceValue() const;

    // The page's own sheets.
    void showProfilePictureSheet();
    void showPersonalEditor();
    QCoro::Task<void> showVerificationCenter();
    void showSessionExpiredSheet();

protected:
    void retranslate() override;
    void appearanceChanged() override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void buildSections();
    void showNotice(NotificationType type, const QString &message);

    RavevidiAccountPageState *m_state;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QWidget *m_error;
    VelkaroText *m_errorTitle;
    VelkaroText *m_errorDetail;
    VelkaroButton *m_retry;
    QScrollArea *m_scroll;
    QWidget *m_column;
    PenviraSliverRefreshControl *m_refreshControl;
    QHash<AccountSection, QWidget *> m_sections;
    PageEntrance *m_entrance;
    QPointer<QWidget> m_sessionSheet;
    QPointer<QWidget> m_verificationSheet;
    bool m_openingVerification = false;
    QPointer<QWidget> m_editorSheet;
};
