// The reviews section (the average with its stars and the entry to the reviews sheet), the
// account section's three entries, and the sign-out card with its confirmation.
#include "modules/ravevidi/account/account_rows.h"
#include "modules/rovento/account/account_rules.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/pages/driver_account_icons.h"
#include "modules/rovento/pages/driver_account_section_view.h"
#include "modules/rovento/pages/driver_review_views.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using AccentColors::amber500;

// The widgets are built once with empty texts, and refresh() fills in all that depends on the
// language or the loaded reviews. Calling it again therefore updates the section without
// rebuilding it.
class DriverReviewsSection final : public DriverAccountSectionView {
public:
    explicit DriverReviewsSection(RoventoAccountPage &page)
        : DriverAccountSectionView(page)
    {
        setObjectName(u"driverReviewsSection"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 32);
        column->setSpacing(0);
        m_header = new VelkaroSectionHeader(QString(), QMarginsF(0, 0, 0, 12), this);
        column->addWidget(m_header);

        // Made without a parent, as it becomes the content of the card created further down.
        auto *summaryBox = new QWidget;
        auto *summaryRow = new QHBoxLayout(summaryBox);
        summaryRow->setContentsMargins(16, 16, 16, 16);
        summaryRow->setSpacing(16);
        auto *square = new AccountRows::FilledBox([](const QWidget *) { return VelkaroTheme::withAlpha(amber500, 0.12); },
                                                  16, summaryBox);
        auto *squareColumn = new QVBoxLayout(square);
        squareColumn->setContentsMargins(16, 12, 16, 12);
        squareColumn->setSpacing(4);
        m_average = AccountRows::text(QString(), 48, 700, 1, square);
        m_average->setObjectName(u"driverAverageRating"_s);
        m_average->setAlignment(Qt::AlignCenter);
        // Starts with no filled star; refresh() sets the number from the average.
        m_stars = new DriverStarRow(0, 20, square);
        m_stars->setObjectName(u"driverAverageStars"_s);
        squareColumn->addWidget(m_average);
        squareColumn->addWidget(m_stars, 0, Qt::AlignHCenter);
        summaryRow->addWidget(square);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        m_averageLabel = AccountRows::text(QString(), 18, 700, 1, summaryBox);
        m_basedOn = AccountRows::text(QString(), 14, 400, 0.6, summaryBox);
        m_basedOn->setObjectName(u"driverBasedOnReviews"_s);
        m_basedOn->setWordWrap(true);
        // This stretch and the one after the two texts centre them vertically beside the rating
        // square.
        texts->addStretch();
        texts->addWidget(m_averageLabel);
        texts->addWidget(m_basedOn);
        texts->addStretch();
        summaryRow->addLayout(texts, 1);
        m_summary = new VelkaroCard(summaryBox, this);
        m_summary->setObjectName(u"driverReviewsSummary"_s);
        column->addWidget(m_summary);
        // A widget rather than layout spacing, because refresh() has to hide the gap together with
        // the summary.
        m_summaryGap = new QWidget(this);
        m_summaryGap->setFixedHeight(16);
        column->addWidget(m_summaryGap);

        // `_buildAccountOption`: a star, the title and the count; the tap opens the sheet.
        m_option = VelkaroListTile::navigation(VelkaroIcons::star, QString(), [this] {
            Platform::haptics().lightImpact();
            // `this->` is needed here: the constructor's parameter `page` hides the method of that
            // name. The method is asked at the time of the tap, and a null answer opens nothing.
            if (this->page())
                DriverReviewViews::_showReviewsModal(*this->page());
        });
        m_option->setObjectName(u"driverReviewsOption"_s);
        m_option->setIcon(VelkaroIcons::star, 22);
        column->addWidget(new VelkaroCard(m_option, this));
        // Must stay the last step, since it writes to every widget created above. The class is
        // final, so the virtual call reaches this class's own refresh() even during construction.
        refresh();
    }

private:
    void refresh() override
    {
        // Without a state there is nothing to read, and the widgets keep what they showed.
        if (!state())
            return;
        const RoventoAccountPageState &page = *state();
        m_header->setTitle(localizedText(u"reviews", u"Reviews"_s));
        // An average over no reviews would say nothing, so the summary and its gap appear only
        // once loading has ended with at least one review. The option row below stays visible in
        // either case.
        const bool showsSummary = !page._isLoadingReviews && !page._reviews.isEmpty();
        m_summary->setVisible(showsSummary);
        m_summaryGap->setVisible(showsSummary);
        // Rounded to one decimal for the text only, 4.666 as "4.7"; the star rule on the next line
        // gets the unrounded average.
        m_average->setText(QString::number(page._averageRating, 'f', 1));
        m_stars->setFilled(AccountRules::filledStarsOfAverage(page._averageRating));
        m_averageLabel->setText(localizedText(u"averageRating", u"Average Rating"_s));
        // The count is appended outside the translated text, as in "Based on reviews (12)", so
        // translations need no placeholder.
        m_basedOn->setText(localizedText(u"basedOnReviews", u"Based on reviews"_s) + u" ("_s
                           + QString::number(page._reviews.size()) + u')');
        m_option->setTitle(localizedText(u"customerReviews", u"Customer Reviews"_s));
        // While loading, the row says so instead of giving a count of reviews that have not
        // arrived yet.
        m_option->setSubtitle(page._isLoadingReviews ? localizedText(u"loading", u"Loading..."_s)
                                                     : AccountRules::reviewCountText(page._reviews.size()));
    }

