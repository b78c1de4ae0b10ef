/*
 * Builds the bubble of one chat message and animates its entrance. ChatMessageBubble picks a
 * picture, document or text body from the message type and sets it in a coloured frame, under the
 * order tag if there is one. The picture body asks the shared image cache for its candidates and
 * asks again when the cache reports their key finished; its state then decides label, spinner and
 * painting. Taps on a picture or document go out through the ChatMediaActions callbacks, so the
 * bodies know nothing of viewers or pages.
 */
#include "shared/messages/chat_message_bubble.h"

#include "shared/appearance/transform_effect.h"
#include "shared/media/remote_image_cache.h"
#include "shared/messages/chat_bubble_parts.h"
#include "shared/messages/chat_icons.h"
#include "shared/messages/chat_media_rules.h"
#include "shared/messages/selectable_message_text.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr int chatBubbleSideRoom = 60;
constexpr qreal chatBubbleRadius = 20;
constexpr int chatImageSide = 240;

} // namespace

// Must stay the opposite of chatBubbleFill for own messages: in light mode the fill is ink(true)
// and the text ink(false). The partner's bubble has no fill, so its text uses the ink that suits
// the page itself.
QColor chatBubbleInk(bool own, bool light)
{
    // The own bubble is filled with the page's ink, so its text takes the page's background.
    return own ? VelkaroTheme::ink(!light) : VelkaroTheme::ink(light);
}

QColor chatBubbleFill(bool own, bool light)
{
    return own ? VelkaroTheme::ink(light) : QColor(Qt::transparent);
}

// --- ChatImageBody ---------------------------------------------------------------------------

ChatImageBody::ChatImageBody(RemoteImageCache *images, const MessageRecord &message, ChatMediaActions actions,
                             QWidget *parent)
    : QWidget(parent), m_images(images), m_candidates(ChatMediaRules::imageCandidates(message)),
      m_actions(std::move(actions))
{
    setObjectName(u"chatImageBody"_s);
    setFixedSize(chatImageSide, chatImageSide);
    m_spinner = new PenviraLoadingIndicator(24, this);
    m_label = new VelkaroText(this);
    m_label->setObjectName(u"chatImageLabel"_s);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    if (images != nullptr) {
        // The first candidate is the key for the whole list, in the request as well as here, even
        // if a later candidate is the one that loads. The signal serves all pictures of the cache,
        // so other keys are skipped.
        connect(images, &RemoteImageCache::finished, this, [this](const QString &key) {
            if (!m_candidates.isEmpty() && key == m_candidates.first())
                refresh();
        });
    }
    if (!m_candidates.isEmpty())
        setCursor(Qt::PointingHandCursor);
    refresh();
}

// Works out the state from scratch and brings spinner, label and painting in line with it, so it
// can run again at any time. It runs once from the constructor and then on each finished signal
// for this picture.
void ChatImageBody::refresh()
{
    if (m_candidates.isEmpty()) {
        m_shown = Shown::NoAddress;
    } else if (!m_images) {
        // Reached when no cache was passed in or when it has been destroyed since, as the QPointer
        // is then null.
        m_shown = Shown::Unavailable;
    } else {
        m_image = m_images->request(m_candidates.first(), m_candidates);
        // The status is read after the request and matters only while the image is null: Failed
        // gives Unavailable, and any other status counts as still loading.
        const RemoteImageCache::Status status = m_images->status(m_candidates.first());
        m_shown = !m_image.isNull() ? Shown::Image
                  : status == RemoteImageCache::Status::Failed ? Shown::Unavailable
                                                               : Shown::Loading;
    }
    m_spinner->setVisible(m_shown == Shown::Loading);
    switch (m_shown) {
    case Shown::Loading:
        m_label->setText(localizedText(u"loading", u"Loading..."_s));
        break;
    case Shown::Image:
        m_label->setText({});
        break;
    case Shown::Unavailable:
        m_label->setText(localizedText(u"imageUnavailable", u"Image Unavailable"_s) + u'\n'
                         + localizedText(u"failedToLoad", u"Failed To Load"_s));
        break;
    case Shown::NoAddress:
        m_label->setText(localizedText(u"imageNotAvailable", u"Image Not Available"_s));
        break;
    }
    // The callback reads m_shown when it runs, so the red follows the current state and not the
    // one at the time it was set.
    m_label->setTextStyle([this](const QWidget *context) {
        VelkaroTextStyle style = VelkaroTheme::bodySmall(context);
        if (m_shown == Shown::Unavailable)
            style.color = VelkaroTheme::destructiveColor(context);
        return style;
    });
    m_label->setVisible(m_shown != Shown::Image);
    // The null event is fine because the handler ignores its argument. A resizeEvent that reads
    // the event would crash here.
    resizeEvent(nullptr);
    update();
}

