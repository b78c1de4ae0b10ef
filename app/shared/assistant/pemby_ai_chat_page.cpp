/*
 * Builds the chat screen out of widgets and keeps them in step with a PembyAiChatState, which
 * holds the messages. The send button and the text field both call sendTyped, which hands the text
 * to the state. The state answers with signals: changed runs sync, which adds rows for new
 * messages, swaps the typing indicator in or out and reapplies the widths. Rows are matched to
 * messages by index, so a removal has to reach sync before new messages are appended. The state
 * must exist before the widgets are built, because isMerchant reads its variant.
 */
#include "shared/assistant/pemby_ai_chat_page.h"

#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/appearance/transform_effect.h"
#include "shared/assistant/pemby_ai_widgets.h"
#include "shared/assistant/pemby_logo.h"
#include "shared/messages/chat_icons.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QColor violet(0xFF6C63FFu);
const QColor teal(0xFF3ECFCFu);
using AccentColors::systemRed;

// The painted box of one bubble, in the look of its variant.
class AiBubbleFrame final : public QWidget {
public:
    AiBubbleFrame(bool merchant, bool user, bool light, QColor assistant, QWidget *parent)
        : QWidget(parent), m_merchant(merchant), m_user(user), m_light(light), m_assistant(assistant)
    {
        setObjectName(user ? u"userBubble"_s : u"assistantBubble"_s);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QRectF box = QRectF(rect());
        if (!m_merchant)
            box.adjust(0, 0, 0, -3);   // room for the shadow
        const QPainterPath shape = outline(box);
        if (!m_merchant) {
            // Three faint layers stand in for a blur. They sit 2 lower than the box and widen by i
            // * 0.5, so the last reaches 1.5 further out at the sides. Where they overlap their
            // alpha adds up, which makes the edge fade. They are painted before the bubble, which
            // then covers their middle.
            for (int i = 1; i <= 3; ++i)
                painter.fillPath(outline(box.translated(0, 2).adjusted(-i * 0.5, 0, i * 0.5, i * 0.5)), QColor(0, 0, 0, 4));
        }
        if (m_user && !m_merchant) {
            QLinearGradient gradient(box.topLeft(), box.topRight());
            gradient.setColorAt(0, violet);
            gradient.setColorAt(1, teal);
            painter.fillPath(shape, gradient);
        } else if (m_user) {
            painter.fillPath(shape, m_light ? Qt::black : Qt::white);
        } else {
            painter.fillPath(shape, m_assistant);
        }
    }

private:
    // Radius 18; the driver's bubbles keep 4 at the bottom corner on the speaker's side.
    QPainterPath outline(const QRectF &box) const
    {
        const qreal r = 18;
        // For the merchant tight equals r, so the four corners come out alike. A driver's user
        // bubble gets 18 at the bottom left and 4 at the bottom right, an assistant bubble the
        // reverse.
        const qreal tight = m_merchant ? r : 4;
        const qreal bottomLeft = m_user ? r : tight;
        const qreal bottomRight = m_user ? tight : r;
        QPainterPath path;
        // The path runs clockwise from the end of the top left corner. Qt counts angles
        // anticlockwise from three o'clock, so a start of 90 with a sweep of -90 leads from the
        // top to the right side. arcTo adds the straight edge to the next arc by itself. Corners
        // of 18 need a box at least 36 wide, or the arcs run into each other.
        path.moveTo(box.left() + r, box.top());
        path.arcTo(QRectF(box.right() - 2 * r, box.top(), 2 * r, 2 * r), 90, -90);
        path.arcTo(QRectF(box.right() - 2 * bottomRight, box.bottom() - 2 * bottomRight, 2 * bottomRight, 2 * bottomRight),
                   0, -90);
        path.arcTo(QRectF(box.left(), box.bottom() - 2 * bottomLeft, 2 * bottomLeft, 2 * bottomLeft), 270, -90);
        path.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 180, -90);
        path.closeSubpath();
        return path;
    }

    bool m_merchant;
    bool m_user;
    bool m_light;
    QColor m_assistant;
};

