/*
 * Shows either a spinner or a scrolling column of header, assistant card and conversation rows.
 * Each change of the page state or the app settings runs refresh, which picks the page, rewrites
 * the header and lets rebuildCards take a snapshot of the conversations with one key per row. The
 * row pool builds its cards from that snapshot, so snapshot and keys must be replaced together
 * before the pool reloads. Two animations drive the entrance through transform effects on the
 * sections and rows; once both have ended the effects are removed and later rows get none.
 */
#include "modules/ravevidi/pages/conversation_list_view.h"

#include "modules/ravevidi/pages/messenger_cards.h"
#include "modules/ravevidi/pages/messenger_page.h"
#include "modules/ravevidi/pages/messenger_sheets.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/appearance/page_layout.h"
#include "shared/appearance/transform_effect.h"
#include "shared/messages/chat_icons.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/penvira_refresh_control.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_row_pool.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The unread total's pill: the ink with the surface colour's text.
class Pill final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The ink is looked up at each paint, so a new look needs only a repaint. The radius is half
    // the height, which makes the ends half circles: a pill 24 high gets a radius of 12.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::inkAt(this, 1.0));
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

// Null when the widget has no effect or one of another class, so callers test the result; after
// the entrance that is the normal case.
TransformEffect *effectOf(QWidget *widget)
{
    return qobject_cast<TransformEffect *>(widget->graphicsEffect());
}

// A widget holds one graphics effect and deletes the old one when given another. The test keeps an
// effect already in place, with the look it has reached.
void giveEffect(QWidget *widget)
{
    if (!effectOf(widget))
        widget->setGraphicsEffect(new TransformEffect(widget));
}

} // namespace