    // These pointers have no initial value; the constructor sets each of them before its call to
    // refresh().
    VelkaroSectionHeader *m_header;
    VelkaroCard *m_summary;
    QWidget *m_summaryGap;
    VelkaroText *m_average;
    DriverStarRow *m_stars;
    VelkaroText *m_averageLabel;
    VelkaroText *m_basedOn;
    VelkaroListTile *m_option;
};

// One row of the account section as data. Each text is kept as a translation key with its English
// fallback, not as a translated string, so the rows can be translated again at every refresh().
struct DriverAccountEntry {
    QString objectName;
    VelkaroIcon icon;
    // A view owns no characters. The keys in the list are literals, which last as long as the
    // program; a key built at run time would leave this view dangling.
    QStringView titleKey;
    QString title;
    QStringView subtitleKey;
    QString subtitle;
    // A reference, not a copy: it must name a string that outlives the list, so an entry must not
    // be given a temporary.
    const QString &sheet;
};

// Creates one tile per item of entries(), and keeps the tiles in that same order so that refresh()
// can pair them by index.
class DriverAccountEntries final : public DriverAccountSectionView {
public:
    explicit DriverAccountEntries(RoventoAccountPage &page)
        : DriverAccountSectionView(page)
    {
        setObjectName(u"driverAccountEntries"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 24);
        column->setSpacing(0);
        m_header = new VelkaroSectionHeader(QString(), QMarginsF(0, 0, 0, 12), this);
        column->addWidget(m_header);
        auto *rows = new QWidget;
        auto *rowsColumn = new QVBoxLayout(rows);
        rowsColumn->setContentsMargins(0, 0, 0, 0);
        rowsColumn->setSpacing(0);
        for (const DriverAccountEntry &entry : entries()) {
            // The list is still empty at the first entry, so lines appear only between rows: three
            // entries get two of them.
            if (!m_tiles.isEmpty())
                rowsColumn->addWidget(new VelkaroDivider(rows, QMarginsF(56, 0, 0, 0)));
            // Copied so that the tap handler owns its sheet name and does not depend on the loop's
            // reference.
            const QString sheet = entry.sheet;
            VelkaroListTile *tile = VelkaroListTile::navigation(entry.icon, QString(), [this, sheet] {
                if (this->page())
                    this->page()->openSheet(sheet);
            }, QString(), rows);
            tile->setObjectName(entry.objectName);
            tile->setIcon(entry.icon, 18);
            rowsColumn->addWidget(tile);
            m_tiles.append(tile);
        }
        column->addWidget(new VelkaroCard(rows, this));
        // Runs after the loop, because it gives titles only to the tiles already in m_tiles.
        refresh();
    }

private:
    // A new row needs only a new item here; its place in the list is its place on the screen.
    static const QList<DriverAccountEntry> &entries()
    {
        // Built at the first call and shared from then on, so the references that at() returns
        // stay valid.
        static const QList<DriverAccountEntry> list{
            {u"driverEditProfileEntry"_s, VelkaroIcons::edit, u"editProfile", u"Edit Profile"_s,
             u"updateYourPersonalInformation", u"Update Your Personal Information"_s, DriverAccountSheets::profileEditor},
            {u"driverVehiclesEntry"_s, DriverAccountIcons::directionsCar, u"vehicleManagement", u"Vehicle Management"_s,
             u"manageYourVehiclesAndAddNewOnes", u"Manage Your Vehicles And Add New Ones"_s,
             DriverAccountSheets::vehicleManagement},
            {u"driverAccountSettingsEntry"_s, VelkaroIcons::settings, u"accountSettings", u"Account Settings"_s,
             u"privacyAndSecuritySettings", u"Privacy And Security Settings"_s, DriverAccountSheets::accountSettings},
        };
        return list;
    }

