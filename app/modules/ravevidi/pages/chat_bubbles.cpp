/*
 * Builds and paints the rows of a chat: an avatar beside a bubble with text, an image preview or a
 * PDF card, and a label for time and delivery. ChatBubbleRow picks the content in its constructor
 * from the message type and the file candidates. A text row can later take another message through
 * showLine, provided recycleKind gives the same kind for both; image and PDF rows are not reused.
 * The time is stored on the status label before setDelivery composes the visible text from it.
 * estimatedHeight repeats the constructor's margins as numbers, so the two must change together.
 */
#include "modules/ravevidi/pages/chat_bubbles.h"

#include "modules/ravevidi/messenger/conversation_avatars.h"
#include "modules/ravevidi/pages/messenger_text.h"
#include "platform/platform.h"
#include "platform/url_opener.h"
#include "shared/messages/chat_icons.h"
#include "shared/messages/chat_media.h"
#include "shared/messages/selectable_message_text.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using MessengerText::ink;
using MessengerText::text;

namespace {

// The widest a bubble gets. The text's limit in bodyText and the width in estimatedHeight are
// derived from it: 620 less 12 on each side leaves 596 for text.
constexpr int bubbleWidth = 620;
constexpr int bubblePadding = 12;
const QColor ownBlue(0, 122, 255);

// A message's text: selectable, wrapped, never read as markup.
SelectableMessageText *bodyText(const QString &content, QColor colour, int weight, QWidget *parent)
{
    auto *text = new SelectableMessageText(content, 15, weight, colour, parent);
    text->setObjectName(u"bubbleText"_s);
    text->setMaximumWidth(bubbleWidth - 2 * bubblePadding);
    return text;
}

// The inside of a bubble of `frame` on the chat page: the one colour its text is drawn over.
QColor bubbleInside(QColor frame, bool light)
{
    // Lets the painter do the blending on a single opaque pixel, so the result is the colour the
    // translucent frame has over the page. The own bubble's (0, 122, 255) at alpha 204, which is
    // 80 %, comes out near (51, 149, 255) on white and (0, 98, 204) on black. It assumes a page of
    // plain white or plain black.
    QImage pixel(1, 1, QImage::Format_RGB32);
    pixel.fill(light ? Qt::white : Qt::black);
    QPainter painter(&pixel);
    painter.fillRect(QRect(0, 0, 1, 1), frame);
    painter.end();
    return pixel.pixelColor(0, 0);
}

// The bubble's background. It keeps both the translucent colour, for the rounded ends that must
// blend with the page, and the solid colour that results over the page, for the middle and as the
// backdrop of the text.
class BubbleFrame final : public QWidget {
public:
    BubbleFrame(QColor colour, bool light, QWidget *parent)
        : QWidget(parent), m_colour(colour), m_inside(bubbleInside(colour, light))
    {
        setMaximumWidth(bubbleWidth);
    }
    // The colour its inside shows on the page.
    QColor inside() const { return m_inside; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_colour);
        const QRectF box(rect());
        // Drawn into the window over the page, the rows between the rounded ends are the
        // bubble's colour over the page from edge to edge (its sides lie on whole pixels):
        // they are filled with that colour rather than blended pixel by pixel.
        if (width() > 2 * radius && height() > 2 * radius
            && VelkaroPaint::windowPictureFormat(painter, this) != QImage::Format_Invalid) {
            // Each pass draws the whole rounded shape but lets only its own end through the clip.
            // The size test above ensures the two ends do not overlap, so no row is blended twice.
            // For a height of 60 the ends cover 0 to 16 and 44 to 60, leaving 28 rows for the
            // plain fill below.
            for (const QRect &end : {QRect(0, 0, width(), radius), QRect(0, height() - radius, width(), radius)}) {
                painter.save();
                painter.setClipRect(end);
                VelkaroPaint::drawRoundedRect(painter, box, radius, radius);
                painter.restore();
            }
            VelkaroPaint::fillRect(painter, QRectF(0, radius, width(), height() - 2 * radius), m_inside);
            return;
        }
        // Bubbles too small to have a middle part, and painting that does not go straight into the
        // window, take the whole shape in the translucent colour. The precomputed solid colour
        // fits only the page behind it.
        VelkaroPaint::drawRoundedRect(painter, box, radius, radius);
    }

private:
    static constexpr int radius = 16;
    QColor m_colour;
    QColor m_inside;
};

