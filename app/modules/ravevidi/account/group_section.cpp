// The group section of the account page: whether the merchant is in a business group, under
// which name, code and role, and the ways into the group sheets (members and settings in a
// group; joining, exploring and creating without one).
#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/account_section_view.h"
#include "modules/ravevidi/account/group_actions.h"
#include "modules/ravevidi/account/group_sheets.h"
#include "modules/ravevidi/account/group_views.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace RavevidiGroups;

namespace {

// Near-black, 17 of 255 in red, green and blue. It is the ground of an admin's status card and
// role badge, and of a member's status card in the dark theme.
const QColor highlighted(0xFF111111u);

// One tile of the row under the status card. The lists in build() fill it by position, so the
// order of the fields matters. `name` becomes the widget's object name, while `title` and
// `subtitle` are the texts shown. `open` is a plain function pointer, so it can hold a free
// function taking the page but no captured state.
struct ActionCard {
    QString name;
    QString title;
    QString subtitle;
    VelkaroIcon icon;
    void (*open)(RavevidiAccountPage &page);
};

// Draws the current group from the page state. refresh() compares the group with m_drawn and, when
// they differ, replaces the whole content widget with a new one from build(), which places
// statusCard() above two actionCard() tiles. Nothing is updated in place, so whatever the content
// shows has to come from the group object, the language or the theme; a further source would also
// need a way to reset m_drawn. Taps go out to the GroupSheets functions.
class GroupOverviewSection final : public AccountSectionView {
public:
    explicit GroupOverviewSection(RavevidiAccountPage &page)
        : AccountSectionView(page)
    {
        setObjectName(u"groupOverview"_s);
        auto *outer = new QVBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 20);
        m_card = new AccountRows::FilledBox(AccountRows::sheetCardGround, 20, this);
        outer->addWidget(m_card);
        auto *cardLayout = new QVBoxLayout(m_card);
        cardLayout->setContentsMargins(20, 20, 20, 20);
        // A new group's code is shown over the page once the backend has created it.
        QPointer<RavevidiAccountPage> target(&page);
        // `this` as the context ends the connection when the section is destroyed. The page is
        // held separately through a QPointer, since the code sheet is shown on the page and not on
        // this section.
        connect(&RavevidiGroupActions::of(*page.state()), &RavevidiGroupActions::groupCreated, this,
                [target](const QString &code) {
                    if (target)
                        GroupSheets::showCreated(*target, code);
                });
        // Runs last because it adds the content to the layout of m_card, which has to exist by
        // then.
        refresh();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // Cleared before the base class handles the event, so that a refresh made there finds
        // nothing drawn and rebuilds the texts in the new language. Cleared afterwards, the
        // unchanged group would make that refresh return early.
        if (event->type() == QEvent::LanguageChange)
            m_drawn.reset();
        AccountSectionView::changeEvent(event);
        if (event->type() == QEvent::PaletteChange) {
            // The pills take their colours when built.
            m_drawn.reset();
            refresh();
        }
    }

private:
    void refresh() override
    {
        if (!state() || !page())
            return;
        // Redrawn only when the group changes (or the language or the theme: see changeEvent).
        const QJsonObject shown = state()->_currentGroup.value_or(QJsonObject{{u"-"_s, true}});
        // `shown` stands in a marker object, {"-": true}, when there is no group. That keeps three
        // cases apart: nothing drawn yet (m_drawn empty), "no group" drawn (the marker), and a
        // group drawn, even one whose object is empty. Going from no group to a group therefore
        // always differs and redraws.
        if (m_drawn && *m_drawn == shown)
            return;
        m_drawn = shown;
        // Deleting the old content also takes it out of the card's layout, so the new one does not
        // end up below it. On the first call m_content is null and the delete does nothing.
        delete m_content;
        m_content = build(state()->_currentGroup);
        m_card->layout()->addWidget(m_content);
    }