void setTextColour(QLabel *label, QColor colour)
{
    // Works on a copy of the label's own palette, so the other roles keep their colours. QLabel
    // draws its text with WindowText.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

} // namespace

// The state loads the stored history in its own constructor, before a signal is connected here.
// That is why the body ends with a direct call of sync: no changed signal announces the restored
// messages.
PembyAiChatPage::PembyAiChatPage(PembyAiVariant variant, bool light, QWidget *parent)
    : AppView(parent), m_state(new PembyAiChatState(variant, this)), m_light(light), m_scrollRun(new QVariantAnimation(this))
{
    setObjectName(isMerchant() ? u"PembyAiChatPage"_s : u"RoventoPembyAiChatPage"_s);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, light ? Qt::white : Qt::black);
    palette.setColor(QPalette::WindowText, textColour());
    setPalette(palette);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_frame = new QWidget(this);
    // The centring takes effect once applyLayout fixes the frame to a width smaller than the page.
    outer->addWidget(m_frame, 1, Qt::AlignHCenter);
    auto *page = new QVBoxLayout(m_frame);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    buildHeader(page);
    auto *line = new QWidget(m_frame);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, VelkaroTheme::withAlpha(textColour(), 0.06));
    line->setPalette(linePalette);
    page->addWidget(line);

    // --- the conversation, in its column ---
    auto *area = new QWidget(m_frame);
    auto *areaRow = new QHBoxLayout(area);
    areaRow->setContentsMargins(0, 0, 0, 0);
    m_column = new QWidget(area);
    m_stack = new QStackedLayout(m_column);
    m_welcome = new AnimatedWelcome(textColour(), light, m_column);
    m_stack->addWidget(m_welcome);
    m_scroll = new QScrollArea(m_column);
    m_scroll->setObjectName(u"pembyMessages"_s);
    auto *list = new QWidget;
    m_list = new QVBoxLayout(list);
    m_list->setContentsMargins(16, 16, 16, 16);
    m_list->setSpacing(10);
    // This stretch has to stay the last item. It holds a short conversation at the top, and sync
    // inserts in front of it.
    m_list->addStretch();
    // The list is created without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(list);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which switches the widget's background filling on. Set earlier
    // it would be undone, and the list would paint over the page's colour.
    list->setAutoFillBackground(false);
    m_stack->addWidget(m_scroll);
    // The column asks for 100 of 102 parts, so a narrow page gives it nearly the whole width. Once
    // it reaches the maximum set by applyLayout, the two equal stretches share the rest and centre
    // it.
    areaRow->addStretch(1);
    areaRow->addWidget(m_column, 100);
    areaRow->addStretch(1);
    page->addWidget(area, 1);
    buildInputBar();
    page->addWidget(m_inputRow);

    m_scrollRun->setEasingCurve(VelkaroTheme::easeOut());
    connect(m_scrollRun, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_scroll->verticalScrollBar()->setValue(value.toInt()); });
    connect(m_state, &PembyAiChatState::changed, this, &PembyAiChatPage::sync);
    // The field is emptied on this signal and not in sendTyped, so text the state turns down, such
    // as one submitted while an answer is pending, stays in the field.
    connect(m_state, &PembyAiChatState::inputConsumed, this, [this] { m_input->setText(QString()); });
    connect(m_state, &PembyAiChatState::scrollRequested, this, &PembyAiChatPage::_scrollToBottom);
    connect(m_state, &PembyAiChatState::notice, this,
            [this](NotificationType type, const QString &message) { TopNotification::show(this, message, type); });
    if (!isMerchant()) {
        // The frame starts fully transparent and stays so until showEvent runs the entrance.
        // m_entrance remains null for the merchant, which is how showEvent tells that there is
        // nothing to play.
        m_entrance = new TransformEffect(m_frame, 0);
        m_entrance->setLook(0, 1, QPointF(0.5, 0.5), QPointF());
        m_frame->setGraphicsEffect(m_entrance);
    }
    sync();
    // A restored conversation opens at its newest message.
    if (!m_state->_messages.isEmpty())
        _scrollToBottom();
}