// The address is parsed strictly and opened only if ChatMedia::isAllowed accepts it; otherwise the
// tap does nothing.
void openImage(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    if (ChatMedia::isAllowed(url))
        Platform::urlOpener().open(url);
}

} // namespace

// --- ChatAvatar ------------------------------------------------------------------------------

ChatAvatar::ChatAvatar(const QString &name, Look look, int side, qreal radius, qreal fontSize, QWidget *parent)
    : QWidget(parent), m_letter(ConversationAvatars::firstLetter(name)), m_look(look), m_radius(radius), m_fontSize(fontSize)
{
    setObjectName(u"chatAvatar"_s);
    setFixedSize(side, side);
}

// Only the first letter is drawn, so a new name with the same letter needs no repaint. This is the
// usual case when a row is reused for the same sender.
void ChatAvatar::setName(const QString &name)
{
    const QString letter = ConversationAvatars::firstLetter(name);
    if (letter == m_letter)
        return;
    m_letter = letter;
    update();
}

void ChatAvatar::paintEvent(QPaintEvent *)
{
    // Every bubble of one sender shows the same disc: it is drawn once per letter and look
    // and copied after that (a long chat scrolled builds and paints new bubbles on the way).
    static QHash<QString, QPixmap> drawn;
    const qreal ratio = devicePixelRatioF();
    // The key must hold everything paintDisc depends on: letter, look, size, radius, font size and
    // pixel ratio. A new property that affects the drawing has to be added here, or avatars would
    // show a disc made for another look. The separator keeps neighbouring values from running
    // together.
    const QString key = m_letter + u'\x1f' + QString::number(int(m_look)) + u'\x1f' + QString::number(width()) + u'x'
                        + QString::number(height()) + u'\x1f' + QString::number(m_radius) + u'\x1f'
                        + QString::number(m_fontSize) + u'\x1f' + QString::number(ratio);
    auto found = drawn.constFind(key);
    if (found == drawn.constEnd()) {
        // Keeps the cache bounded: it is emptied when a new disc is needed and more than 256 are
        // held, so it never exceeds 257. Discs still in use are drawn again at their next paint.
        if (drawn.size() > 256)
            drawn.clear();
        // The pixmap has device pixels, 64 by 64 for a side of 32 at ratio 2. Setting the ratio on
        // it lets paintDisc keep working in the widget's logical coordinates.
        QPixmap disc(size() * ratio);
        disc.setDevicePixelRatio(ratio);
        disc.fill(Qt::transparent);
        QPainter painter(&disc);
        paintDisc(painter);
        painter.end();
        found = drawn.insert(key, disc);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, found.value());
}

// Must draw only from the values in the cache key, because the result is shared between avatars.
// With side 32 and radius 16 the rounded rectangle becomes a circle.
void ChatAvatar::paintDisc(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath shape;
    shape.addRoundedRect(box, m_radius, m_radius);
    if (m_look == Look::Own) {
        painter.fillPath(shape, ownBlue);
    } else {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, QColor(255, 149, 0, 204));
        gradient.setColorAt(1, QColor(255, 45, 85, 204));
        painter.fillPath(shape, gradient);
    }
    painter.setPen(Qt::white);
    painter.setFont(VelkaroTheme::font(m_fontSize, 700));
    painter.drawText(box, Qt::AlignCenter, m_letter);
}

// --- ChatImagePreview ------------------------------------------------------------------------

