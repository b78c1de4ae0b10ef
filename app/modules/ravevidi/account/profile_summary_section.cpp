// The profile summary near the top of the account page: the business logo (a tap opens the logo
// sheet), the business name, the merchant's name, the handle and the "Active" badge.
#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/account_section_view.h"
#include "shared/widgets/profile_image_view.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// This QColor constructor ignores the alpha byte, so the colour is opaque; the pill's pale ground
// comes from withAlpha with 0.1.
const QColor activeGreen(0xFF34C759u);

// The logo's circle; its picture changes only when the stored reference does.
class LogoCircle final : public AccountRows::FilledBox {
public:
    explicit LogoCircle(QWidget *parent)
        : FilledBox(AccountRows::logoGround, -1, parent)
    {
        setFixedSize(88, 88);
    }

    // The trimmed reference decides: " a.png " after "a.png" changes nothing. The test of m_image
    // makes the first call build a view even for an empty reference, which equals the still empty
    // m_reference and would otherwise leave the circle without its fallback icon.
    void setReference(const QString &reference)
    {
        const QString logo = reference.trimmed();
        if (m_image && logo == m_reference)
            return;
        m_reference = logo;
        // Deleting a null pointer does nothing, so the first call needs no branch. The old view
        // goes before the new one is made, so two pictures never lie on top of each other.
        delete m_image;
        ProfileImageView::Look look;
        look.fallbackIconSize = 36;
        m_image = new ProfileImageView(logo, look, this);
        m_image->setObjectName(u"profileSummaryLogo"_s);
        // Qt keeps a child hidden when it is added to a parent that is already on screen, so a
        // picture replaced later needs this call.
        m_image->show();
    }

private:
    QString m_reference;
    QPointer<ProfileImageView> m_image;
};

// The constructor builds the widgets once and refresh() only fills them, so a new profile changes
// texts and visibility but not the layout.
class ProfileSummarySection final : public AccountSectionView {
public:
    explicit ProfileSummarySection(RavevidiAccountPage &page)
        : AccountSectionView(page)
    {
        setObjectName(u"profileSummary"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 8);
        column->setSpacing(6);

        // The box has no layout: the circle stays at its origin and the badge is placed by hand.
        // The badge is created after the circle and so is drawn above it.
        auto *logoBox = new QWidget(this);
        logoBox->setFixedSize(88, 88);
        m_circle = new LogoCircle(logoBox);
        // The camera badge on the circle's lower right edge.
        auto *badge = new AccountRows::FilledBox([](const QWidget *context) { return VelkaroTheme::inkAt(context, 1); },
                                                 -1, logoBox);
        badge->setIcon(AccountIcons::cameraAlt, 12, VelkaroTheme::surfaceColor);
        badge->setFixedSize(26, 26);
        // The offset is 62 on both axes, and 62 + 26 = 88 puts the badge's lower right corner
        // exactly on the box's corner.
        badge->move(88 - 26, 88 - 26);
        // Without this the badge would receive the clicks on its own area instead of the widgets
        // beneath it.
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *logoTap = new VelkaroTap(logoBox, this);
        logoTap->setObjectName(u"profileSummaryLogoTap"_s);
        // `this->` is needed because the constructor's parameter `page` hides the accessor. The
        // page is asked for at each tap and may be null by then.
        logoTap->setOnTap([this] {
            if (this->page())
                this->page()->showProfilePictureSheet();
        });
        column->addWidget(logoTap, 0, Qt::AlignHCenter);
        column->addSpacing(8);

        m_businessName = new VelkaroText(QString(), [](const QWidget *context) {
            return VelkaroTextStyle{22, 700, -0.3, VelkaroTheme::inkAt(context, 1)};
        }, this);
        m_businessName->setObjectName(u"profileSummaryBusinessName"_s);
        m_fullName = AccountRows::text(QString(), 15, 400, 0.5, this);
        m_fullName->setObjectName(u"profileSummaryFullName"_s);
        m_handle = AccountRows::text(QString(), 13, 400, 0.4, this);
        m_handle->setObjectName(u"profileSummaryHandle"_s);
        for (VelkaroText *text : {m_businessName, m_fullName, m_handle}) {
            text->setAlignment(Qt::AlignCenter);
            column->addWidget(text, 0, Qt::AlignHCenter);
        }
        column->addSpacing(6);

        // The "Active" pill: a green dot and the word on pale green.
        auto *active = new AccountRows::FilledBox([](const QWidget *) { return VelkaroTheme::withAlpha(activeGreen, 0.1); },
                                                  -1, this);
        active->setObjectName(u"activeBadge"_s);
        auto *activeRow = new QHBoxLayout(active);
        activeRow->setContentsMargins(12, 6, 12, 6);
        activeRow->setSpacing(6);
        auto *dot = new AccountRows::FilledBox([](const QWidget *) { return activeGreen; }, -1, active);
        dot->setFixedSize(6, 6);
        m_active = new VelkaroText(QString(), [](const QWidget *) { return VelkaroTextStyle{13, 600, 0, activeGreen}; },
                                   active);
        activeRow->addWidget(dot, 0, Qt::AlignVCenter);
        activeRow->addWidget(m_active);
        column->addWidget(active, 0, Qt::AlignHCenter);
        // This comes last because refresh() uses the circle and the labels without null checks,
        // and their pointers are unset until the lines above have run.
        refresh();
    }

private:
    // Without a state or a profile everything stays as it was: empty texts at first, the last
    // shown profile later.
    void refresh() override
    {
        if (!state() || !state()->_userData)
            return;
        const RavevidiAccountDataRecord &profile = *state()->_userData;
        m_circle->setReference(profile.textOr(u"profilePic"));
        const QString business = profile.textOr(u"ravevidiName").trimmed();
        m_businessName->setText(business);
        m_businessName->setVisible(!business.isEmpty());
        // Trimming removes the joining space when one name is missing: "Ada" and "" give "Ada".
        // Two empty names give an empty text, which hides the label.
        const QString fullName = (profile.textOr(u"firstname") + u' ' + profile.textOr(u"lastname")).trimmed();
        m_fullName->setText(fullName);
        m_fullName->setVisible(!fullName.isEmpty());
        const std::optional<QString> username = profile.text(u"username");
        const std::optional<QString> email = profile.text(u"email");
        // The username wins and gets an "@"; the email is shown bare, and only when there is no
        // username. With neither, the label is hidden.
        m_handle->setText(username ? u'@' + *username : email.value_or(QString()));
        m_handle->setVisible(username || email);
        // The word does not depend on the profile, but it is looked up at each refresh that has
        // one.
        m_active->setText(localizedText(u"active", u"Active"_s));
    }

    // These are plain pointers because the widgets are Qt children below this section, which
    // deletes them with itself.
    LogoCircle *m_circle;
    VelkaroText *m_businessName;
    VelkaroText *m_fullName;
    VelkaroText *m_handle;
    VelkaroText *m_active;
};

// As an object at namespace scope it registers the section during static initialisation; the
// factory runs later and builds a new section at each call.
const AccountSectionRegistration summary(AccountSection::profileSummary, [](RavevidiAccountPage &page) -> QWidget * {
    return new ProfileSummarySection(page);
});

} // namespace