// The order matters towards the end: the pool and the three section effects must exist before the
// runs are applied at 0, and refresh comes last because it fills labels, cards and pool together.
ConversationListView::ConversationListView(MessengerPage *page, MessengerPageState *state, QWidget *parent)
    : QWidget(parent), m_page(page), m_state(state), m_stack(new QStackedLayout(this)), m_scroll(new QScrollArea(this)),
      m_headerRun(new QVariantAnimation(this)), m_contentRun(new QVariantAnimation(this))
{
    setObjectName(u"conversationList"_s);
    auto *loading = new QWidget(this);
    loading->setObjectName(u"messengerLoading"_s);
    auto *centre = new QVBoxLayout(loading);
    centre->addWidget(new PenviraLoadingIndicator(80, loading), 0, Qt::AlignCenter);
    // The spinner goes in first and the scroll area second: refresh switches between them by these
    // places, 0 and 1.
    m_stack->addWidget(loading);

    auto *content = new QWidget;
    content->setObjectName(u"messengerContent"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 120);
    column->setSpacing(0);
    // This lambda is no coroutine itself, it only passes a task on. With the state gone it returns
    // one that ends at once; that inner coroutine captures nothing, so it needs nothing from its
    // temporary lambda, which is destroyed with the statement.
    m_refresh = new PenviraSliverRefreshControl([state = m_state]() -> QCoro::Task<void> {
        if (state)
            return state->_loadMessages();
        return []() -> QCoro::Task<void> { co_return; }();
    }, content);
    column->addWidget(m_refresh);

    // --- header ---
    m_headerSection = new QWidget(content);
    m_headerSection->setObjectName(u"messengerHeader"_s);
    auto *header = new QHBoxLayout(m_headerSection);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    m_titleBlock = new QWidget(m_headerSection);
    auto *titles = new QVBoxLayout(m_titleBlock);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(4);
    m_title = new VelkaroText(QString(), VelkaroText::inkStyle(34, 700, 1.0, -0.5), m_titleBlock);
    m_count = new VelkaroText(QString(), VelkaroText::inkStyle(15, 400, 0.5), m_titleBlock);
    m_count->setObjectName(u"conversationCount"_s);
    titles->addWidget(m_title);
    titles->addWidget(m_count);
    header->addWidget(m_titleBlock);
    m_unreadBadge = new Pill(m_headerSection);
    m_unreadBadge->setObjectName(u"unreadTotal"_s);
    auto *badgeRow = new QHBoxLayout(m_unreadBadge);
    badgeRow->setContentsMargins(10, 4, 10, 4);
    m_unreadText = new VelkaroText(QString(), [](const QWidget *context) {
        VelkaroTextStyle style;
        style.size = 13;
        style.weight = 700;
        style.color = VelkaroTheme::surfaceColor(context);
        return style;
    }, m_unreadBadge);
    badgeRow->addWidget(m_unreadText);
    header->addWidget(m_unreadBadge, 0, Qt::AlignVCenter);
    header->addStretch();
    // State and light mode are read when the button is pressed, not when it is made, so the sheet
    // opens in the look of that moment.
    m_blockedButton = VelkaroButton::icon(ChatIcons::personRemove, [this] {
        Platform::haptics().lightImpact();
        if (m_state)
            MessengerSheets::showBlockedUsers(this, m_state, AppSettings::instance().isLightMode(this));
    }, m_headerSection);
    m_blockedButton->setObjectName(u"blockedUsersButton"_s);
    m_settingsButton = VelkaroButton::icon(ChatIcons::tune, [this] {
        if (m_state)
            MessengerSheets::showMessengerSettings(this, m_state, AppSettings::instance().isLightMode(this));
    }, m_headerSection);
    m_settingsButton->setObjectName(u"messengerSettingsButton"_s);
    header->addWidget(m_blockedButton, 0, Qt::AlignVCenter);
    header->addWidget(m_settingsButton, 0, Qt::AlignVCenter);
    column->addWidget(m_headerSection);
    column->addSpacing(32);

    // --- list ---
    m_listSection = new QWidget(content);
    m_listSection->setObjectName(u"messengerListSection"_s);
    m_cards = new QVBoxLayout(m_listSection);
    m_cards->setContentsMargins(0, 0, 0, 20);
    m_cards->setSpacing(0);
    // These callbacks index m_shown and m_shownKey by the same number, so both lists must have
    // equal length and order whenever the pool asks.
    VelkaroRowPool::Rows rows;
    rows.count = [this] { return int(m_shown.size()); };
    rows.key = [this](int index) { return m_shownKey.at(index); };
    rows.build = [this](int index, QWidget *parent) { return buildRow(index, parent); };
    // Cards are alike in height: one built card stands for those not built yet.
    rows.estimate = [this](int, int) { return m_measuredRow > 0 ? m_measuredRow : 96; };
    m_pool = new VelkaroRowPool(m_scroll, std::move(rows), VelkaroRowPool::Anchor::Top, m_listSection);
    m_pool->setObjectName(u"conversationPool"_s);
    connect(m_pool, &VelkaroRowPool::rowBuilt, this, [this](int index, QWidget *row) {
        // A widget without a height for its width answers -1 here; the estimate above takes only
        // values over 0 and then falls back to 96.
        m_measuredRow = row->heightForWidth(m_pool->width());
        if (m_entranceDone)
            return;
        // A card built while the content is still coming in starts at the run's present value, so
        // it joins its neighbours midway instead of standing at its final place.
        giveEffect(row);
        if (TransformEffect *effect = effectOf(row))
            effect->setEntrance(staggeredEntrance(m_contentRun->currentValue().toDouble(), index + 1, false));
    });
    m_cards->addWidget(m_pool);
    // Room the section has beyond its rows (for a moment, while a pin moves the cards and the
    // column is laid out again) stays below them: between the assistant card and the rows it
    // would push the rows away from the view, which then let every card go and built them
    // all again.
    m_cards->addStretch(1);
    column->addWidget(m_listSection);
    column->addStretch();

    PageLayout::centreInScroll(m_scroll, content);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The scroll area turns background filling on for the widget it is given, so this has to come
    // after the content is put in.
    m_scroll->widget()->setAutoFillBackground(false);
    m_refresh->attach(m_scroll);
    m_stack->addWidget(m_scroll);

    // --- entrance: the header at once, the content after the first frame ---
    for (QWidget *section : {m_headerSection, m_titleBlock, m_listSection})
        giveEffect(section);
    // Both runs keep the default linear curve: applyHeaderRun eases the value itself, and the
    // content's value is handed on as plain progress.
    m_headerRun->setDuration(VelkaroTheme::animationMs(400ms));
    m_headerRun->setStartValue(0.0);
    m_headerRun->setEndValue(1.0);
    m_contentRun->setDuration(VelkaroTheme::animationMs(800ms));
    m_contentRun->setStartValue(0.0);
    m_contentRun->setEndValue(1.0);
    connect(m_headerRun, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyHeaderRun(v.toDouble()); });
    connect(m_contentRun, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyContentRun(v.toDouble()); });
    // Either run may end last, so both report to finishEntrance, which waits until neither is
    // running.
    connect(m_headerRun, &QVariantAnimation::finished, this, &ConversationListView::finishEntrance);
    connect(m_contentRun, &QVariantAnimation::finished, this, &ConversationListView::finishEntrance);
    // Sets the starting looks by hand: the content run does not start before the first show, and
    // until then no value would arrive to set them.
    applyHeaderRun(0);
    applyContentRun(0);
    m_headerRun->start();

    connect(state, &MessengerPageState::changed, this, &ConversationListView::refresh);
    connect(&AppSettings::instance(), &AppSettings::changed, this, &ConversationListView::refresh);
    refresh();
}