ChatImagePreview::ChatImagePreview(RemoteImageCache *images, QStringList candidates, QWidget *parent)
    : QWidget(parent), m_images(images), m_candidates(std::move(candidates)), m_spinner(new PenviraLoadingIndicator(80, this))
{
    setObjectName(u"imagePreview"_s);
    setFixedHeight(200);
    setMinimumWidth(240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The cache announces every finished key, so the preview reacts only to its own, the first
    // candidate. Having this object as context ends the connection when the preview is destroyed.
    connect(images, &RemoteImageCache::finished, this, [this](const QString &key) {
        if (!m_candidates.isEmpty() && key == m_candidates.first())
            refresh();
    });
    refresh();
}

// Works out the state anew from the cache, both at the start and when the load finishes. The first
// candidate is the key, and the full list goes along with the request. The status is read after
// the request, so that it describes the load just asked for; anything that is neither an image nor
// loading counts as missing.
void ChatImagePreview::refresh()
{
    if (!m_images || m_candidates.isEmpty()) {
        m_shown = Shown::Missing;
    } else {
        m_image = m_images->request(m_candidates.first(), m_candidates);
        const RemoteImageCache::Status status = m_images->status(m_candidates.first());
        m_shown = !m_image.isNull() ? Shown::Image
                                    : status == RemoteImageCache::Status::Loading ? Shown::Loading : Shown::Missing;
    }
    m_spinner->setVisible(m_shown == Shown::Loading);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    update();
}

void ChatImagePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The spinner is centred again on each paint, since the width it was centred for in refresh
    // may have changed with the layout.
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    const QRectF box(rect());
    QPainterPath rounded;
    rounded.addRoundedRect(box, 12, 12);
    painter.setClipPath(rounded);
    if (m_shown == Shown::Image) {
        // The image fills the box and its overhang is cut off by the clip. An 800 by 400 image in
        // a 300 by 200 box is scaled by 0.5 to 400 by 200, centred, and loses 50 at the left and
        // right.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(box.center() - QPointF(scaled.width(), scaled.height()) / 2, scaled), m_image);
        return;
    }
    painter.fillRect(box, QColor(0, 0, 0, 40));
    if (m_shown == Shown::Missing)
        paintIcon(painter, box, ChatIcons::photo, 48, QColor(255, 255, 255, 153));
}

// --- ChatBubbleRow ---------------------------------------------------------------------------