// Spinner and label share the lower layout of the box: at 240 px the spinner ends at y 120, and
// the label takes y 144 to 234 with 12 px free at each side.
void ChatImageBody::resizeEvent(QResizeEvent *)
{
    m_spinner->move((width() - m_spinner->width()) / 2, height() / 2 - m_spinner->height());
    m_label->setGeometry(12, height() / 2 + 24, width() - 24, height() / 2 - 30);
}

// Hands over the whole list in every state that has an address, so a tap also opens the viewer
// while the picture is loading or after it failed.
void ChatImageBody::activate()
{
    if (!m_candidates.isEmpty() && m_actions.showImage)
        m_actions.showImage(m_candidates);
}

// Acts on release inside the box, so dragging off before letting go cancels the tap.
void ChatImageBody::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

void ChatImageBody::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    QPainterPath rounded;
    rounded.addRoundedRect(box, chatBubbleRadius, chatBubbleRadius);
    // Clips everything drawn below to the rounded corners, the picture as well as the tinted box.
    painter.setClipPath(rounded);
    if (m_shown == Shown::Image) {
        // Scales until both sides cover the box and centres the result, so the longer side is
        // cropped: a 480 × 320 picture becomes 360 × 240, and 60 px fall away at the left and
        // right.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(box.center() - QPointF(scaled.width(), scaled.height()) / 2, scaled), m_image);
        return;
    }
    const QColor tint = m_shown == Shown::Unavailable ? VelkaroTheme::withAlpha(VelkaroTheme::destructiveColor(this), 0.12)
                                                      : VelkaroTheme::fillColor(this);
    painter.fillRect(box, tint);
    // While loading, the spinner stands in the middle, where the icon would be drawn.
    if (m_shown != Shown::Loading) {
        paintIcon(painter, QRectF(box.left(), box.center().y() - 40, box.width(), 48), ChatIcons::photo, 40,
                  m_shown == Shown::Unavailable ? VelkaroTheme::destructiveColor(this) : VelkaroTheme::iconColor(this));
    }
}

// --- ChatPdfBody -----------------------------------------------------------------------------

ChatPdfBody::ChatPdfBody(const MessageRecord &message, QColor textColour, ChatMediaActions actions, QWidget *parent)
    : QWidget(parent), m_address(ChatMediaRules::pdfAddress(message)), m_title(ChatMediaRules::pdfTitle(message)),
      m_actions(std::move(actions))
{
    setObjectName(u"chatPdfBody"_s);
    if (!m_address.isEmpty())
        setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    auto *badge = new VelkaroIconView(ChatIcons::description, 22, this);
    badge->setFixedSize(40, 40);
    badge->setColor(textColour);
    row->addWidget(badge);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    VelkaroText *title = chatFixedText(m_title, 15, 600, textColour, this);
    title->setObjectName(u"pdfTitle"_s);
    title->setMaxLines(1);
    texts->addWidget(title);
    texts->addWidget(chatFixedText(localizedText(u"tapToOpenPdf", u"Tap To Open Pdf"_s), 12, 400,
                                    VelkaroTheme::withAlpha(textColour, 0.6), this));
    row->addLayout(texts, 1);
    auto *chevron = new VelkaroIconView(VelkaroIcons::chevronRight, 20, this);
    chevron->setColor(VelkaroTheme::withAlpha(textColour, 0.6));
    row->addWidget(chevron);
}

// The title goes along with the address so that the receiver need not work it out from the message
// again.
void ChatPdfBody::activate()
{
    if (!m_address.isEmpty() && m_actions.openPdf)
        m_actions.openPdf(m_address, m_title);
}

void ChatPdfBody::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

// --- ChatMessageBubble -----------------------------------------------------------------------