// Only the first show plays the content's entrance. The zero timer lets the event loop turn first;
// if the view is hidden again by then, the run is set to its end and the content takes its final
// look without moving.
void ConversationListView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_contentStarted)
        return;
    m_contentStarted = true;
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            m_contentRun->start();
        else
            m_contentRun->setCurrentTime(m_contentRun->duration());
    });
}

// The title block slides down into place as the eased value grows: its vertical offset is -20 at
// 0, -10 at 0.5 and 0 at 1.
void ConversationListView::applyHeaderRun(double value)
{
    const double eased = VelkaroTheme::easeOut().valueForProgress(value);
    if (TransformEffect *effect = effectOf(m_titleBlock))
        effect->setLook(eased, 1.0, QPointF(0.5, 0.5), QPointF(0, -20 * (1 - eased)));
}

// Moves the whole header section as well as the list, so the title block, which lies inside it, is
// under both runs at once.
void ConversationListView::applyContentRun(double value)
{
    if (TransformEffect *effect = effectOf(m_headerSection))
        effect->setEntrance(staggeredEntrance(value, 0, false));
    if (TransformEffect *effect = effectOf(m_listSection))
        effect->setEntrance(staggeredEntrance(value, 1, true));
    // The AI card enters with the list; card n (from 0) is section n + 1.
    for (int index : m_pool->liveIndexes()) {
        if (TransformEffect *effect = effectOf(m_pool->liveRow(index)))
            effect->setEntrance(staggeredEntrance(value, index + 1, false));
    }
}

// The header run starts in the constructor and may end before the view is ever shown. The content
// run is then not running either, and without the m_contentStarted test its effects would be
// dropped before it had played.
void ConversationListView::finishEntrance()
{
    if (m_headerRun->state() == QAbstractAnimation::Running || m_contentRun->state() == QAbstractAnimation::Running
        || !m_contentStarted)
        return;
    // From here on rowBuilt leaves new cards without an effect.
    m_entranceDone = true;
    // At rest for good: the sections draw directly again.
    for (QWidget *section : {m_headerSection, m_titleBlock, m_listSection})
        section->setGraphicsEffect(nullptr);
    for (QWidget *row : m_pool->liveRows()) {
        // Only the entrance's own effect is removed; a row with an effect of another class keeps
        // it.
        if (effectOf(row))
            row->setGraphicsEffect(nullptr);
    }
}

// Covers just the rows the pool has built at this moment, so the list can be shorter than the
// number of conversations.
QList<VelkaroSwipeAction *> ConversationListView::conversationRows() const
{
    QList<VelkaroSwipeAction *> rows;
    for (QWidget *row : m_pool->liveRows()) {
        if (auto *swipe = qobject_cast<VelkaroSwipeAction *>(row))
            rows << swipe;
    }
    return rows;
}

void ConversationListView::refresh()
{
    if (!m_state)
        return;
    // Read once and passed down, so the row keys and the cards of one refresh agree on the look.
    const bool light = AppSettings::instance().isLightMode(this);
    m_stack->setCurrentIndex(m_state->_isLoading ? 0 : 1);
    rebuildHeader(light);
    rebuildCards(light);
}

void ConversationListView::rebuildHeader(bool)
{
    m_title->setText(localizedText(u"messages", u"Messages"_s));
    // Counts the same list the cards are made from, while the unread total is the state's own
    // figure and is not summed here.
    m_count->setText(QString::number(m_state->_getUniqueConversations().size()) + u" Conversations"_s);
    m_unreadBadge->setVisible(m_state->_unreadCount > 0);
    m_unreadText->setText(QString::number(m_state->_unreadCount));
    m_blockedButton->setVisible(!m_state->_isChatOpen);
    m_settingsButton->setVisible(!m_state->_isChatOpen);
}