ChatBubbleRow::ChatBubbleRow(ChatViewPageState *state, const ChatViewPageState::Line &line, bool light, QWidget *parent)
    : QWidget(parent), m_localKey(line.localKey), m_own(state->isOwn(line.message))
{
    setObjectName(u"bubbleRow"_s);
    const MessageRecord &message = line.message;
    const QString sender = message.sender.isEmpty() ? localizedText(u"unknown", u"Unknown"_s) : message.sender;
    const QColor textColour = m_own ? QColor(Qt::white) : ink(light);
    const QColor frameColour = m_own ? QColor(0, 122, 255, 204) : light ? QColor(0, 0, 0, 13) : QColor(255, 255, 255, 20);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);
    auto *bubble = new BubbleFrame(frameColour, light, this);
    m_bubble = bubble;
    bubble->setObjectName(m_own ? u"ownBubble"_s : u"partnerBubble"_s);
    auto *column = new QVBoxLayout(bubble);
    column->setContentsMargins(bubblePadding, 10, bubblePadding, 8);
    column->setSpacing(0);

    // A message marked as image or PDF but without a usable file candidate falls through to the
    // text branch. recycleKind makes the same test, and the two must agree, or a row without
    // m_body would be offered for reuse.
    const QStringList candidates = ChatViewPageState::_orderChatFileCandidates(message);
    m_kind = u"text"_s;
    if (message.messageType == "image"_L1 && !candidates.isEmpty()) {
        m_kind = u"image"_s;
        auto *preview = new ChatImagePreview(state->images(), candidates, bubble);
        auto *tap = new VelkaroTap(preview, bubble);
        tap->setPressScale(0.97);
        tap->setOnTap([first = candidates.first()] { openImage(first); });
        column->addWidget(tap);
        if (ChatViewPageState::showsCaption(message)) {
            column->addSpacing(8);
            SelectableMessageText *caption = bodyText(message.text, textColour, 400, bubble);
            // The text is told the solid colour behind it, which is why BubbleFrame works that
            // colour out in advance.
            caption->setOpaqueBackdrop(bubble->inside());
            column->addWidget(caption);
        }
    } else if (message.messageType == "pdf"_L1 && !candidates.isEmpty()) {
        m_kind = u"pdf"_s;
        auto *content = new QWidget;
        auto *line = new QHBoxLayout(content);
        line->setContentsMargins(4, 0, 4, 0);
        line->setSpacing(10);
        auto *document = new VelkaroIconView(ChatIcons::pictureAsPdf, 28, content);
        document->setColor(QColor(255, 59, 48));
        line->addWidget(document);
        SelectableMessageText *name = bodyText(message.text.isEmpty() ? localizedText(u"tapToViewDetails", u"Tap to view details"_s)
                                                       : message.text,
                                textColour, 600, content);
        // The name is only a label here, as the whole card is the tap target.
        name->setSelectable(false);
        line->addWidget(name, 1);
        auto *open = new VelkaroIconView(ChatIcons::openInNew, 20, content);
        open->setColor(textColour);
        line->addWidget(open);
        const QUrl url(candidates.first());
        const QString fileName = message.fileName;
        // Opening the PDF finishes later, and the row may be destroyed by then. The QPointer is
        // tested before the error message is attached to the row.
        QPointer<ChatBubbleRow> self(this);
        VelkaroCard *card = VelkaroCard::transparent(12, content, [url, fileName, self] {
            ChatMedia::openPdf(url, fileName).then([self](bool opened) {
                if (!opened && self)
                    TopNotification::error(self, localizedText(u"failedToLoad", u"Failed to load"_s));
            });
        }, bubble);
        card->setObjectName(u"pdfCard"_s);
        column->addWidget(card);
    } else {
        m_body = bodyText(message.text, textColour, 400, bubble);
        m_body->setOpaqueBackdrop(bubble->inside());
        column->addWidget(m_body);
    }

    const QString time = ChatViewPageState::_formatMessageTime(message.sentAt);
    // A delivered message without a time gets no label, and setDelivery then returns at once. A
    // message still sending or failed needs the label even without a time.
    if (!time.isEmpty() || line.delivery != ChatViewPageState::Delivery::Delivered) {
        column->addSpacing(4);
        m_status = text(time, 11, 400, m_own ? QColor(255, 255, 255, 179) : ink(light, 0.5), bubble);
        m_status->setObjectName(u"bubbleTime"_s);
        // The plain time is kept as a property because the label's text is overwritten, on failure
        // entirely. setDelivery can then restore it.
        m_status->setProperty("time", time);
        m_status->setAlignment(m_own ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
        column->addWidget(m_status);
    }

    if (m_own) {
        m_avatar = new ChatAvatar(state->currentUser(), ChatAvatar::Look::Own, 32, 16, 12, this);
        // The stretch sits on the side away from the avatar, which pushes own messages to the
        // right and the partner's to the left. Bottom alignment keeps the avatar level with the
        // end of a tall bubble.
        row->addStretch(1);
        row->addWidget(bubble, 0, Qt::AlignBottom);
        row->addWidget(m_avatar, 0, Qt::AlignBottom);
    } else {
        m_avatar = new ChatAvatar(sender, ChatAvatar::Look::Partner, 32, 16, 12, this);
        row->addWidget(m_avatar, 0, Qt::AlignBottom);
        row->addWidget(bubble, 0, Qt::AlignBottom);
        row->addStretch(1);
    }
    m_recycleKind = recycleKind(state, line, light);
    // Comes last because it needs the status label and its stored time.
    setDelivery(line.delivery);
}

// Names the parts of a row that are fixed at construction, for example "text:own:dark:status". Two
// lines with the same kind can share a row. An empty result means that the row must not be reused,
// which holds for images and PDFs with a file.
QString ChatBubbleRow::recycleKind(const ChatViewPageState *state, const ChatViewPageState::Line &line, bool light)
{
    const MessageRecord &message = line.message;
    if ((message.messageType == "image"_L1 || message.messageType == "pdf"_L1)
        && !ChatViewPageState::_orderChatFileCandidates(message).isEmpty())
        return {};
    // The same condition as in the constructor decides whether a status label exists. It belongs
    // in the kind because showLine does not create or remove that label.
    const bool status = !ChatViewPageState::_formatMessageTime(message.sentAt).isEmpty()
                        || line.delivery != ChatViewPageState::Delivery::Delivered;
    QString kind = u"text"_s;
    kind += state->isOwn(message) ? u":own"_s : u":partner"_s;
    kind += light ? u":light"_s : u":dark"_s;
    if (status)
        kind += u":status"_s;
    return kind;
}