PembyAiChatPage::~PembyAiChatPage() = default;

QColor PembyAiChatPage::textColour() const
{
    return m_light ? Qt::black : Qt::white;
}

QColor PembyAiChatPage::assistantBubbleColour() const
{
    // The merchant's colours are translucent and tint the page behind them, about 6 % black or 14
    // % white. The driver's are opaque, so the shadow layers painted under the bubble do not show
    // through.
    if (isMerchant())
        return m_light ? QColor(0, 0, 0, 15) : QColor(255, 255, 255, 36);
    return m_light ? QColor(Qt::white) : QColor(0xFF0A0A0Au);
}

qreal PembyAiChatPage::bubbleWidthLimit(PembyAiVariant variant, qreal windowWidth, qreal columnWidth)
{
    // The branch above 820 is reached in the narrow layout, since the wide one holds the column at
    // 760. A merchant page 1200 wide gets 760 * 0.72 = 547.2, one 900 wide gets 620 and one 500
    // wide gets 390. The comparisons are strict: a column of exactly 600 still takes 78 %, which
    // is 468.
    if (variant == PembyAiVariant::Driver)
        return windowWidth * 0.75;
    if (columnWidth > 820)
        return 620;
    return columnWidth > 600 ? columnWidth * 0.72 : columnWidth * 0.78;
}

bool PembyAiChatPage::showsSendSpinner() const
{
    // Asks relative to the button, so the answer is right even while the page itself is not on
    // screen, where isVisible would be false.
    return m_sendSpinner->isVisibleTo(m_send);
}

bool PembyAiChatPage::showsWelcome() const
{
    return m_stack->currentWidget() == m_welcome;
}

void PembyAiChatPage::buildHeader(QVBoxLayout *page)
{
    auto *header = new QWidget(m_frame);
    header->setObjectName(u"pembyHeader"_s);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    const qreal buttonSize = 40;
    VelkaroButton *back = VelkaroButton::icon(VelkaroIcons::arrowBack, [this] {
        if (isMerchant())
            Platform::haptics().lightImpact();
        // Without a navigator around the page there is nothing to pop, and the press has no
        // further effect.
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    }, header, !isMerchant(), buttonSize);
    back->setObjectName(u"backButton"_s);
    row->addWidget(back);
    row->addWidget(new PembyLogo(40, -1, m_light, header));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(u"PembyAI"_s, header);
    title->setObjectName(u"pembyTitle"_s);
    title->setFont(VelkaroTheme::font(isMerchant() ? 18 : 16, 700));
    setTextColour(title, textColour());
    titles->addWidget(title);
    auto *status = new QHBoxLayout;
    status->setSpacing(6);
    const QColor statusColour = isMerchant() ? VelkaroTheme::withAlpha(textColour(), 0.55) : teal;
    status->addWidget(new PulsingDot(isMerchant() ? 6 : 7, statusColour, header));
    auto *online = new QLabel(localizedText(u"online", u"Online"_s), header);
    online->setFont(VelkaroTheme::font(12, 500));
    setTextColour(online, statusColour);
    status->addWidget(online);
    status->addStretch();
    titles->addLayout(status);
    // The titles take the free width, which pushes the delete button to the far edge.
    row->addLayout(titles, 1);
    m_delete = VelkaroButton::icon(VelkaroIcons::deleteIcon, [this] {
        if (isMerchant())
            Platform::haptics().lightImpact();
        _confirmClearPembyMessages();
    }, header, !isMerchant(), isMerchant() ? 40 : 36);
    m_delete->setObjectName(u"deleteHistoryButton"_s);
    if (isMerchant())
        m_delete->setBackgroundColor(QColor(Qt::transparent));
    row->addWidget(m_delete);
    page->addWidget(header);
}