    // Builds the content from top to bottom: heading row, status card, two action tiles. Each part
    // has one form with a group and one without. `role` is a null value without a group, and is
    // read only where there is one.
    QWidget *build(const std::optional<QJsonObject> &group)
    {
        auto *content = new QWidget(m_card);
        content->setObjectName(u"groupOverviewContent"_s);
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        const bool admin = isCurrentGroupAdmin(group);
        const QJsonValue role = group ? group->value(u"role") : QJsonValue();

        auto *header = new QHBoxLayout;
        VelkaroText *heading = AccountRows::text(localizedText(u"group", u"GROUP"_s), 13, 700, 0.6, content);
        header->addWidget(heading, 1);
        if (group) {
            QWidget *badge = GroupViews::pill(groupRoleBadge(role), Qt::white, admin ? highlighted : QColor(0xFF8E8E93u), content);
            badge->setObjectName(u"groupRoleBadge"_s);
            header->addWidget(badge);
        } else {
            QPointer<RavevidiAccountPage> target(page());
            // Offered only without a group; in a group the role badge takes this place in the
            // heading row.
            VelkaroButton *add = VelkaroButton::icon(VelkaroIcons::add, [target] {
                if (target)
                    GroupSheets::showCreate(*target);
            }, content, false, 32);
            add->setObjectName(u"createGroupButton"_s);
            header->addWidget(add);
        }
        column->addLayout(header);
        column->addSpacing(16);
        column->addWidget(statusCard(group, admin, content));
        column->addSpacing(14);

        const QList<ActionCard> cards = group
            ? QList<ActionCard>{{u"membersCard"_s, u"Members"_s, u"See everyone in your group"_s, AccountIcons::people,
                                 &GroupSheets::showMembers},
                                {u"manageCard"_s, u"Manage"_s, u"Open group settings"_s, VelkaroIcons::settings,
                                 &GroupSheets::showSettings}}
            : QList<ActionCard>{{u"joinCard"_s, localizedText(u"join", u"Join"_s), localizedText(u"findGroups", u"Find groups"_s),
                                 GroupIcons::personAdd, &GroupSheets::showJoin},
                                {u"exploreCard"_s, localizedText(u"explore", u"Explore"_s), localizedText(u"browse", u"Browse"_s),
                                 GroupIcons::explore, &GroupSheets::showExplore}};
        auto *actions = new QHBoxLayout;
        actions->setSpacing(10);
        // Both tiles get stretch 1, so they share the width equally whatever the length of their
        // texts.
        for (const ActionCard &card : cards)
            actions->addWidget(actionCard(card, content), 1);
        column->addLayout(actions);
        return content;
    }