ChatMessageBubble::ChatMessageBubble(RemoteImageCache *images, const MessageRecord &message, bool own, bool light,
                                     ChatMediaActions actions, QWidget *parent)
    : QWidget(parent), m_own(own)
{
    setObjectName(own ? u"ownBubble"_s : u"partnerBubble"_s);
    const QColor ink = chatBubbleInk(own, light);
    auto *row = new QHBoxLayout(this);
    // Keeps 60 px free on the side facing the other party, so even a long message shows by its
    // position whose it is.
    row->setContentsMargins(own ? chatBubbleSideRoom : 0, 0, own ? 0 : chatBubbleSideRoom, 4);
    row->setSpacing(0);
    auto *frame = new ChatBubbleFrame(chatBubbleFill(own, light), this);
    frame->setObjectName(u"bubbleFrame"_s);
    auto *column = new QVBoxLayout(frame);
    column->setSpacing(6);

    if (const std::optional<QString> order = ChatMediaRules::orderTag(message)) {
        auto *tag = new QHBoxLayout;
        tag->setSpacing(4);
        auto *icon = new VelkaroIconView(VelkaroIcons::localOffer, 12, frame);
        icon->setColor(VelkaroTheme::withAlpha(ink, 0.7));
        tag->addWidget(icon);
        VelkaroText *label = chatFixedText(u"#"_s + *order, 11, 600, VelkaroTheme::withAlpha(ink, 0.7), frame);
        label->setObjectName(u"orderTag"_s);
        tag->addWidget(label);
        tag->addStretch();
        column->addLayout(tag);
    }

    // The comparison is exact, so an empty, unknown or differently written type falls through to
    // the text body. Only one branch runs, which is why both media branches may move from actions.
    if (message.messageType == "image"_L1) {
        m_kind = u"image"_s;
        // No margins, so the picture reaches the frame's edges; the other kinds keep 16 and 12 px
        // around their content.
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(new ChatImageBody(images, message, std::move(actions), frame));
    } else if (message.messageType == "pdf"_L1) {
        m_kind = u"pdf"_s;
        column->setContentsMargins(16, 12, 16, 12);
        column->addWidget(new ChatPdfBody(message, ink, std::move(actions), frame));
    } else {
        m_kind = u"text"_s;
        column->setContentsMargins(16, 12, 16, 12);
        auto *line = new QHBoxLayout;
        line->setSpacing(8);
        auto *text = new SelectableMessageText(message.text, 16, 400, ink, frame);
        text->setObjectName(u"bubbleText"_s);
        line->addWidget(text, 1);
        const QString time = ChatMediaRules::bubbleTime(message);
        // An unreadable time leaves the stamp out altogether, so no empty label takes up room
        // beside the text.
        if (!time.isEmpty()) {
            VelkaroText *stamp = chatFixedText(time, 10, 400, VelkaroTheme::withAlpha(ink, 0.6), frame);
            stamp->setObjectName(u"bubbleTime"_s);
            // The text takes the spare width, and the bottom alignment sets the time level with
            // the last line of a long message.
            line->addWidget(stamp, 0, Qt::AlignBottom);
        }
        column->addLayout(line);
    }
    // The stretch takes the spare width on the far side, which pushes the frame to the right for
    // own messages and to the left for the partner's.
    if (own) {
        row->addStretch(1);
        row->addWidget(frame);
    } else {
        row->addWidget(frame);
        row->addStretch(1);
    }
}

// The effect and the animation are both children of the row, so deleting the row midway ends them
// too. A widget holds one graphics effect at a time, so this replaces an effect the row already
// had.
void playChatBubbleEntrance(QWidget *row, bool own, int position)
{
    auto *effect = new TransformEffect(row, 40);
    row->setGraphicsEffect(effect);
    auto *run = new QVariantAnimation(row);
    // Positions 0, 2 and 4 give 300, 400 and 500 ms. Later ones stay at 500, and a negative
    // position counts as 0.
    run->setDuration(VelkaroTheme::animationMs(300ms + std::min(50ms * std::max(0, position), 200ms)));
    run->setEasingCurve(VelkaroTheme::easeOutCubic());
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    const qreal from = own ? 30 : -30;
    // With the effect as context, the connection ends when the effect is deleted, so the captured
    // pointer is not used after that. Halfway, at v = 0.5, an own row is half opaque and 15 px
    // right of its place.
    QObject::connect(run, &QVariantAnimation::valueChanged, effect, [effect, from](const QVariant &value) {
        const qreal v = value.toDouble();
        effect->setLook(v, 1, QPointF(0.5, 0.5), QPointF(from * (1 - v), 0));
    });
    // Removing the effect deletes it, and the row is painted directly again once it is in place.
    QObject::connect(run, &QVariantAnimation::finished, row, [row] { row->setGraphicsEffect(nullptr); });
    // Sets the starting look before the run begins, so the row cannot appear at full opacity in
    // its final place first.
    effect->setLook(0, 1, QPointF(0.5, 0.5), QPointF(from, 0));
    run->start(QAbstractAnimation::DeleteWhenStopped);
}