void PembyAiChatPage::buildInputBar()
{
    m_inputRow = new QWidget(m_frame);
    m_inputRow->setObjectName(u"pembyInputBar"_s);
    if (!isMerchant()) {
        m_inputRow->setAutoFillBackground(true);
        QPalette palette = m_inputRow->palette();
        palette.setColor(QPalette::Window, m_light ? QColor(Qt::white) : QColor(0xFF0A0A0Au));
        m_inputRow->setPalette(palette);
    }
    auto *outer = new QHBoxLayout(m_inputRow);
    outer->setContentsMargins(16, 10, 16, 16);
    m_inputInner = new QWidget(m_inputRow);
    auto *row = new QHBoxLayout(m_inputInner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    VelkaroTextField::Options options;
    options.hint = localizedText(u"messagePembyAi", u"Message PembyAI…"_s);
    options.textInputAction = VelkaroTextField::InputAction::Send;
    // The submitted text is ignored because sendTyped reads the field itself, so the keyboard and
    // the button take the same path.
    options.onSubmitted = [this](const QString &) { sendTyped(); };
    m_input = new VelkaroTextField(options, m_inputInner);
    m_input->setObjectName(u"pembyInput"_s);
    row->addWidget(m_input, 1);
    m_send = VelkaroButton::icon(ChatIcons::arrowUpward, [this] { sendTyped(); }, m_inputInner, false, 50);
    m_send->setObjectName(u"pembySendButton"_s);
    if (isMerchant()) {
        m_send->setBackgroundColor(m_light ? QColor(Qt::black) : QColor(Qt::white));
        m_send->setForegroundColor(m_light ? QColor(Qt::white) : QColor(Qt::black));
    } else {
        m_send->setBackgroundColor(violet);
        m_send->setForegroundColor(QColor(Qt::white));
    }
    // While a question is pending the arrow gives way to a spinner and the button does nothing.
    m_sendSpinner = new PenviraLoadingIndicator(20, m_send);
    // The spinner is a child of the button but in no layout, so sync has to centre it by hand.
    m_sendSpinner->setObjectName(u"sendSpinner"_s);
    m_sendSpinner->hide();
    row->addWidget(m_send, 0, Qt::AlignVCenter);
    outer->addStretch(1);
    outer->addWidget(m_inputInner, 100);
    outer->addStretch(1);
}

void PembyAiChatPage::sendTyped()
{
    // The returned task is not awaited. The page learns of progress and outcome through the
    // state's signals, and blank text or a second question during a pending one is turned down
    // inside _sendMessage.
    m_state->_sendMessage(m_input->text());
}

void PembyAiChatPage::resizeEvent(QResizeEvent *event)
{
    AppView::resizeEvent(event);
    applyLayout();
}

void PembyAiChatPage::showEvent(QShowEvent *event)
{
    AppView::showEvent(event);
    // Show events come again whenever the page is hidden and shown, so m_entered keeps the
    // entrance from starting twice.
    if (m_entered || m_entrance == nullptr)
        return;
    m_entered = true;
    // The driver page fades in and rises from 4 % of its height, once.
    auto *run = new QVariantAnimation(this);
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    run->setDuration(VelkaroTheme::animationMs(500ms));
    run->setEasingCurve(VelkaroTheme::easeOut());
    // Opacity follows v while the offset shrinks with 1 - v. On a page 800 high the frame starts
    // 32 lower and is 16 lower when v is 0.5. The height is read at each step, so a resize during
    // the run is taken into account.
    connect(run, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        if (m_entrance)
            m_entrance->setLook(v.toDouble(), 1, QPointF(0.5, 0.5), QPointF(0, 0.04 * height() * (1 - v.toDouble())));
    });
    connect(run, &QVariantAnimation::finished, this, [this, run] {
        // Clearing the effect deletes it, so m_entrance has to be reset along with it or it would
        // dangle.
        m_frame->setGraphicsEffect(nullptr);
        m_entrance = nullptr;
        run->deleteLater();
    });
    run->start();
}

