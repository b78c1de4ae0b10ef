// The community section of the account page (follower and following counts and a strip of the
// latest followers) and the followers sheet, in which a follower is removed by swiping its row.
#include "core/json/json_fields.h"
#include "modules/ravevidi/account/account_formats.h"
#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_images.h"
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/account_section_view.h"
#include "modules/ravevidi/account/community_actions.h"
#include "modules/ravevidi/account/group_views.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "modules/ravevidi/records/follower_record.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/profile_image_view.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// QColor built from a QRgb number ignores the alpha byte, so these are opaque whatever the leading
// FF says. A translucent shade has to go through VelkaroTheme::withAlpha, as the pill's ground
// does.
const QColor removeRed(0xFFFF3B30u);
const QColor badgeBlue(0xFF007AFFu);
const QColor countGreen(0xFF34C759u);

// The follower's letter on a blue-to-purple square with rounded corners.
class LetterAvatar final : public QWidget {
public:
    LetterAvatar(QString letter, QWidget *parent)
        : QWidget(parent), m_letter(std::move(letter))
    {
        // The same 50 by 50 as the picture in followerAvatar, so the rows line up whichever of the
        // two a follower gets.
        setFixedSize(50, 50);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        gradient.setColorAt(0, QColor(0xFF42A5F5u));
        gradient.setColorAt(1, QColor(0xFFAB47BCu));
        // The shape is filled without an outline. The pen has to be set again before the letter,
        // since text is drawn with the pen and would not show without one.
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 20, 20);
        painter.setPen(Qt::white);
        painter.setFont(VelkaroTheme::font(20, 700));
        painter.drawText(rect(), Qt::AlignCenter, m_letter);
    }

private:
    QString m_letter;
};

// Chooses between picture and letter. The reference is trimmed first, so one made of spaces counts
// as none; inline SVG markup is not an address to load and gets the letter too.
QWidget *followerAvatar(const QJsonObject &follower, QWidget *parent)
{
    const QString reference = FollowerRecord::picture(follower).trimmed();
    if (reference.isEmpty() || reference.startsWith(u"<svg"))
        return new LetterAvatar(FollowerRecord::initial(follower), parent);
    ProfileImageView::Look look{50, 20, {}, 0, 20};
    auto *image = new ProfileImageView(QStringList{AccountImages::imageUrl(reference)}, look, parent);
    image->setFixedSize(50, 50);
    return image;
}

// Builds one row of the sheet: avatar, then the texts, which take the spare width, then the
// follower's own count. The card is created without a parent, and rebuild() hands it to the swipe
// row.
QWidget *followerItem(const QJsonObject &follower)
{
    auto *card = new AccountRows::FilledBox(AccountRows::sheetCardGround, 20);
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(16);
    row->addWidget(followerAvatar(follower, card));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(6);
    VelkaroText *name = AccountRows::text(FollowerRecord::displayName(follower, localizedText(u"unknownUser", u"Unknown User"_s)),
                                          16, 600, 1, card);
    name->setObjectName(u"followerName"_s);
    name->setMinimumWidth(0);
    first->addWidget(name);
    if (FollowerRecord::isRavevidi(follower))
        first->addWidget(GroupViews::pill(localizedText(u"ravevidi", u"Ravevidi"_s), badgeBlue, VelkaroTheme::withAlpha(badgeBlue, 0.1), card));
    // The stretch takes up the rest of the line, so the pill stays right beside the name instead
    // of drifting to the far edge.
    first->addStretch();
    texts->addLayout(first);
    // A line without its value is left out.
    if (const QString handle = FollowerRecord::username(follower); !handle.isEmpty())
        texts->addWidget(AccountRows::text(u"@"_s + handle, 14, 400, 0.6, card));
    if (const std::optional<QString> since = AccountFormats::formatDate(FollowerRecord::followedDate(follower))) {
        auto *line = new QHBoxLayout;
        line->setSpacing(4);
        auto *calendar = new VelkaroIconView(VelkaroIcons::calendarToday, 12, card);
        // The colour is a function of the widget and not a fixed value, so it can be worked out
        // from the theme in force where the icon sits.
        calendar->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.4); });
        line->addWidget(calendar);
        line->addWidget(AccountRows::text(localizedText(u"followingSince", u"Following since"_s) + u' ' + *since, 12, 400, 0.4, card), 1);
        texts->addLayout(line);
    }
    row->addLayout(texts, 1);
    // The test is for a value being present, not for it being above zero: a follower with 0
    // followers shows "0", while one without the field has no right-hand column.
    if (const std::optional<qint64> count = FollowerRecord::ownFollowers(follower)) {
        auto *right = new QVBoxLayout;
        right->setSpacing(0);
        auto *number = new VelkaroText(QString::number(*count), [](const QWidget *) { return VelkaroTextStyle{16, 600, 0, countGreen}; }, card);
        number->setAlignment(Qt::AlignRight);
        right->addWidget(number, 0, Qt::AlignRight);
        // Reuses the translation of the sheet's title in lower case, so the small caption needs no
        // key of its own.
        right->addWidget(AccountRows::text(localizedText(u"followers", u"Followers"_s).toLower(), 10, 400, 0.4, card), 0, Qt::AlignRight);
        row->addLayout(right);
    }
    return card;
}

