// The driver's own data on the account page: the profile summary at the top (the avatar, whose
// tap opens the photo sheet, the name, the e-mail, the "Active" pill and "Edit Profile"), the
// personal data and the address.
#include "modules/ravevidi/account/account_rows.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/pages/driver_account_icons.h"
#include "modules/rovento/pages/driver_account_section_view.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/profile_image_view.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

using AccentColors::systemGreen;

// The avatar's circle; its picture changes only when the reference does.
class DriverAvatar final : public AccountRows::FilledBox {
public:
    // The fill is passed as a function of the widget, not as a finished colour, so the ink is
    // worked out from whatever widget the function is given.
    explicit DriverAvatar(QWidget *parent)
        : FilledBox([](const QWidget *context) { return VelkaroTheme::inkAt(context, 1); }, -1, parent)
    {
        setFixedSize(88, 88);
    }

    // Trims the reference first and compares the trimmed text, so "a.png" followed by " a.png "
    // keeps the image widget that is already there. refresh() calls this on every redraw, and
    // without the early return each redraw would rebuild the picture. The first call goes through
    // even for an empty reference, because m_image is still null then.
    void setReference(const QString &reference)
    {
        const QString picture = reference.trimmed();
        if (m_image && picture == m_reference)
            return;
        m_reference = picture;
        // The old image goes before the new one is made, so two pictures never lie on top of each
        // other in the circle. On the first call the pointer is null and the delete does nothing.
        delete m_image;
        ProfileImageView::Look look;
        look.fallbackIconSize = 36;
        m_image = new ProfileImageView(picture, look, this);
        m_image->setObjectName(u"driverAvatarImage"_s);
        // Qt keeps a child hidden when it is added to a parent that is already visible, so a
        // picture replaced after the page is up needs an explicit show().
        m_image->show();
    }

    QString reference() const { return m_reference; }

private:
    // Holds the trimmed form, which is what the next setReference() compares against.
    QString m_reference;
    QPointer<ProfileImageView> m_image;
};

class DriverProfileSummary final : public DriverAccountSectionView {
public:
    // Builds the widgets once with empty texts; refresh() fills them in and can run any number of
    // times without creating the layout again.
    explicit DriverProfileSummary(RoventoAccountPage &page)
        : DriverAccountSectionView(page)
    {
        setObjectName(u"driverProfileSummary"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 24);
        column->setSpacing(0);

        // This box has no layout: the avatar sits at its origin and the badge is placed by
        // coordinates. The badge is created after the avatar and so stacks above it. A later
        // picture becomes a child of the avatar, so it cannot cover the badge.
        auto *avatarBox = new QWidget(this);
        avatarBox->setFixedSize(88, 88);
        m_avatar = new DriverAvatar(avatarBox);
        auto *badge = new AccountRows::FilledBox([](const QWidget *context) { return VelkaroTheme::inkAt(context, 1); },
                                                 -1, avatarBox);
        badge->setIcon(DriverAccountIcons::cameraAlt, 12, VelkaroTheme::surfaceColor);
        badge->setFixedSize(26, 26);
        // 88 - 26 = 62, so the badge spans 62 to 88 on both axes and ends flush with the avatar's
        // bottom-right corner. Change these numbers together with the two fixed sizes.
        badge->move(88 - 26, 88 - 26);
        // The badge lies over part of the tap area; with this attribute a press on it goes to the
        // widgets beneath instead of stopping here.
        badge->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *avatarTap = new VelkaroTap(avatarBox, this);
        avatarTap->setObjectName(u"driverAvatarTap"_s);
        avatarTap->setPressScale(0.97);
        // The page is looked up when the tap happens, not captured when the widget is built, and a
        // null page leaves the tap with only its haptic.
        avatarTap->setOnTap([this] {
            Platform::haptics().lightImpact();
            if (this->page())
                this->page()->openSheet(DriverAccountSheets::profilePhoto);
        });
        column->addWidget(avatarTap, 0, Qt::AlignHCenter);
        column->addSpacing(16);

        m_name = new VelkaroText(QString(), VelkaroText::inkStyle(22, 700), this);
        m_name->setObjectName(u"driverSummaryName"_s);
        m_email = AccountRows::text(QString(), 14, 400, 0.5, this);
        m_email->setObjectName(u"driverSummaryEmail"_s);
        // A long name or e-mail wraps onto further centred lines instead of widening the column.
        for (VelkaroText *text : {m_name, m_email}) {
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
        }
        column->addWidget(m_name);
        column->addSpacing(4);
        column->addWidget(m_email);
        column->addSpacing(16);

        auto *actions = new QHBoxLayout;
        actions->setSpacing(10);
        // This stretch and the one after the button share the spare width equally, which keeps the
        // pill and the button centred as a pair.
        actions->addStretch();
        auto *active = new AccountRows::FilledBox([](const QWidget *) { return VelkaroTheme::withAlpha(systemGreen, 0.1); },
                                                  -1, this);
        active->setObjectName(u"driverActivePill"_s);
        auto *activeRow = new QHBoxLayout(active);
        activeRow->setContentsMargins(12, 6, 12, 6);
        activeRow->setSpacing(6);
        auto *dot = new AccountRows::FilledBox([](const QWidget *) { return systemGreen; }, -1, active);
        dot->setFixedSize(6, 6);
        m_active = new VelkaroText(QString(), [](const QWidget *) { return VelkaroTextStyle{13, 600, 0, systemGreen}; }, active);
        activeRow->addWidget(dot, 0, Qt::AlignVCenter);
        activeRow->addWidget(m_active);
        actions->addWidget(active, 0, Qt::AlignVCenter);
        m_edit = new VelkaroButton(QString(), [this] {
            Platform::haptics().lightImpact();
            if (this->page())
                this->page()->openSheet(DriverAccountSheets::profileEditor);
        }, this);
        m_edit->setObjectName(u"driverSummaryEdit"_s);
        m_edit->setSecondary(true);
        m_edit->setButtonHeight(36);
        actions->addWidget(m_edit, 0, Qt::AlignVCenter);
        actions->addStretch();
        column->addLayout(actions);
        // Must stay the last step: refresh() writes through m_avatar, m_name, m_email, m_active
        // and m_edit, which have no value until the lines above assign them.
        refresh();
    }

private:
    void refresh() override
    {
        // Without a state or user data the summary keeps what it showed before, which is blank
        // texts if no data has arrived since construction.
        if (!state() || !state()->_userData)
            return;
        const DriverAccountDataRecord &data = *state()->_userData;
        m_avatar->setReference(data.avatarReference());
        m_name->setText(data.displayName());
        m_email->setText(data.textOr(u"email"));
        // The fixed labels are looked up here too, so a refresh after a language change replaces
        // them along with the data.
        m_active->setText(localizedText(u"active", u"Active"_s));
        m_edit->setLabel(localizedText(u"editProfile", u"Edit Profile"_s));
    }