void PembyAiChatPage::applyLayout()
{
    const int available = width();
    m_wide = isMerchant() && isWide(available);
    // At a width of 960 the frame becomes 912, which leaves 24 on either side; from 1148 on it
    // stays at 1100. The narrow layout uses the full width.
    const int frameWidth = m_wide ? std::min(1100, available - 48) : available;
    m_frame->setFixedWidth(std::max(0, frameWidth));
    const int column = m_wide ? 760 : frameWidth;
    m_column->setMaximumWidth(column);
    m_inputInner->setMaximumWidth(column);
    // The driver's limit follows the window and the merchant's the column. The cast drops the
    // fraction, so 547.2 becomes 547.
    const int limit = int(bubbleWidthLimit(m_state->variant, window()->width(), std::min(column, frameWidth)));
    for (QWidget *row : std::as_const(m_rows)) {
        // The bubble is found by its object name at any depth of the row. If buildRow gave it
        // another name, the limit would silently stop applying.
        if (QWidget *bubble = row->findChild<QWidget *>(u"bubbleBox"_s))
            bubble->setMaximumWidth(limit);
    }
}

// Builds the row for one message from the state as it stands. Whether it types or animates is
// settled here once, from _typingIndex and _animatedIndices, so the state must set both before it
// emits changed. The row has no parent until sync inserts it into the list.
QWidget *PembyAiChatPage::buildRow(int index)
{
    const PembyChatMessage &message = m_state->_messages[index];
    const bool user = message.isUser();
    auto *row = new QWidget;
    row->setObjectName(u"pembyRow"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *frame = new AiBubbleFrame(isMerchant(), user, m_light, assistantBubbleColour(), row);
    auto *box = new QVBoxLayout(frame);
    // The driver's 13 at the bottom is the same 10 plus the 3 that the frame leaves free under the
    // bubble, so the text looks evenly padded.
    box->setContentsMargins(14, 10, 14, isMerchant() ? 10 : 13);
    // The merchant's user bubble is black on a light page and white on a dark one, so its text
    // takes the opposite colour. On the driver's gradient the text is white in both.
    const QColor colour = user ? (isMerchant() ? (m_light ? Qt::white : Qt::black) : QColor(Qt::white)) : textColour();
    QLabel *text = nullptr;
    // The callbacks below hold this guarded pointer instead of the page, so one that arrives after
    // the state is gone does nothing.
    QPointer<PembyAiChatState> state(m_state);
    const bool typing = !user && m_state->_typingIndex == index;
    if (typing) {
        text = new TypewriterText(message.text, [state] {
            if (state)
                state->typingFinished();
        }, frame);
        text->setFont(VelkaroTheme::font(15, 400));
        if (isMerchant()) {
            // The newest answer grows into place from 98 %.
            auto *grow = new TransformEffect(frame, 8);
            frame->setGraphicsEffect(grow);
            auto *run = new QVariantAnimation(frame);
            run->setStartValue(0.0);
            run->setEndValue(1.0);
            run->setDuration(VelkaroTheme::animationMs(280ms));
            run->setEasingCurve(VelkaroTheme::easeOutCubic());
            // Halfway through the run the scale is 0.98 + 0.02 * 0.5 = 0.99. The origin at the
            // middle of the left edge keeps the bubble attached to the side it sits on.
            connect(run, &QVariantAnimation::valueChanged, frame, [grow](const QVariant &v) {
                grow->setLook(1, 0.98 + 0.02 * v.toDouble(), QPointF(0, 0.5), QPointF());
            });
            // This deletes the effect that the other lambda captured. The last valueChanged has
            // been delivered by the time finished is emitted.
            connect(run, &QVariantAnimation::finished, frame, [frame] { frame->setGraphicsEffect(nullptr); });
            run->start();
        }
    } else {
        text = new QLabel(message.text, frame);
        // With QLabel's automatic format, a message containing HTML would be rendered instead of
        // shown as it was written.
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setFont(VelkaroTheme::font(15, isMerchant() ? 500 : 400, isMerchant() ? -0.1 : 0));
    }
    text->setObjectName(u"bubbleText"_s);
    setTextColour(text, colour);
    box->addWidget(text);
    // The layout moves the frame from the row into this holder. The holder carries the width
    // limit, so the limit works the same with and without the AnimatedBubble around it.
    auto *holder = new QWidget(row);
    holder->setObjectName(u"bubbleBox"_s);
    auto *holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    holderLayout->addWidget(frame);
    QWidget *shown = holder;
    if (m_state->_animatedIndices.contains(index)) {
        shown = new AnimatedBubble(holder, user, [state, index] {
            if (state)
                state->entranceFinished(index);
        }, row);
    }
    // A stretch before the bubble pushes it to the right for the user; one after it keeps the
    // assistant's on the left.
    if (user)
        line->addStretch(1);
    line->addWidget(shown);
    if (!user)
        line->addStretch(1);
    return row;
}

QWidget *PembyAiChatPage::buildTypingIndicator()
{
    auto *row = new QWidget;
    row->setObjectName(u"typingIndicator"_s);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto *frame = new AiBubbleFrame(isMerchant(), false, m_light, assistantBubbleColour(), row);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(16, 12, 16, 12);
    auto *dots = new QHBoxLayout;
    dots->setSpacing(6);
    for (int i = 0; i < 3; ++i) {
        // The dots start 0, 200 and 400 ms in, so the movement travels from left to right.
        const auto delay = std::chrono::milliseconds(200 * i);
        if (isMerchant())
            dots->addWidget(new AiDot(delay, 6, 3, textColour(), 0.25, 0.75, frame));
        else
            dots->addWidget(new AiDot(delay, 8, 4, violet, 0.4, 1.0, frame));
    }
    dots->addStretch();
    column->addLayout(dots);
    if (isMerchant())
        column->addWidget(new PulsingLabel(u"Pemby is thinking…"_s, VelkaroTheme::withAlpha(textColour(), 0.55), 12, frame));
    line->addWidget(frame);
    line->addStretch(1);
    return row;
}

// Brings the widgets in line with the state and can be called at any time. Existing rows are not
// compared with their messages; the two counts decide what is built.
void PembyAiChatPage::sync()
{
    const QList<PembyChatMessage> &messages = m_state->_messages;
    // Fewer messages than rows means the history was cut, so the rows are dropped together and the
    // loop below rebuilds what remains from index 0.
    if (messages.size() < m_rows.size()) {
        for (QWidget *row : std::as_const(m_rows))
            row->deleteLater();
        m_rows.clear();
    }
    // The indicator is taken out before rows are added and built anew afterwards, so it ends up
    // below the newest message.
    if (m_typing) {
        m_typing->deleteLater();
        m_typing = nullptr;
    }
    while (m_rows.size() < messages.size()) {
        QWidget *row = buildRow(int(m_rows.size()));
        // With two rows and the stretch the count is 3, so the new row goes in at 2, just ahead of
        // the stretch.
        m_list->insertWidget(m_list->count() - 1, row);
        m_rows << row;
    }
    // An answer still being typed when a newer one came shows all of its text at once.
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_state->_typingIndex == i)
            continue;
        if (auto *typewriter = m_rows[i]->findChild<TypewriterText *>())
            typewriter->finish();
    }
    if (m_state->_isSending) {
        m_typing = buildTypingIndicator();
        m_list->insertWidget(m_list->count() - 1, m_typing);
    }
    m_stack->setCurrentWidget(messages.isEmpty() ? m_welcome : static_cast<QWidget *>(m_scroll));
    m_welcome->setHidden(!messages.isEmpty());
    // The merchant's button stays visible over an empty conversation; the driver's appears with
    // the first message.
    m_delete->setVisible(isMerchant() || !messages.isEmpty());
    const bool sending = m_state->_isSending;
    m_send->setIcon(sending ? VelkaroIcon{} : ChatIcons::arrowUpward);
    // An empty function disarms the button while a question is pending. The keyboard's send action
    // still reaches sendTyped, and _sendMessage stops it there.
    m_send->setOnPressed(sending ? std::function<void()>() : std::function<void()>([this] { sendTyped(); }));
    // In a button 50 across, a spinner 20 across lands at 15.
    m_sendSpinner->move((m_send->width() - m_sendSpinner->width()) / 2, (m_send->height() - m_sendSpinner->height()) / 2);
    m_sendSpinner->setVisible(sending);
    // Bubbles built above have no width limit until this call.
    applyLayout();
}