// The followers sheet keeps its own list: a removal takes the swiped row away at once.
class FollowersSheet final : public QWidget {
public:
    // The list is copied when the sheet opens and nothing here listens to the state's changed
    // signal. The positions held by the row callbacks therefore shift only through removeAt, which
    // has the rows built again.
    explicit FollowersSheet(RavevidiAccountPageState &state)
        : m_state(&state), m_followers(state._followers)
    {
        setObjectName(u"followersSheet"_s);
        QVBoxLayout *column = nullptr;
        // sheetColumn returns the widget and hands its layout back through the pointer. Adding the
        // widget to the outer layout makes it a child of this sheet.
        QWidget *content = AccountRows::sheetColumn(u"followersContent"_s, &column);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(content);
        column->addWidget(AccountRows::sheetTitle(AccountIcons::people, localizedText(u"followers", u"Followers"_s), content));
        auto *tiles = new QHBoxLayout;
        tiles->setSpacing(12);
        // The number view is kept because rebuild() writes into it. Both m_count and m_rows must
        // be set before rebuild() runs at the end of the constructor.
        m_count = tile(tiles, localizedText(u"followers", u"Followers"_s), content);
        m_count->setObjectName(u"followersSheetCount"_s);
        // Read once, when the sheet opens; removing a follower does not alter whom the merchant
        // follows. A missing or unreadable figure shows as 0.
        tile(tiles, localizedText(u"following", u"Following"_s), content)
            ->setText(QString::number(Json::asCount(state._followerStats.value(u"following_count")).value_or(0)));
        column->addLayout(tiles);
        m_rows = new QWidget(content);
        m_rows->setObjectName(u"followerRows"_s);
        column->addWidget(m_rows, 1);
        rebuild();
    }

private:
    // Adds a box with a large number above its caption and returns the number view for the caller
    // to fill. Each box gets stretch 1, so the two tiles share the row evenly.
    VelkaroText *tile(QHBoxLayout *row, const QString &label, QWidget *parent)
    {
        auto *box = new AccountRows::FilledBox([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.05); }, 18, parent);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(12, 20, 12, 20);
        column->setSpacing(2);
        VelkaroText *number = AccountRows::text(QString(), 28, 800, 1, box);
        number->setAlignment(Qt::AlignCenter);
        column->addWidget(number);
        VelkaroText *caption = AccountRows::text(label, 13, 400, 0.5, box);
        caption->setAlignment(Qt::AlignCenter);
        column->addWidget(caption);
        row->addWidget(box, 1);
        return number;
    }

    // Builds all rows anew from m_followers, which also gives each callback its current position.
    // It deletes the old rows, so it must not be called directly from a row's own callback.
    void rebuild()
    {
        // The number is the length of the sheet's own list, not the followers_count statistic:
        // three records show 3, and 2 after one swipe.
        m_count->setText(QString::number(m_followers.size()));
        // Only direct children are collected, because deleting a row deletes what is inside it; a
        // list that held the nested widgets as well would delete them twice.
        qDeleteAll(m_rows->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        // A widget holds one layout at a time. With the old one still in place, the new
        // QVBoxLayout would not be installed and the rows would not be arranged.
        delete m_rows->layout();
        auto *column = new QVBoxLayout(m_rows);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // With no followers, or after the last one has been swiped away, a hint replaces the rows.
        // The stretch below it keeps it at the top of the sheet.
        if (m_followers.isEmpty()) {
            auto *empty = new QWidget(m_rows);
            empty->setObjectName(u"noFollowers"_s);
            auto *layout = new QVBoxLayout(empty);
            layout->setSpacing(8);
            auto *icon = new VelkaroIconView(AccountIcons::people, 64, empty);
            icon->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.2); });
            layout->addWidget(icon, 0, Qt::AlignHCenter);
            layout->addWidget(AccountRows::text(localizedText(u"noFollowersYet", u"No followers yet"_s), 17, 500, 1, empty), 0, Qt::AlignHCenter);
            layout->addWidget(AccountRows::text(localizedText(u"shareProfileToGetFollowers", u"Share your profile to get followers"_s),
                                                14, 400, 0.6, empty), 0, Qt::AlignHCenter);
            column->addWidget(empty);
            column->addStretch();
            return;
        }
        for (qsizetype position = 0; position < m_followers.size(); ++position) {
            const QJsonObject &follower = m_followers[position];
            const std::optional<QString> id = FollowerRecord::followerId(follower);
            // Stays empty for a row that offers no removal; the swipe row is then created without
            // an action.
            std::optional<VelkaroSwipeSpec> remove;
            // A follower without any id cannot be named to the backend, so it cannot be removed.
            if (id) {
                remove.emplace(GroupIcons::personRemove, u"Remove"_s);
                remove->backgroundColor = removeRed;
                remove->foregroundColor = QColor(Qt::white);
                // Position and id are captured by value, since the callback runs long after this
                // loop has ended. The position finds the record in the sheet's list, the id names
                // the follower to the page state and the backend.
                remove->onTrigger = [this, position, id = *id] { removeAt(position, id); };
            }
            auto *row = new VelkaroSwipeAction(followerItem(follower), std::nullopt, remove, {}, QMarginsF(0, 0, 0, 8), m_rows);
            // Without an id the position completes the object name: the third row becomes
            // "follower_2".
            row->setObjectName(u"follower_"_s + id.value_or(QString::number(position)));
            column->addWidget(row);
        }
        column->addStretch();
    }

    // Handles a swipe in three places: the sheet's own list, the page state and the backend. The
    // id refers to the string inside the row's callback, which lives until the queued rebuild
    // deletes that row.
    void removeAt(qsizetype position, const QString &id)
    {
        // A position may be out of date until the rebuild has run. With two rows, once one is
        // removed, a callback still holding position 1 finds a list of size 1 and does nothing.
        // Without the page state nothing is removed either, so the sheet does not show a removal
        // that was never requested.
        if (position >= m_followers.size() || !m_state)
            return;
        m_followers.removeAt(position);
        // The swiped row is still running its callback: the rows are rebuilt on the next turn.
        QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        // The local removal comes before the request. When the request fails, _removeFollower
        // loads the backend's list again; a local removal after that would take the follower out
        // of the fresh list and lower the fresh count.
        CommunityActions::removeLocally(*m_state, id);
        // The task is deliberately not awaited: a QCoro task starts at once and runs on after its
        // handle is dropped. The result is not needed, because _removeFollower shows its own
        // message and reloads on failure.
        CommunityActions::_removeFollower(*m_state, id);
    }

    // Becomes null if the page state is destroyed while the sheet is still open; removeAt checks
    // it.
    QPointer<RavevidiAccountPageState> m_state;
    QList<QJsonObject> m_followers;
    VelkaroText *m_count;
    QWidget *m_rows;
};