    // These are plain pointers without initialisers, set in the constructor; the widgets belong to
    // the Qt parent tree and are not deleted here.
    DriverAvatar *m_avatar;
    VelkaroText *m_name;
    VelkaroText *m_email;
    VelkaroText *m_active;
    VelkaroButton *m_edit;
};

// One labelled value that cannot be tapped.
struct DriverInfoRow {
    QString objectName;
    VelkaroIcon icon;
    // A view that does not own its characters, so it has to point at text that outlives the
    // section, such as the literals used below.
    QStringView labelKey;
    QString english;
};

// A titled card of rows; `values` gives each row's value at every redraw.
class DriverInfoSection : public DriverAccountSectionView {
public:
    // Creates one tile per row but does not call refresh(): valueOf() is still pure virtual while
    // this constructor runs. Each derived class therefore calls refresh() at the end of its own
    // constructor.
    DriverInfoSection(RoventoAccountPage &page, QString objectName, QStringView titleKey, QString titleEnglish,
                      QList<DriverInfoRow> rows)
        : DriverAccountSectionView(page), m_titleKey(titleKey), m_titleEnglish(std::move(titleEnglish)), m_rows(std::move(rows))
    {
        setObjectName(objectName);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 24);
        column->setSpacing(0);
        m_header = new VelkaroSectionHeader(QString(), QMarginsF(0, 0, 0, 12), this);
        column->addWidget(m_header);
        auto *rowsBox = new QWidget;
        auto *rowsColumn = new QVBoxLayout(rowsBox);
        rowsColumn->setContentsMargins(0, 0, 0, 0);
        rowsColumn->setSpacing(0);
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            // A divider goes before every row but the first, so three rows get two dividers and
            // none touches the card's edge.
            if (i > 0)
                rowsColumn->addWidget(new VelkaroDivider(rowsBox, QMarginsF(56, 0, 0, 0)));
            auto *tile = new VelkaroListTile(QString(), rowsBox);
            tile->setObjectName(m_rows[i].objectName);
            tile->setIcon(m_rows[i].icon, 18);
            rowsColumn->addWidget(tile);
            // m_tiles and m_rows share the same index; refresh() relies on this to pair labels and
            // values with tiles.
            m_tiles.append(tile);
        }
        column->addWidget(new VelkaroCard(rowsBox, this));
    }