    // Shows picture, title and subtitle in either state; the pills and the settings button are
    // added only for a group. `admin` has to agree with `group`, because it alone decides whether
    // the text is white.
    QWidget *statusCard(const std::optional<QJsonObject> &group, bool admin, QWidget *parent)
    {
        // An admin's card is dark in both themes; a member's only in the dark theme.
        const bool inGroup = group.has_value();
        // Four outcomes: an admin gets the dark ground in either theme, a member the dark one or
        // none, and without a group the card is white or black with the theme. `inGroup` and
        // `admin` are captured as copies, so the function can still be called after statusCard()
        // has returned.
        auto ground = [inGroup, admin](const QWidget *context) {
            const bool light = VelkaroTheme::isLight(context);
            if (inGroup)
                return admin || !light ? highlighted : QColor(Qt::transparent);
            return light ? QColor(Qt::white) : QColor(Qt::black);
        };
        // Returns a function for the given opacity that works out the colour from the widget it is
        // asked for. An admin's text is white at that opacity, since the card is dark even in the
        // light theme; other text follows the theme.
        auto ink = [admin](qreal opacity) {
            return [admin, opacity](const QWidget *context) {
                return admin ? VelkaroTheme::withAlpha(Qt::white, opacity) : VelkaroTheme::inkAt(context, opacity);
            };
        };
        auto *card = new AccountRows::FilledBox(ground, 18, parent);
        card->setObjectName(u"groupStatusCard"_s);
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(14);
        const QString name = group ? groupName(*group) : QString();
        QWidget *picture = GroupViews::avatar(group ? groupText(*group, u"profileImage") : QString(),
                                              group ? name : u"Group"_s, 56, inGroup && admin, card);
        picture->setObjectName(u"groupAvatar"_s);
        row->addWidget(picture, 0, Qt::AlignTop);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(4);
        auto *title = new VelkaroText(group ? name : localizedText(u"noGroup", u"No Group"_s), [ink](const QWidget *context) {
            return VelkaroTextStyle{17, 700, 0, ink(1)(context)};
        }, card);
        title->setObjectName(u"groupTitle"_s);
        texts->addWidget(title);
        const QString subtitleText = group
            ? groupRoleHeadline(group->value(u"role")) + u" • Code: "_s + groupCode(*group)
            : localizedText(u"joinOrCreateGroup", u"Join or create a group to connect with others"_s);
        auto *subtitle = new VelkaroText(subtitleText, [ink](const QWidget *context) {
            return VelkaroTextStyle{13, 400, 0, ink(0.7)(context)};
        }, card);
        subtitle->setObjectName(u"groupSubtitle"_s);
        subtitle->setWordWrap(true);
        subtitle->setMaxLines(2);
        texts->addWidget(subtitle);
        if (group) {
            auto *pills = new QHBoxLayout;
            pills->setSpacing(6);
            // Unlike `ink`, these are finished colours, worked out once from the present theme.
            // They are the reason why a palette change has to rebuild the content.
            const QColor pillInk = admin ? QColor(Qt::white) : VelkaroTheme::inkAt(this, 1);
            const QColor pillGround = admin ? VelkaroTheme::withAlpha(Qt::white, 0.14) : VelkaroTheme::inkAt(this, 0.08);
            pills->addWidget(GroupViews::pill(groupRoleBadge(group->value(u"role")), pillInk, pillGround, card));
            QWidget *count = GroupViews::pill(QString::number(memberCount(*group)) + u" members"_s, pillInk, pillGround, card);
            count->setObjectName(u"groupMemberCount"_s);
            pills->addWidget(count);
            pills->addStretch();
            texts->addLayout(pills);
        }
        row->addLayout(texts, 1);
        if (group) {
            QPointer<RavevidiAccountPage> target(page());
            VelkaroButton *settings = VelkaroButton::icon(VelkaroIcons::settings, [target] {
                if (target)
                    GroupSheets::showSettings(*target);
            }, card, true, 36);
            settings->setObjectName(u"groupSettingsButton"_s);
            if (admin) {
                // Light on the admin's dark card.
                settings->setForegroundColor(QColor(Qt::white));
                settings->setBackgroundColor(VelkaroTheme::withAlpha(Qt::white, 0.14));
            }
            row->addWidget(settings, 0, Qt::AlignVCenter);
        }
        return card;
    }

    QWidget *actionCard(const ActionCard &action, QWidget *parent)
    {
        // Made without a parent and handed to the VelkaroCard below together with the texts it
        // holds.
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(new VelkaroIconView(action.icon, 22, inner));
        VelkaroText *title = AccountRows::text(action.title.toUpper(), 13, 700, 1, inner);
        title->setTextStyle([](const QWidget *context) { return VelkaroTextStyle{13, 700, 0.5, VelkaroTheme::inkAt(context, 1)}; });
        title->setObjectName(u"actionTitle"_s);
        column->addWidget(title);
        VelkaroText *subtitle = AccountRows::text(action.subtitle, 12, 400, 0.6, inner);
        subtitle->setObjectName(u"actionSubtitle"_s);
        column->addWidget(subtitle);
        auto *card = new VelkaroCard(inner, parent);
        card->setObjectName(action.name);
        card->setPadding(QMarginsF(16, 16, 16, 16));
        card->setColor(VelkaroTheme::inkAt(this, 0.04));
        QPointer<RavevidiAccountPage> target(page());
        // Copied out of `action`, which refers to an element of the local list in build() and is
        // gone by the time of a tap.
        auto open = action.open;
        card->setOnTap([target, open] {
            if (target)
                open(*target);
        });
        return card;
    }

    AccountRows::FilledBox *m_card;
    // A QPointer, so it reads null once the widget is gone.
    QPointer<QWidget> m_content;
    // The group as last drawn, or the marker object for no group; empty forces the next refresh()
    // to rebuild.
    std::optional<QJsonObject> m_drawn;
};

// Constructed when the program's static objects are set up, which registers the factory for this
// section. Everything in this file has internal linkage, so no other file refers to it; it has to
// be linked in as a whole for the section to exist.
const AccountSectionRegistration overview(AccountSection::groupOverview, [](RavevidiAccountPage &page) -> QWidget * {
    return new GroupOverviewSection(page);
});

} // namespace
