// The account page's "Groups" section: the create and join buttons, the driver's group card
// with its chat and settings buttons, and leaving. The buttons that open sheets are hidden
// while one of the page's large sheets is open.
#include "config/api_config.h"
#include "modules/ravevidi/account/group_views.h"
#include "modules/rovento/account/account_page_state.h"
#include "modules/rovento/account/driver_account_sections.h"
#include "modules/rovento/groups/driver_groups.h"
#include "modules/rovento/pages/driver_account_section_view.h"
#include "modules/rovento/pages/driver_group_icons.h"
#include "modules/rovento/pages/driver_group_sheets.h"
#include "modules/rovento/pages/rovento_account_page.h"
#include "modules/rovento/records/driver_group_record.h"
#include "modules/rovento/shell/driver_signals.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/messages/chat_bubble_parts.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/profile_image_view.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The colour is worked out once from light when the text is made, so a text does not follow a
// later theme change. The section keeps light in Drawn for that reason and builds its texts again
// when it flips.
VelkaroText *groupSectionText(const QString &content, qreal size, int weight, qreal opacity, bool light, QWidget *parent)
{
    return chatFixedText(content, size, weight, VelkaroTheme::withAlpha(VelkaroTheme::ink(light), opacity), parent);
}

// Shows the page state's _userGroups. refresh() compares what would be shown with what was last
// built and rebuilds the whole column only on a difference, while showSheetButtons() hides or
// shows the existing buttons as sheets open and close. Presses go to DriverGroupSheets through a
// weak pointer to the page, so a handler does not rely on the page still being there.
class DriverGroupSection final : public DriverAccountSectionView {
public:
    explicit DriverGroupSection(RoventoAccountPage &page)
        : DriverAccountSectionView(page)
    {
        setObjectName(u"driverGroupSection"_s);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 24);
        m_column->setSpacing(0);
        // With this as the context the connection ends with the section, although the notifier is
        // shared and lives on. Only visibility changes here, so no rebuild is needed.
        connect(&DriverSignals::bottomSheetOpenNotifier(), &DriverSignal::changed, this, [this] { showSheetButtons(); });
        QPointer<RoventoAccountPage> target(&page);
        connect(&DriverGroups::of(*page.state()), &DriverGroups::banner, this,
                [target](NotificationType type, const QString &message, const std::optional<QString> &title) {
                    if (target)
                        DriverGroupSheets::showBanner(target, type, message, title);
                });
        // The class is final, so the virtual call from the constructor reaches the refresh()
        // below. It comes last because it fills m_column, which must exist by then.
        refresh();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        // A new language: the texts are built again.
        if (event->type() == QEvent::LanguageChange)
            m_drawn.reset();
        // m_drawn is cleared before the base class sees the event, so a refresh() that runs from
        // there finds nothing to match and builds the texts in the new language.
        DriverAccountSectionView::changeEvent(event);
    }

    // Without a state or a page it returns early and leaves whatever was built before. Otherwise
    // it ends in showSheetButtons() on both paths, so the buttons agree with the notifier after
    // each full run.
    void refresh() override
    {
        RoventoAccountPageState *pageState = state();
        if (!pageState || !page())
            return;
        const bool light = page()->isLight();
        // The page changes often; the section is built again only when what it shows does.
        const Drawn drawn{pageState->_userGroups, light};
        // An empty m_drawn equals no Drawn, so the first run and the run after a language change
        // go on to build.
        if (m_drawn == drawn) {
            showSheetButtons();
            return;
        }
        m_drawn = drawn;
        // The entries point into cards that are about to go. They must be dropped first, or a
        // later showSheetButtons() would reach deleted buttons, gaps and rows.
        m_cardButtons.clear();
        // takeAt() hands over the layout item but not its widget, so both are released here.
        // Spacers have no widget and need only the delete. deleteLater() lets a button whose own
        // press led to this refresh finish its handler before it goes.
        while (QLayoutItem *item = m_column->takeAt(0)) {
            if (QWidget *widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        m_column->addWidget(new VelkaroSectionHeader(localizedText(u"groups", u"Groups"_s), QMarginsF(0, 0, 0, 12), this));
        // Replaces the pointer to the old row, which is already waiting for deletion, before
        // showSheetButtons() uses it again.
        m_buttonRow = buttonRow();
        m_column->addWidget(m_buttonRow);
        m_column->addSpacing(32);
        if (pageState->_userGroups.isEmpty()) {
            m_column->addWidget(emptyPanel(light));
        } else {
            auto *header = new QWidget(this);
            auto *headerRow = new QHBoxLayout(header);
            headerRow->setContentsMargins(0, 0, 0, 8);
            headerRow->addWidget(groupSectionText(localizedText(u"yourGroup", u"Your Group"_s), 16, 600, 1, light, header), 1);
            auto *leave = new VelkaroButton(localizedText(u"leave", u"Leave"_s), {}, header);
            leave->setObjectName(u"leaveGroupButton"_s);
            leave->setSecondary(true);
            leave->setButtonHeight(36);
            QPointer<RoventoAccountPage> target(page());
            // Captures the page and not the section, since a rebuild replaces this button and the
            // confirmation belongs to the page.
            leave->setOnPressed([target] {
                Platform::haptics().lightImpact();
                if (target)
                    DriverGroupSheets::showLeaveConfirmation(*target);
            });
            headerRow->addWidget(leave);
            m_column->addWidget(header);
            bool first = true;
            for (const QJsonObject &group : std::as_const(pageState->_userGroups)) {
                // The space goes before each card but the first, so three cards get two gaps of 8
                // and none trails the list.
                if (!first)
                    m_column->addSpacing(8);
                first = false;
                m_column->addWidget(groupCard(group, light));
            }
        }
        // New widgets start out visible, so the flag has to say so whatever it held before. If a
        // sheet is open during a rebuild, shown is false, differs from this true, and the new
        // buttons get hidden. With an old false left here the two would match and the buttons
        // would stay in view.
        m_buttonsShown = true;   // as built
        showSheetButtons();
    }

private:
    // Hidden, not rebuilt: opening a sheet then costs the page behind it no new widgets, and a
    // hidden widget takes no room, so the section lies out as without the buttons.
    void showSheetButtons()
    {
        const bool shown = !DriverSignals::bottomSheetOpenNotifier().value();
        // An empty optional differs from both true and false, so a call before the first build
        // also passes on and records the value.
        if (m_buttonsShown == shown)
            return;
        m_buttonsShown = shown;
        // The row is null until refresh() has built once, and the notifier can change before that.
        if (m_buttonRow)
            m_buttonRow->setVisible(shown);
        for (const CardButtons &buttons : std::as_const(m_cardButtons)) {
            buttons.chat->setVisible(shown);
            buttons.settings->setVisible(shown);
            // The gap between the two buttons goes with them.
            buttons.gap->changeSize(shown ? cardButtonGap : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            // A layout keeps its computed sizes, so a spacer's changed width takes effect only
            // once the row is told to work them out again.
            buttons.row->invalidate();
        }
    }

    QWidget *buttonRow()
    {
        auto *row = new QWidget(this);
        row->setObjectName(u"groupButtonRow"_s);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(12);
        QPointer<RoventoAccountPage> target(page());
        // Wraps a sheet function in the steps that both buttons share: haptic, page check,
        // one-group rule, then open. The returned handler holds copies of the weak page pointer
        // and the function pointer, so it outlives this call.
        const auto opener = [target](void (*open)(RoventoAccountPage &)) {
            return [target, open] {
                Platform::haptics().lightImpact();
                if (!target)
                    return;
                // Read at the press and not at build time, so the rule follows the current list.
                // The buttons stay visible for a driver who has a group; the press then gives a
                // notice instead of a sheet.
                if (!target->state()->_userGroups.isEmpty()) {
                    TopNotification::info(target, localizedText(u"onlyOneGroupAtATime", u"You can only be in one group at a time."_s));
                    return;
                }
                open(*target);
            };
        };
        auto *create = new VelkaroButton(localizedText(u"createGroup", u"Create Group"_s), opener(DriverGroupSheets::showCreate), row);
        create->setObjectName(u"createGroupButton"_s);
        create->setButtonHeight(48);
        auto *join = new VelkaroButton(localizedText(u"joinGroup", u"Join Group"_s), opener(DriverGroupSheets::showJoin), row);
        join->setObjectName(u"joinGroupButton"_s);
        join->setSecondary(true);
        join->setButtonHeight(48);
        // Equal stretch shares the width left after the spacing: at 372 wide each button gets (372
        // - 12) / 2 = 180.
        layout->addWidget(create, 1);
        layout->addWidget(join, 1);
        return row;
    }

    QWidget *emptyPanel(bool light)
    {
        auto *box = new QWidget;
        box->setObjectName(u"noGroupPanel"_s);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(8);
        auto *icon = new VelkaroIconView(DriverGroupIcons::group, 48, box);
        icon->setColor(VelkaroTheme::withAlpha(VelkaroTheme::ink(light), 0.4));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        VelkaroText *title = groupSectionText(localizedText(u"noGroup", u"No Group"_s), 16, 600, 1, light, box);
        title->setAlignment(Qt::AlignCenter);
        column->addWidget(title);
        VelkaroText *line = groupSectionText(localizedText(u"createOrJoinGroupToGetStarted", u"Create or join a group to get started"_s),
                                             14, 400, 0.6, light, box);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        column->addWidget(line);
        auto *card = new VelkaroCard(box, this);
        return card;
    }

    // The record serves only to draw the card. The buttons keep the raw json, which is what the
    // chat and settings sheets take.
    QWidget *groupCard(const QJsonObject &json, bool light)
    {
        const DriverGroupRecord group = DriverGroupRecord::fromJson(json);
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(16, 16, 16, 16);
        row->setSpacing(12);
        ProfileImageView::Look look;
        look.size = 48;
        look.cornerRadius = 12;
        look.fallbackIcon = DriverGroupIcons::group;
        // A group without an image and an empty URL both end in an empty list, so the view has no
        // picture to load, only the fallback icon set above.
        const QString picture = group.groupImage ? ApiConfig::getImageUrl(*group.groupImage) : QString();
        auto *image = new ProfileImageView(picture.isEmpty() ? QStringList() : QStringList{picture}, look, content);
        image->setObjectName(u"groupCardImage"_s);
        row->addWidget(image);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(4);
        auto *first = new QHBoxLayout;
        first->setSpacing(8);
        VelkaroText *name = groupSectionText(group.nameIfSent.value_or(localizedText(u"unknownGroup", u"Unknown Group"_s)), 16, 600, 1,
                                             light, content);
        name->setObjectName(u"groupCardName"_s);
        name->setMaxLines(1);
        first->addWidget(name, 1);
        if (group.isHost) {
            QWidget *badge = GroupViews::pill(localizedText(u"hostLabel", u"HOST"_s), Qt::white, AccentColors::amber500, content);
            badge->setObjectName(u"groupHostBadge"_s);
            first->addWidget(badge);
        }
        lines->addLayout(first);
        // With 4 members and the code 12345678 the line reads "4 members  •  12345678".
        VelkaroText *second = groupSectionText(QString::number(group.memberCount) + u" members  •  "_s + group.joinCode.value_or(QString()),
                                               13, 400, 0.6, light, content);
        second->setObjectName(u"groupCardDetails"_s);
        lines->addWidget(second);
        row->addLayout(lines, 1);
        QPointer<RoventoAccountPage> target(page());
        // json is captured by value, so the sheet gets the group as it was when the card was
        // built. A changed group leads to a new card through the comparison in refresh().
        VelkaroButton *chat = VelkaroButton::icon(VelkaroIcons::chatBubble, [target, json] {
            Platform::haptics().lightImpact();
            if (target)
                DriverGroupSheets::showChat(*target, json);
        }, content, true, 40);
        chat->setObjectName(u"groupChatButton"_s);
        VelkaroButton *settings = VelkaroButton::icon(VelkaroIcons::settings, [target, json] {
            Platform::haptics().lightImpact();
            if (target)
                DriverGroupSheets::showSettings(*target, json);
        }, content, true, 40);
        settings->setObjectName(u"groupSettingsButton"_s);
        // The layout treats a spacer as empty and adds its spacing of 12 just once between the
        // buttons, so the distance is 12 - 4 = 8.
        auto *gap = new QSpacerItem(cardButtonGap, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
        row->addWidget(chat);
        row->addItem(gap);
        row->addWidget(settings);
        // These are borrowed pointers: the widgets belong to the card and the spacer to its row.
        // The entry is valid only until refresh() replaces the card.
        m_cardButtons.append({chat, settings, gap, row});
        auto *card = new VelkaroCard(content, this);
        card->setObjectName(u"groupCard"_s);
        return card;
    }

    // All that decides how the section looks, apart from the language, which changeEvent() handles
    // by clearing m_drawn. Anything new that the section draws from the state must be added here,
    // or its changes will not show.
    struct Drawn {
        QList<QJsonObject> groups;
        bool light = false;
        // Compares the groups by content, so a list fetched again with the same values causes no
        // rebuild.
        bool operator==(const Drawn &) const = default;
    };
    // A card's chat and settings buttons, and the gap between them in its row.
    struct CardButtons {
        QWidget *chat;
        QWidget *settings;
        QSpacerItem *gap;
        QHBoxLayout *row;
    };
    // Pulls the settings button towards the chat button: 8 between them instead of the row's 12.
    static constexpr int cardButtonGap = -4;

    QVBoxLayout *m_column;
    std::optional<Drawn> m_drawn;
    QWidget *m_buttonRow = nullptr;
    QList<CardButtons> m_cardButtons;
    // What the buttons were last set to; empty until the first build or the first notifier change.
    std::optional<bool> m_buttonsShown;
};

QWidget *buildDriverGroupSection(RoventoAccountPage &page)
{
    return new DriverGroupSection(page);
}
// Constructed during static initialisation, which hands over the builder without any call from the
// page's code here.
const DriverAccountSectionRegistration driverGroupSectionRegistration(DriverAccountSection::groups, buildDriverGroupSection);

} // namespace