void showFollowers(RavevidiAccountPage &page)
{
    SheetOptions options;
    // The sheet may take four fifths of the window's height: 720 in a window 900 high. The limit
    // is worked out at opening and does not follow a later resize.
    if (const QWidget *window = page.window())
        options.maxHeight = 0.8 * window->height();
    NavigationVisibility::whileOpen(VelkaroBottomSheet::show(&page, new FollowersSheet(*page.state()), options));
}

class CommunitySection final : public AccountSectionView {
public:
    // Titles and labels are created empty and filled by refresh(), so one place sets them both at
    // the start and after a language change. The call comes last because refresh() uses every view
    // made here.
    explicit CommunitySection(RavevidiAccountPage &page)
        : AccountSectionView(page)
    {
        setObjectName(u"communitySection"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 20);
        column->setSpacing(0);
        m_header = new VelkaroSectionHeader(QString(), QMarginsF(0, 0, 0, 12), this);
        // The button holds a guarded pointer, so a click does nothing once the page is gone.
        QPointer<RavevidiAccountPage> target(&page);
        m_viewAll = new VelkaroButton(QString(), [target] {
            if (target)
                showFollowers(*target);
        }, m_header);
        m_viewAll->setObjectName(u"viewAllFollowers"_s);
        m_viewAll->setSecondary(true);
        m_viewAll->setButtonHeight(50);
        m_header->setTrailing(m_viewAll);
        column->addWidget(m_header);

        auto *counts = new QWidget;
        auto *countLayout = new QVBoxLayout(counts);
        countLayout->setContentsMargins(0, 0, 0, 0);
        countLayout->setSpacing(0);
        m_followersRow = AccountRows::infoRow(QString(), QString(), AccountIcons::people, counts);
        m_followersRow->setObjectName(u"followersCount"_s);
        countLayout->addWidget(m_followersRow);
        m_followingRow = AccountRows::infoRow(QString(), QString(), GroupIcons::personAdd, counts);
        m_followingRow->setObjectName(u"followingCount"_s);
        countLayout->addWidget(m_followingRow);
        column->addWidget(new VelkaroCard(counts, this));

        m_recent = new QWidget(this);
        m_recent->setObjectName(u"recentFollowers"_s);
        column->addWidget(m_recent);
        refresh();
    }

protected:
    // The strip is forgotten before the base class calls refresh(). The followers are the same
    // after a language change, so refresh() would otherwise skip the strip and leave its heading
    // in the old language.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            m_stripOf.reset();
        AccountSectionView::changeEvent(event);
    }