// Compares a key per conversation with the keys shown last and touches the cards only when
// something differs. The look is part of each key, so switching it gives every row a new one.
void ConversationListView::rebuildCards(bool light)
{
    const QList<ConversationRecord> &conversations = m_state->_getUniqueConversations();
    QStringList key;
    key.reserve(conversations.size());
    for (const ConversationRecord &c : conversations) {
        // The separator keeps neighbouring fields apart: without it id 1 with name 23 would equal
        // id 12 with name 3. Writing it as a bar, a pinned conversation with 2 unread in the light
        // look ends in |2|p|l.
        key << c.id + u'\x1f' + c.otherPerson + u'\x1f' + c.lastMessage + u'\x1f' + c.lastMessageTime + u'\x1f'
                   + QString::number(c.unreadCount) + (m_state->isPinned(c.id) ? u"\x1fp"_s : QString())
                   + (light ? u"\x1fl"_s : QString());
    }
    // The card is tested first because on the first run an empty list has the same key as the
    // still empty m_shownKey, and the assistant card must be made even then.
    if (m_aiCard && key == m_shownKey && light == m_shownLight)
        return;
    if (!m_aiCard) {
        m_aiCard = newAiCard(light);
        m_cards->insertWidget(0, m_aiCard);
        m_cards->insertSpacing(1, 8);
    } else if (light != m_shownLight) {
        PembyAiCard *card = newAiCard(light);
        // The layout hands back the old card's item, which the caller has to delete; the card
        // itself is not deleted with it and is retired below. The new card takes the same slot, so
        // the spacing after it stays right.
        delete m_cards->replaceWidget(m_aiCard, card);
        m_aiCard->hide();
        m_aiCard->setParent(nullptr);
        m_aiCard->deleteLater();
        m_aiCard = card;
    }
    // The pool calls back into these members while reloading, so all three are set before it is
    // told.
    m_shownKey = std::move(key);
    m_shownLight = light;
    m_shown = conversations;
    // Cards whose text, badge and pin stayed keep their widget.
    m_pool->reload();
}

// The look is fixed in the card and in its open action, which is why rebuildCards replaces the
// card when the look changes.
PembyAiCard *ConversationListView::newAiCard(bool light)
{
    auto *card = new PembyAiCard(light, [this, light] { m_page->_openPembyAiChat(light); }, m_listSection);
    // Its own height always: while the rows are rebuilt (a pin moves every card) the section
    // is taller than its rows for a moment, and a card that took the rest was drawn, through
    // its rounded-corner effect, as a picture thousands of pixels tall.
    card->setSizePolicy(card->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    return card;
}

QWidget *ConversationListView::buildRow(int index, QWidget *parent)
{
    const ConversationRecord &conversation = m_shown.at(index);
    const QString name = conversation.otherPerson;
    // A conversation without an id is pinned under the other person's name: an empty id with the
    // name Ann gives Ann.
    const QString id = conversation.id.isEmpty() ? name : conversation.id;
    ConversationRowActions actions;
    // The row's actions hold its own conversation: a card kept while others move reaches it.
    actions.open = [this, name, messages = conversation.messages] { m_page->_openChatView(name, messages); };
    // Holds the state rather than the view, and checks it at the time of the press.
    actions.togglePin = [state = m_state, id] {
        if (state)
            state->_togglePinChat(id);
    };
    actions.remove = [this, name] { _showDeleteChatConfirmation(name); };
    return buildConversationRow(m_state, conversation, m_state->isPinned(id), m_shownLight, std::move(actions), parent);
}

// The answer arrives later, so the state is tested again then. Passing this view as context ties
// the continuation to its lifetime, and an empty answer reads as false and deletes nothing.
void ConversationListView::_showDeleteChatConfirmation(const QString &name)
{
    const bool light = AppSettings::instance().isLightMode(this);
    MessengerSheets::showDeleteChatConfirmation(this, name, light).then(this, [this, name](const QVariant &answer) {
        if (answer.toBool() && m_state)
            m_state->_deleteChatWithUser(name);
    });
}