protected:
    // `row` is the position in the list given to the constructor, so an implementation must follow
    // that order.
    virtual QString valueOf(qsizetype row, const DriverAccountDataRecord &data) const = 0;

    void refresh() override
    {
        if (!state() || !state()->_userData)
            return;
        m_header->setTitle(localizedText(m_titleKey, m_titleEnglish));
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            m_tiles[i]->setTitle(localizedText(m_rows[i].labelKey, m_rows[i].english));
            m_tiles[i]->setSubtitle(valueOf(i, *state()->_userData));
        }
    }

    static QString notAvailable() { return localizedText(u"naValue", u"N/A"_s); }

private:
    QStringView m_titleKey;
    QString m_titleEnglish;
    QList<DriverInfoRow> m_rows;
    VelkaroSectionHeader *m_header;
    QList<VelkaroListTile *> m_tiles;
};

class DriverPersonalSection final : public DriverInfoSection {
public:
    // The order of these rows is the contract with valueOf(): 0 is the username, 1 the e-mail, 2
    // the phone. Moving a row here means moving its case there.
    explicit DriverPersonalSection(RoventoAccountPage &page)
        : DriverInfoSection(page, u"driverPersonalSection"_s, u"personal", u"Personal"_s,
                            {{u"driverUsernameRow"_s, DriverAccountIcons::personAdd, u"username", u"Username"_s},
                             {u"driverEmailRow"_s, VelkaroIcons::email, u"email", u"Email"_s},
                             {u"driverPhoneRow"_s, DriverAccountIcons::phone, u"phone", u"Phone"_s}})
    {
        refresh();
    }

private:
    QString valueOf(qsizetype row, const DriverAccountDataRecord &data) const override
    {
        switch (row) {
        case 0: {
            // The "@" is added only to a username that exists, so "sam" shows as "@sam" while a
            // missing one shows the plain not-available text.
            const std::optional<QString> username = data.text(u"username");
            return username ? u'@' + *username : notAvailable();
        }
        case 1:
            return data.text(u"email").value_or(notAvailable());
        default:
            return data.text(u"phone").value_or(notAvailable());
        }
    }
};

class DriverAddressSection final : public DriverInfoSection {
public:
    explicit DriverAddressSection(RoventoAccountPage &page)
        : DriverInfoSection(page, u"driverAddressSection"_s, u"address", u"Address"_s,
                            {{u"driverStreetRow"_s, VelkaroIcons::home, u"street", u"Street"_s},
                             {u"driverCityRow"_s, DriverAccountIcons::apartment, u"city", u"City"_s},
                             {u"driverZipRow"_s, DriverAccountIcons::markunreadMailbox, u"zipCode", u"ZIP Code"_s},
                             {u"driverCountryRow"_s, DriverAccountIcons::publicGlobe, u"country", u"Country"_s}})
    {
        // By now the object is a DriverAddressSection, so the virtual call to valueOf() reaches
        // the override below.
        refresh();
    }

private:
    QString valueOf(qsizetype row, const DriverAccountDataRecord &data) const override
    {
        // Listed in the same order as the rows above, so row 2 reads "zipCode". The clamp leaves 0
        // to 3 unchanged and keeps any other index inside the array.
        static constexpr QStringView keys[] = {u"street", u"city", u"zipCode", u"country"};
        return data.addressText(keys[std::clamp<qsizetype>(row, 0, 3)]).value_or(notAvailable());
    }
};

QWidget *_buildProfileSummary(RoventoAccountPage &page)
{
    return new DriverProfileSummary(page);
}

QWidget *_buildPersonalInfoSection(RoventoAccountPage &page)
{
    return new DriverPersonalSection(page);
}

QWidget *_buildAddressInfoSection(RoventoAccountPage &page)
{
    return new DriverAddressSection(page);
}

// These objects exist for their constructors, which run during static initialisation and pair each
// section with the function that builds it; nothing else here refers to them.
const DriverAccountSectionRegistration driverSummary(DriverAccountSection::profileSummary, _buildProfileSummary);
const DriverAccountSectionRegistration driverPersonal(DriverAccountSection::personalInfo, _buildPersonalInfoSection);
const DriverAccountSectionRegistration driverAddress(DriverAccountSection::address, _buildAddressInfoSection);

} // namespace