private:
    // Takes the figure from the follower statistics, then from the user data, then 0. Before the
    // followers have loaded, a followers_count of 12 in the user data shows as 12; a statistic of
    // 0 is a value and wins over it. The caller must have checked state(), which is used here
    // unguarded.
    qint64 count(const QString &key) const
    {
        if (const std::optional<qint64> stat = Json::asCount(state()->_followerStats.value(key)))
            return *stat;
        if (state()->_userData)
            return Json::asCount(state()->_userData->value(key)).value_or(0);
        return 0;
    }

    void refresh() override
    {
        if (!state())
            return;
        m_header->setTitle(localizedText(u"community", u"Community"_s));
        m_viewAll->setLabel(localizedText(u"viewAll", u"View All"_s));
        // The button is hidden while the app settings are open; refresh() runs on each change of
        // the state, so it comes back when they close and the state reports it.
        m_viewAll->setVisible(!state()->_isAppSettingsOpen);
        m_followersRow->setTitle(localizedText(u"followers", u"Followers"_s));
        m_followersRow->setSubtitle(QString::number(count(u"followers_count"_s)));
        m_followingRow->setTitle(localizedText(u"following", u"Following"_s));
        m_followingRow->setSubtitle(QString::number(count(u"following_count"_s)));
        // The first five records in the list's order; mid() returns fewer when the list is
        // shorter.
        const QList<QJsonObject> latest = state()->_followers.mid(0, 5);
        // The state changes for many reasons that have nothing to do with followers, so the
        // strip's widgets are rebuilt only when these records differ. An unset m_stripOf is not
        // the same as an empty list: the first refresh without followers still has to reach
        // buildStrip, which hides the strip's area.
        if (m_stripOf && *m_stripOf == latest)
            return;
        m_stripOf = latest;
        buildStrip(latest);
    }

    // Replaces the strip's contents. As in rebuild(), the old children and the old layout have to
    // go before a new layout can be installed.
    void buildStrip(const QList<QJsonObject> &latest)
    {
        qDeleteAll(m_recent->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
        delete m_recent->layout();
        auto *outer = new QVBoxLayout(m_recent);
        // The gap of 16 belongs to the strip's own area, so it disappears together with the area
        // when there are no followers.
        outer->setContentsMargins(0, 16, 0, 0);
        m_recent->setVisible(!latest.isEmpty());
        if (latest.isEmpty())
            return;
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        column->addWidget(AccountRows::text(localizedText(u"recentFollowers", u"Recent Followers"_s), 14, 600, 0.7, inner));
        auto *strip = new QHBoxLayout;
        strip->setSpacing(12);
        // Five items of 48 with four gaps of 12 take 288 in width, before the card's own margins.
        for (const QJsonObject &follower : latest) {
            auto *item = new QWidget(inner);
            item->setObjectName(u"recentFollower"_s);
            item->setFixedWidth(48);
            auto *itemLayout = new QVBoxLayout(item);
            itemLayout->setContentsMargins(0, 0, 0, 0);
            itemLayout->setSpacing(4);
            auto *letter = new AccountRows::FilledBox([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.1); }, 20, item);
            // A side of 40 with a radius of 20 makes the box a circle.
            letter->setFixedSize(40, 40);
            auto *letterLayout = new QVBoxLayout(letter);
            letterLayout->setContentsMargins(0, 0, 0, 0);
            VelkaroText *initial = AccountRows::text(FollowerRecord::initial(follower), 16, 700, 1, letter);
            initial->setAlignment(Qt::AlignCenter);
            letterLayout->addWidget(initial);
            itemLayout->addWidget(letter, 0, Qt::AlignHCenter);
            VelkaroText *caption = AccountRows::text(FollowerRecord::firstWord(follower, u"User"_s), 10, 400, 1, item);
            caption->setObjectName(u"recentFollowerName"_s);
            caption->setAlignment(Qt::AlignHCenter);
            caption->setMinimumWidth(0);
            itemLayout->addWidget(caption);
            strip->addWidget(item);
        }
        strip->addStretch();
        column->addLayout(strip);
        outer->addWidget(new VelkaroCard(inner, m_recent));
    }

    VelkaroSectionHeader *m_header;
    VelkaroButton *m_viewAll;
    VelkaroListTile *m_followersRow;
    VelkaroListTile *m_followingRow;
    QWidget *m_recent;
    // The followers the strip was last built from; unset before the first build and after a
    // language change, which forces a build.
    std::optional<QList<QJsonObject>> m_stripOf;
};

// Registers the section during static initialisation. The factory creates it without a parent, so
// the caller takes it over and has to place it in the page.
const AccountSectionRegistration community(AccountSection::community, [](RavevidiAccountPage &page) -> QWidget * {
    return new CommunitySection(page);
});

} // namespace