void PembyAiChatPage::_scrollToBottom()
{
    // After the next frame, when the list has laid out its new rows.
    QTimer::singleShot(0, this, [this] {
        QScrollBar *bar = m_scroll->verticalScrollBar();
        // A scroll still under way is stopped first, so the new run starts from where the bar is
        // now and the old one cannot move it any more.
        m_scrollRun->stop();
        m_scrollRun->setDuration(VelkaroTheme::animationMs(300ms));
        m_scrollRun->setStartValue(bar->value());
        m_scrollRun->setEndValue(bar->maximum());
        m_scrollRun->start();
    });
}

void PembyAiChatPage::_confirmClearPembyMessages()
{
    const bool merchant = isMerchant();
    auto *content = new QWidget;
    content->setObjectName(u"clearPembySheet"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    auto *glyph = new VelkaroIconView(VelkaroIcons::deleteIcon, 26, content);
    glyph->setColor(systemRed);
    titleRow->addWidget(glyph);
    auto *title = new QLabel(merchant ? localizedText(u"deleteChat", u"Delete chat"_s) : localizedText(u"clearChat", u"Clear chat"_s),
                             content);
    title->setObjectName(u"sheetTitle"_s);
    title->setFont(VelkaroTheme::font(22, 700, -0.4));
    titleRow->addWidget(title, 1);
    column->addLayout(titleRow);
    auto *body = new QLabel(merchant ? localizedText(u"thisActionCannotBeUndone", u"This action cannot be undone"_s)
                                     : localizedText(u"deletePembyHistoryConfirm",
                                                     u"Delete all PembyAI conversation history? This cannot be undone."_s),
                            content);
    body->setWordWrap(true);
    body->setFont(VelkaroTheme::font(merchant ? 14 : 13, 400));
    column->addWidget(body);
    auto *confirm = new VelkaroButton(localizedText(u"delete", u"Delete"_s), [content, merchant] {
        if (merchant)
            Platform::haptics().mediumImpact();
        // The buttons only close the sheet with their answer; the deletion happens in the
        // continuation below.
        VelkaroBottomSheet::close(content, true);
    }, content);
    confirm->setObjectName(u"deleteButton"_s);
    confirm->setBackgroundColor(systemRed);
    confirm->setForegroundColor(QColor(Qt::white));
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [content, merchant] {
        if (merchant)
            Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(content, false);
    }, content);
    cancel->setObjectName(u"cancelButton"_s);
    cancel->setSecondary(true);
    for (VelkaroButton *button : {confirm, cancel}) {
        button->setButtonHeight(48);
        button->setButtonWidth(VelkaroButton::fullWidth);
        column->addWidget(button);
    }
    QPointer<PembyAiChatState> state(m_state);
    VelkaroBottomSheet::show(this, content).then(this, [state](const QVariant &answer) {
        // A result that holds no value converts to false, so without a clear yes the history
        // stays.
        if (answer.toBool() && state)
            state->clearHistory();
    });
}