// Gives an existing text row another message without rebuilding its widgets, and returns false,
// leaving the row untouched, if side or look differ. The status part of the kind is not tested
// here, so the caller must pick the row by recycleKind.
bool ChatBubbleRow::showLine(const ChatViewPageState *state, const ChatViewPageState::Line &line, bool light)
{
    // The list gives a row of its own kind (`recycleKind`); one of another side or look cannot.
    if (m_body == nullptr || m_recycleKind.isEmpty() || state->isOwn(line.message) != m_own
        || light != m_recycleKind.contains(u":light"_s))
        return false;
    const MessageRecord &message = line.message;
    m_localKey = line.localKey;
    m_body->setText(message.text);
    m_avatar->setName(m_own ? state->currentUser()
                            : message.sender.isEmpty() ? localizedText(u"unknown", u"Unknown"_s) : message.sender);
    // The time must be stored before setDelivery runs, which would otherwise show the previous
    // message's time.
    if (m_status != nullptr)
        m_status->setProperty("time", ChatViewPageState::_formatMessageTime(message.sentAt));
    setDelivery(line.delivery);
    // The new text's size reaches the row's layout now, not after the layout requests a hidden
    // row would post: the list measures the row at once.
    m_bubble->layout()->invalidate();
    // The inner layout is invalidated first and the row's own after it, so that measuring the row
    // asks the bubble for its new size and does not use the cached one.
    m_bubble->updateGeometry();
    layout()->invalidate();
    // A row still shown (one let go of a moment ago, not hidden yet) is laid out again now, as
    // showing it would: placed at a height it already had, it gets no resize that would.
    if (!isHidden()) {
        layout()->activate();
        m_bubble->layout()->activate();
    }
    return true;
}

// Gathers the font measures once, so that estimating many rows need not query the fonts each time.
// The character width is at least 1 because estimatedHeight divides by it. The time line includes
// the 4 of spacing above the label.
ChatBubbleRow::Metrics ChatBubbleRow::Metrics::current()
{
    const QFontMetrics body(VelkaroTheme::font(15, 400));
    return {body.lineSpacing(), std::max(1, body.averageCharWidth()), QFontMetrics(VelkaroTheme::font(11, 400)).height() + 4};
}

// Guesses the height of a row from numbers alone, without building widgets. It counts characters
// of average width and ignores line breaks in the text, so it can differ from the laid-out height.
int ChatBubbleRow::estimatedHeight(const ChatViewPageState::Line &line, int width, const Metrics &metrics)
{
    // Row margins, the bubble's padding, and the time under it.
    const int chrome = 8 + 18 + metrics.timeLine;
    // The 40 stands for the avatar's 32 and the row's spacing of 8. A row of 500 leaves 460 for
    // the bubble and 436 for the text; the floor of 80 keeps very narrow or unset widths usable.
    const int textWidth = std::max(80, std::min(bubbleWidth, width - 40) - 2 * bubblePadding);
    const auto textHeight = [&metrics, textWidth](const QString &text) {
        const qsizetype perLine = std::max(1, textWidth / metrics.averageCharWidth);
        // Rounds up to full lines: at 436 wide and 8 per character, 54 fit in a line, so 120
        // characters give (120 + 53) / 54 = 3 lines. Empty text still counts as one.
        const qsizetype lines = std::max<qsizetype>(1, (text.size() + perLine - 1) / perLine);
        return int(lines) * metrics.lineSpacing;
    };
    const MessageRecord &message = line.message;
    if (message.messageType == "image"_L1 && !message.fileUrl.isEmpty())
        return chrome + 200 + (ChatViewPageState::showsCaption(message) ? 8 + textHeight(message.text) : 0);
    if (message.messageType == "pdf"_L1 && !message.fileUrl.isEmpty())
        return chrome + 16 + std::max(28, metrics.lineSpacing);
    return chrome + textHeight(message.text);
}

// Composes the label from the stored time, so it can be called repeatedly as the state changes. A
// time of 12:30 reads "12:30 · …" while sending, is replaced by the error text on failure, and
// returns once delivered.
void ChatBubbleRow::setDelivery(ChatViewPageState::Delivery delivery)
{
    if (m_status == nullptr)
        return;
    const QString time = m_status->property("time").toString();
    switch (delivery) {
    case ChatViewPageState::Delivery::Delivered:
        m_status->setText(time);
        break;
    case ChatViewPageState::Delivery::Sending:
        m_status->setText(time.isEmpty() ? u"…"_s : time + u" · …"_s);
        break;
    case ChatViewPageState::Delivery::Failed:
        m_status->setText(localizedText(u"failedToSendMessage", u"Failed to send message"_s));
        break;
    }
    m_status->setProperty("delivery", int(delivery));
}
