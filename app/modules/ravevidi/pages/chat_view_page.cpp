#include "modules/ravevidi/pages/chat_view_page.h"

#include "modules/ravevidi/pages/chat_bubbles.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/messages/chat_bubble_parts.h"
#include "shared/messages/chat_icons.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_row_pool.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A column at most `width` wide, centred at the top of its row.
QWidget *centred(QWidget *column, int width)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    column->setMaximumWidth(width);
    layout->addStretch(1);
    layout->addWidget(column, 100);
    layout->addStretch(1);
    return row;
}

} // namespace

ChatViewPage::ChatViewPage(QString otherPerson, const QList<MessageRecord> &messages,
                           ChatViewPageState::SendAction onSendMessage, std::optional<qint64> orderId, QWidget *parent)
    : AppView(parent), m_light(AppSettings::instance().isLightMode(parent)), m_scrollRun(new QVariantAnimation(this))
{
    setObjectName(u"ChatViewPage"_s);
    setAutoFillBackground(true);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(24, 20, 24, 20);
    page->setSpacing(16);

    // --- header ---
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(chatBackButton(this));
    header->addWidget(new ChatAvatar(otherPerson, ChatAvatar::Look::Partner, 44, 20, 15, this));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_name = new VelkaroText(otherPerson, VelkaroText::inkStyle(20, 700, 1.0), this);
    m_name->setObjectName(u"chatPartner"_s);
    m_name->setMaxLines(1);
    m_count = new VelkaroText(QString(), VelkaroText::inkStyle(14, 400, 0.6), this);
    m_count->setObjectName(u"messageCount"_s);
    titles->addWidget(m_name);
    titles->addWidget(m_count);
    header->addLayout(titles, 1);
    page->addLayout(header);

    // --- messages ---
    auto *body = new QWidget;
    m_stack = new QStackedLayout(body);
    auto *loading = new QWidget(body);
    loading->setObjectName(u"chatLoading"_s);
    auto *centre = new QVBoxLayout(loading);
    centre->addWidget(new PenviraLoadingIndicator(80, loading), 0, Qt::AlignCenter);
    m_stack->addWidget(loading);
    m_scroll = new QScrollArea(body);
    m_scroll->setObjectName(u"messageList"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // While the chat runs to its end the view follows the run alone. A scroll from elsewhere in
    // those 300 ms would show another place for one frame before the run's next step pulls the
    // view back, and build, measure and draw that place's bubbles for it. It is put back before
    // the area moves the bubbles or the list builds any (the bar is connected here before the
    // area connects its own); the list keeping what is on screen in place as heights become
    // known still moves the view.
    auto *scrollBar = new QScrollBar(Qt::Vertical);
    connect(scrollBar, &QScrollBar::valueChanged, this, [this, scrollBar](int value) {
        if (!isScrollingToBottom() || (m_rows != nullptr && m_rows->isPlacingRows()))
            return;
        const int onTheRun = m_scrollRun->currentValue().toInt();
        if (value != onTheRun)
            scrollBar->setValue(onTheRun);
    });
    m_scroll->setVerticalScrollBar(scrollBar);
    // Only the bubbles near the view exist; the newest sit at the bottom of a short chat.
    VelkaroRowPool::Rows bubbles;
    bubbles.count = [this] { return int(m_state->messages.size()); };
    bubbles.key = [this](int index) { return rowKey(index); };
    bubbles.build = [this](int index, QWidget *parent) -> QWidget * {
        return new ChatBubbleRow(m_state, m_state->messages.at(index), m_light, parent);
    };
    bubbles.estimate = [this](int index, int width) {
        return ChatBubbleRow::estimatedHeight(m_state->messages.at(index), width, m_metrics);
    };
    // A bubble scrolled away from shows the next text message of its kind that comes near.
    bubbles.kind = [this](int index) { return ChatBubbleRow::recycleKind(m_state, m_state->messages.at(index), m_light); };
    bubbles.rebind = [this](int index, QWidget *row) {
        return static_cast<ChatBubbleRow *>(row)->showLine(m_state, m_state->messages.at(index), m_light);
    };
    m_stack->addWidget(m_scroll);
    page->addWidget(centred(body, 980), 1);

    // --- input bar ---
    auto *bar = new QWidget;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(0, 0, 0, 0);
    barRow->setSpacing(10);
    VelkaroTextField::Options options;
    options.hint = localizedText(u"typeAMessage", u"Type a message..."_s);
    options.textInputAction = VelkaroTextField::InputAction::Send;
    options.fillColor = VelkaroTheme::withAlpha(VelkaroTheme::ink(m_light), 0.05);
    options.onSubmitted = [this](const QString &) { sendTyped(); };
    m_input = new VelkaroTextField(options, bar);
    m_input->setObjectName(u"messageInput"_s);
    // Every change, typed or set here, so the button follows the text.
    connect(m_input->lineEdit(), &QLineEdit::textChanged, this, &ChatViewPage::inputChanged);
    barRow->addWidget(m_input, 1);
    m_send = VelkaroButton::icon(ChatIcons::arrowUpward, {}, bar, false, 38);
    m_send->setObjectName(u"sendButton"_s);
    barRow->addWidget(m_send, 0, Qt::AlignVCenter);
    page->addWidget(centred(bar, 980));

    m_scrollRun->setEasingCurve(VelkaroTheme::easeOut());
    connect(m_scrollRun, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_scroll->verticalScrollBar()->setValue(value.toInt()); });
    // Bubbles measured on the way can move the end: the run ends there all the same.
    connect(m_scrollRun, &QVariantAnimation::finished, this,
            [this] { m_scroll->verticalScrollBar()->setValue(m_scroll->verticalScrollBar()->maximum()); });

    // The state starts an order chat's reload at once; `refresh` below shows its loading flag.
    m_state = new ChatViewPageState(std::move(otherPerson), messages, std::move(onSendMessage), orderId, this);
    m_metrics = ChatBubbleRow::Metrics::current();
    m_rows = new VelkaroRowPool(m_scroll, std::move(bubbles), VelkaroRowPool::Anchor::Bottom);
    m_rows->setObjectName(u"messageRows"_s);
    m_rows->setContentsMargins(0, 0, 8, 0);
    m_rows->setSpacing(2);
    // Two views' worth: the place the reader scrolled to and the one a run to the end passes
    // in the same frame each keep their bubbles.
    m_rows->setSpareRows(48);
    m_rows->setAutoFillBackground(false);
    m_rows->becomeHostWidget();
    connect(m_state, &ChatViewPageState::changed, this, &ChatViewPage::refresh);
    connect(m_state, &ChatViewPageState::reloaded, this, [this] {
        // A reader scrolled up into the chat keeps the place; one at the end follows it.
        const bool atEnd = m_rows->isAtEnd();
        rebuildRows();
        if (atEnd)
            QTimer::singleShot(Platform::clock().scaled(100ms), this, &ChatViewPage::_scrollToBottom);
    });
    // `changed` came first and built the new bubble.
    connect(m_state, &ChatViewPageState::appended, this, [this] {
        QTimer::singleShot(Platform::clock().scaled(100ms), this, &ChatViewPage::_scrollToBottom);
    });
    connect(m_state, &ChatViewPageState::sendFailed, this, [this](const QString &text) {
        if (m_input->text().isEmpty())
            m_input->setText(text);
        TopNotification::error(this, localizedText(u"failedToSendMessage", u"Failed to send message"_s));
    });
    applyColours();
    refresh();
    inputChanged();
}

