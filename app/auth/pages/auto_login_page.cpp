/*
 * Shows a spinner while its AutoLoginPageState decides what comes next, and turns that object's
 * signals into screens. sheetRequested puts the re-authentication sheet up, sheetDone takes it
 * down, and the other two lead away from the page. The state object defers its first check to the
 * event loop, so the connections made in the constructor are in place before a signal arrives.
 */
#include "auth/pages/auto_login_page.h"

#include "auth/pages/auto_login_sheet.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_theme.h"

#include <QVBoxLayout>

AutoLoginPage::AutoLoginPage(QWidget *parent) : AppView(parent), m_state(new AutoLoginPageState(this))
{
    setObjectName(QStringLiteral("AutoLoginPage"));
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    auto *spinner = new PenviraLoadingIndicator(36, this);
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    layout->addStretch();

    connect(m_state, &AutoLoginPageState::sheetRequested, this, &AutoLoginPage::showSheet);
    connect(m_state, &AutoLoginPageState::sheetDone, this, [this] {
        // The member is cleared before the close, so code that runs during it, or a second
        // sheetDone, finds no sheet. One that is already destroyed reads as null.
        if (QWidget *shown = m_sheet) {
            m_sheet = nullptr;
            VelkaroBottomSheet::close(shown);
        }
    });
    connect(m_state, &AutoLoginPageState::routeRequested, this, [this](const QString &route) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pushReplacementNamed(route);
    });
    connect(m_state, &AutoLoginPageState::loginRequested, this, [this] {
        if (Navigator *navigator = Navigator::rootOf(this))
            navigator->pushNamedAndRemoveAll(QStringLiteral("/login"));
    });
    // Gives the page its first background without waiting for an appearance change.
    appearanceChanged();
}

void AutoLoginPage::appearanceChanged()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, VelkaroTheme::isLight(this) ? Qt::white : Qt::black);
    setPalette(colours);
}

void AutoLoginPage::showSheet(AutoLoginModalState *modal)
{
    // Read once and used for both the content and the sheet's background, so the two match.
    const bool light = AppSettings::instance().isLightMode(this);
    auto *content = new AutoLoginSheet(modal, light);
    m_sheet = content;
    SheetOptions options;
    options.maxHeight = 820;
    options.backgroundColor = AutoLoginSheet::backgroundFor(light);
    // Only its own buttons end it: no Esc, no click outside, no close button.
    options.isDismissible = false;
    options.useRootNavigator = true;
    VelkaroBottomSheet::show(this, content, options);
}