    void refresh() override
    {
        m_header->setTitle(localizedText(u"account", u"Account"_s));
        for (qsizetype i = 0; i < m_tiles.size(); ++i) {
            // Tile i belongs to entry i. A tile appended to m_tiles outside the constructor's loop
            // would shift the titles or run past the end of the list.
            const DriverAccountEntry &entry = entries().at(i);
            m_tiles[i]->setTitle(localizedText(entry.titleKey, entry.title));
            m_tiles[i]->setSubtitle(localizedText(entry.subtitleKey, entry.subtitle));
        }
    }

    VelkaroSectionHeader *m_header;
    QList<VelkaroListTile *> m_tiles;
};

// The guarded pointer is taken by value, so it lives in the coroutine's frame and can be tested
// again after the wait, when the page may be gone.
QCoro::Task<void> driverSignOut(QPointer<RoventoAccountPage> page)
{
    if (!page)
        co_return;
    const bool signedOut = co_await page->state()->_signOut();
    // A sign-out that did not succeed leaves the driver where he is. A page destroyed meanwhile
    // also ends it here, since the navigator is looked up through the page.
    if (!signedOut || !page)
        co_return;
    // The lookup can yield no navigator; the session is then already ended, but no route changes.
    if (Navigator *root = Navigator::rootOf(page))
        root->pushNamedAndRemoveAll(u"/login"_s);
}