ChatViewPage::~ChatViewPage() = default;

void ChatViewPage::applyColours()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, m_light ? Qt::white : Qt::black);
    palette.setColor(QPalette::WindowText, m_light ? Qt::black : Qt::white);
    setPalette(palette);
}

void ChatViewPage::appearanceChanged()
{
    const bool light = AppSettings::instance().isLightMode(parentWidget());
    if (light == m_light)
        return;
    m_light = light;
    applyColours();
    rebuildRows();
}

void ChatViewPage::showEvent(QShowEvent *event)
{
    AppView::showEvent(event);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    QTimer::singleShot(0, this, &ChatViewPage::_scrollToBottom);
}

QString ChatViewPage::rowKey(int index) const
{
    // A bubble's look follows its delivery, so a change of it builds that bubble again.
    const ChatViewPageState::Line &line = m_state->messages.at(index);
    QString key = QString::number(m_generation) + u':' + QString::number(index);
    if (line.localKey != 0)
        key += u':' + QString::number(line.localKey) + u':' + QString::number(int(line.delivery));
    return key;
}

QList<ChatBubbleRow *> ChatViewPage::rows() const
{
    QList<ChatBubbleRow *> rows;
    for (QWidget *row : m_rows->liveRows())
        rows.append(static_cast<ChatBubbleRow *>(row));
    return rows;
}

void ChatViewPage::rebuildRows()
{
    ++m_generation;
    m_metrics = ChatBubbleRow::Metrics::current();
    m_keyed.clear();
    reloadChangedRows();
}

void ChatViewPage::refresh()
{
    m_stack->setCurrentIndex(m_state->isLoading ? 0 : 1);
    m_count->setText(QString::number(m_state->messages.size()) + u" messages"_s);
    // Rows whose key stays keep their bubble: an appended message or a changed delivery
    // builds one row.
    reloadChangedRows();
}

void ChatViewPage::reloadChangedRows()
{
    // A row's key is its place, and for a message sent from here its delivery: the rows
    // before the first whose key parts changed keep their keys, and the pool is told so
    // (a long chat asks no key of its ten thousand rows for one message appended).
    const qsizetype count = m_state->messages.size();
    qsizetype first = 0;
    const qsizetype common = std::min(count, qsizetype(m_keyed.size()));
    while (first < common) {
        const ChatViewPageState::Line &line = m_state->messages.at(first);
        if (m_keyed[size_t(first)] != KeyParts{line.localKey, line.delivery})
            break;
        ++first;
    }
    m_keyed.resize(size_t(count));
    for (qsizetype i = first; i < count; ++i) {
        const ChatViewPageState::Line &line = m_state->messages.at(i);
        m_keyed[size_t(i)] = KeyParts{line.localKey, line.delivery};
    }
    m_rows->reloadFrom(int(first));
}

void ChatViewPage::inputChanged()
{
    const bool enabled = ChatViewPageState::canSend(m_input->text());
    m_send->setOnPressed(enabled ? std::function<void()>([this] { sendTyped(); }) : std::function<void()>());
}

void ChatViewPage::sendTyped()
{
    const QString text = m_input->text();
    if (!ChatViewPageState::canSend(text))
        return;
    m_input->setText(QString());
    inputChanged();
    m_state->send(text);
}

bool ChatViewPage::isScrollingToBottom() const
{
    return m_scrollRun->state() == QAbstractAnimation::Running;
}

void ChatViewPage::_scrollToBottom()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    if (!m_scroll->isVisible())
        return;
    if (bar->value() >= bar->maximum())
        return;
    m_scrollRun->stop();
    m_scrollRun->setDuration(VelkaroTheme::animationMs(300ms));
    m_scrollRun->setStartValue(bar->value());
    m_scrollRun->setEndValue(bar->maximum());
    m_scrollRun->start();
}