// The confirmation; "Sign Out" forgets the session here (nothing is sent).
void _handleSignOut(RoventoAccountPage &page)
{
    // Filled in by the next call through its last argument; the rows below go into this layout.
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::titledSheetColumn(u"driverSignOutSheet"_s, VelkaroIcons::logout,
                                                      localizedText(u"signOut", u"Sign Out"_s), &column);
    column->setSpacing(0);
    column->addSpacing(24);
    VelkaroText *question = AccountRows::text(
        localizedText(u"signOutConfirmation",
                      u"Are you sure you want to sign out?\nYoull need to sign in again to access your account."_s),
        15, 400, 0.6, content);
    question->setObjectName(u"driverSignOutQuestion"_s);
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    column->addWidget(question);
    column->addSpacing(32);

    // The sheet can stay open for any length of time, so the button holds the page weakly instead
    // of by reference.
    QPointer<RoventoAccountPage> target(&page);
    // Shared so that copies of the handler see the same flag; a bool captured by value would
    // belong to each copy and be read-only inside this lambda.
    auto pressed = std::make_shared<bool>(false);
    auto *confirm = new VelkaroButton(localizedText(u"signOut", u"Sign Out"_s), {}, content);
    confirm->setObjectName(u"driverConfirmSignOut"_s);
    confirm->setButtonWidth(VelkaroButton::fullWidth);
    confirm->setButtonHeight(48);
    confirm->setOnPressed([content, target, pressed] {
        // exchange() sets the flag and returns its former value in one step: the first press gets
        // false and goes on, later ones get true and stop.
        if (std::exchange(*pressed, true))
            return;   // a second press while the sheet leaves
        Platform::haptics().heavyImpact();
        VelkaroBottomSheet::close(content);
        // The returned task is not awaited: the coroutine keeps its own copy of `target` and runs
        // on without the sheet.
        driverSignOut(target);
    });
    column->addWidget(confirm);
    column->addSpacing(12);
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [content] { VelkaroBottomSheet::close(content); },
                                     content);
    cancel->setObjectName(u"driverCancelSignOut"_s);
    cancel->setSecondary(true);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    cancel->setButtonHeight(48);
    column->addWidget(cancel);
    // Shown only after both buttons are in place, so the sheet opens with its complete content.
    VelkaroBottomSheet::show(&page, content);
}

// The card itself signs nobody out. Its tap asks the page for the sign-out sheet, which is
// registered at the end with _handleSignOut(), and only that sheet's confirm button starts
// driverSignOut().
class DriverSignOutCard final : public DriverAccountSectionView {
public:
    explicit DriverSignOutCard(RoventoAccountPage &page)
        : DriverAccountSectionView(page)
    {
        setObjectName(u"driverSignOutCard"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        m_tile = VelkaroListTile::destructive(VelkaroIcons::logout, QString(), [this] {
            if (this->page())
                this->page()->openSheet(DriverAccountSheets::signOut);
        });
        m_tile->setObjectName(u"driverSignOutRow"_s);
        m_tile->setIcon(VelkaroIcons::logout, 18, AccentColors::systemRed);
        auto *card = new VelkaroCard(m_tile, this);
        // The tile brings its own insets, so the card adds none around it.
        card->setPadding(QMarginsF());
        column->addWidget(card);
        refresh();
    }

private:
    void refresh() override { m_tile->setTitle(localizedText(u"signOut", u"Sign Out"_s)); }

    VelkaroListTile *m_tile;
};

QWidget *_buildReviewsSection(RoventoAccountPage &page)
{
    return new DriverReviewsSection(page);
}

QWidget *_buildAccountManagementSection(RoventoAccountPage &page)
{
    return new DriverAccountEntries(page);
}

// These constants work through their constructors, which run before main() or when the library
// loads, and nothing else refers to them. In a static library the linker may drop this unit if no
// other code needs it, and the sections would then be missing. The order relative to other units'
// statics is not fixed, so nothing here may rely on it.
const DriverAccountSectionRegistration driverReviews(DriverAccountSection::reviews, _buildReviewsSection);
const DriverAccountSectionRegistration driverEntries(DriverAccountSection::account, _buildAccountManagementSection);
// The explicit return type gives the lambda the same signature as the two builder functions above;
// otherwise it would return DriverSignOutCard *.
const DriverAccountSectionRegistration driverSignOutCard(DriverAccountSection::signOut,
                                                         [](RoventoAccountPage &page) -> QWidget * {
                                                             return new DriverSignOutCard(page);
                                                         });
// The reviews row calls this same function directly, so a change to how the sheet opens has to
// suit both ways in.
const DriverAccountSheetRegistration driverReviewsSheet(DriverAccountSheets::reviews, DriverReviewViews::_showReviewsModal);
const DriverAccountSheetRegistration driverSignOutSheet(DriverAccountSheets::signOut, _handleSignOut);

} // namespace
