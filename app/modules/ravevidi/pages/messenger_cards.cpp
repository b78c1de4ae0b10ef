/*
 * Builds the two kinds of card in the messages list: a swipeable conversation row and the PembyAI
 * card. buildConversationRow() reads one record once and lays out avatar, name, time, last message
 * and badges; afterwards this code updates only the avatar, through signals of the page state and
 * its image cache. Painting works from kept pictures: conversation cards share a small cache of
 * backgrounds, and each avatar keeps its own tile, dropped whenever refresh() runs. Profile
 * look-ups are queued when an avatar is built and started from painting.
 */
#include "modules/ravevidi/pages/messenger_cards.h"

#include "modules/ravevidi/messenger/messenger_page_state.h"
#include "modules/ravevidi/messenger/messenger_rules.h"
#include "modules/ravevidi/pages/messenger_text.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/assistant/pemby_logo.h"
#include "shared/messages/chat_media.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_swipe_action.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using MessengerText::ink;
using MessengerText::text;

// Used both for the cached picture and for direct blending, so the two ways of drawing a card
// cannot drift apart. It leaves its pen, brush and render hint set on the painter.
void paintConversationCard(QPainter &painter, const QRectF &box, const QColor &tint)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    VelkaroPaint::drawRoundedRect(painter, box, 20, 20);
}

namespace {

// A rounded count or label.
class Badge final : public QWidget {
public:
    Badge(QString label, QColor background, QColor foreground, QWidget *parent)
        : QWidget(parent), m_label(std::move(label)), m_background(background), m_foreground(foreground)
    {
        // The layouts keep the badge at its hint, so a long name beside it gives way instead.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(VelkaroTheme::font(12, 700));
        // The text's width is cut to whole pixels and given 14 of padding, but never falls below
        // the height of 22. An advance of 7.6 gives 7 + 14 = 21, raised to 22; an advance of 20.4
        // gives 34.
        return QSize(std::max(22, int(metrics.horizontalAdvance(m_label)) + 14), 22);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_background);
        // Half the height as radius makes a badge of the least size, 22 by 22, a circle and a
        // wider one a pill.
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.setPen(m_foreground);
        painter.setFont(VelkaroTheme::font(12, 700));
        painter.drawText(rect(), Qt::AlignCenter, m_label);
    }

private:
    QString m_label;
    QColor m_background;
    QColor m_foreground;
};

// The card's rounded tint over the surface its row paints beneath it, kept by size, pixel ratio
// and colours: the cards of a list are alike, and one opaque copy of their picture costs a
// fraction of blending the tint over every pixel of each card.
const QImage &cardOnSurface(QSize size, qreal ratio, const QColor &surface, const QColor &tint)
{
    // The key holds all that the picture depends on; a new input to the drawing must be added here
    // and to the comparison below, or cards would get a stale picture.
    struct Kept {
        QSize size;
        qreal ratio = 1;
        QRgb surface = 0, tint = 0;
        QImage picture;
    };
    // Shared by all cards without a lock, which relies on widgets being painted in the GUI thread.
    // The returned reference points into this vector and holds only until the next call, which may
    // move or drop entries.
    static std::vector<Kept> kept;   // the most recently drawn last
    const auto found = std::find_if(kept.begin(), kept.end(), [&](const Kept &k) {
        return k.size == size && k.ratio == ratio && k.surface == surface.rgba() && k.tint == tint.rgba();
    });
    if (found != kept.end()) {
        // Moves the hit to the back and keeps the order of the rest: with A, B, C, D kept, a hit
        // on B leaves A, C, D, B.
        std::rotate(found, found + 1, kept.end());
        return kept.back().picture;
    }
    // The picture is sized in device pixels: a card of 400 by 80 at ratio 2 needs 800 by 160. With
    // the ratio set on it, the drawing below still uses the card's own coordinates.
    QImage picture((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    {
        // The block ends this painter before the picture is converted and moved into the cache.
        QPainter painter(&picture);
        // The surface goes under the whole rectangle, so the corners outside the rounded tint are
        // opaque too and the alpha channel can be dropped.
        painter.fillRect(QRect(QPoint(), size), surface);
        paintConversationCard(painter, QRectF(QPoint(), size), tint);
    }
    // Opaque throughout: copied, not blended.
    picture = picture.convertToFormat(QImage::Format_RGB32);
    constexpr size_t keptPictures = 4;
    // The front entry is the one drawn longest ago. Each new card width while a window is resized
    // adds a picture, so without this limit the cache would keep growing.
    if (kept.size() == keptPictures)
        kept.erase(kept.begin());
    kept.push_back({size, ratio, surface.rgba(), tint.rgba(), std::move(picture)});
    return kept.back().picture;
}

// The card itself, drawn on a faint tint of the ink, inside its row's surface (the row of its
// swipe actions fills it with the surface colour first).
class ConversationCard final : public QWidget {
public:
    ConversationCard(bool light, QWidget *parent) : QWidget(parent), m_light(light) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor tint = ink(m_light, 0.035);
        // Taken from the parent, since that is what lies beneath the card; the cached picture must
        // contain the same colour or its corners would show.
        const QColor surface = VelkaroTheme::surfaceColor(parentWidget());
        // The picture lands on whole device pixels only, at a whole pixel ratio: elsewhere (a
        // painter shifted by a fraction or scaled otherwise, a surface that lets something
        // through) the tint is blended as it stands.
        const QTransform &device = painter.deviceTransform();
        // Read from the painter rather than the widget, so a painter that scales is noticed as
        // well.
        const qreal ratio = device.m11();
        // Requires a plain shift and scale, the same in both directions, by a whole number and
        // onto whole pixels. Ratio 2 with an offset of 10, 30 passes; ratio 1.25 fails because it
        // rounds to 1.
        const bool onWholePixels = device.type() <= QTransform::TxScale && device.m22() == ratio && ratio >= 1
                                   && ratio == std::round(ratio) && device.dx() == std::round(device.dx())
                                   && device.dy() == std::round(device.dy());
        // Copying an opaque picture equals blending the tint only over an opaque surface, at full
        // opacity and in the ordinary composition mode.
        if (onWholePixels && parentWidget() != nullptr && surface.alpha() == 255 && painter.compositionMode() == QPainter::CompositionMode_SourceOver
            && painter.opacity() == 1.0) {
            painter.drawImage(QPoint(0, 0), cardOnSurface(size(), ratio, surface, tint));
            return;
        }
        paintConversationCard(painter, QRectF(rect()), tint);
    }

private:
    bool m_light;
};

} // namespace

// --- ConversationAvatarView ---------------------------------------------------------------

ConversationAvatarView::ConversationAvatarView(MessengerPageState *state, QString name, bool light, QWidget *parent)
    : QWidget(parent), m_state(state), m_name(std::move(name)), m_light(light), m_spinner(new PenviraLoadingIndicator(20, this))
{
    setObjectName(u"conversationAvatar"_s);
    setFixedSize(56, 56);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
    m_spinner->hide();
    // A profile may arrive or change after the card was built. Each avatar hears of every name and
    // reacts to its own only.
    connect(state, &MessengerPageState::profileChanged, this, [this](const QString &name) {
        if (name == m_name)
            refresh();
    });
    // m_imageKey is set only while the profile points to a remote image, so the end of another
    // avatar's download does not redraw this one.
    connect(state->avatarImages(), &RemoteImageCache::finished, this, [this](const QString &key) {
        if (key == m_imageKey)
            refresh();
    });
    // Comes after the spinner and the connections exist, because it shows or hides the spinner and
    // may request an image.
    refresh();
    // A name without an entry is looked up once; redraws do not look it up again. The look-up
    // starts once the card has been drawn, with those of the other cards on screen.
    if (!state->profileFor(m_name))
        state->queueProfileLookUp(m_name);
}

// Chooses again what the tile shows: initials when the profile names no avatar source, otherwise
// the text, the fallback or the remote image that lookFor() settles on. It runs at construction
// and again from both signals, so it must give the right result from any earlier state.
void ConversationAvatarView::refresh()
{
    // Clears the previous image and key first, so a finished download of a former address no
    // longer matches.
    m_image = QImage();
    m_imageKey.clear();
    const ConversationProfile *entry = m_state ? m_state->profileFor(m_name) : nullptr;
    const std::optional<QString> source = ConversationAvatars::avatarSource(entry);
    if (!source) {
        m_shown = Shown::Initials;
        // First and last name come from the profile; until there is one, only the first letter of
        // the conversation's name is available.
        m_text = entry ? ConversationAvatars::_getInitials(m_name, entry->firstName, entry->lastName)
                       : ConversationAvatars::firstLetter(m_name);
    } else {
        const ConversationAvatars::AvatarLook look = ConversationAvatars::lookFor(*source, m_name);
        // Kept for the image case as well, since the fallback circle needs letters while the image
        // is missing.
        m_text = look.text;
        if (look.kind == ConversationAvatars::AvatarLook::Kind::SvgText) {
            m_shown = Shown::SvgText;
        } else if (look.kind == ConversationAvatars::AvatarLook::Kind::Fallback) {
            m_shown = Shown::Fallback;
        } else {
            RemoteImageCache *images = m_state->avatarImages();
            m_imageKey = look.url;
            m_image = images->request(look.url, {look.url});
            // Read after the request. A null image shows the spinner only if it is still loading
            // and the look asks for one; otherwise the letters stand in. The cache's finished
            // signal brings the avatar back here.
            const RemoteImageCache::Status status = images->status(look.url);
            if (!m_image.isNull())
                m_shown = Shown::Image;
            else if (status == RemoteImageCache::Status::Loading && look.spinnerWhileLoading)
                m_shown = Shown::Loading;
            else
                m_shown = Shown::Fallback;
        }
    }
    m_spinner->setVisible(m_shown == Shown::Loading);
    // A null tile tells the next paintEvent() to draw it anew; update() alone would copy the old
    // one again.
    m_tile = QPixmap();
    update();
}

void ConversationAvatarView::paintEvent(QPaintEvent *)
{
    if (m_state)
        m_state->startQueuedLookUpsSoon();
    // The tile is drawn once for what it shows (its rounded shapes and letters are most of a
    // card's paint) and copied on every repaint of the list after that.
    const qreal ratio = devicePixelRatioF();
    // Redrawn after refresh(), or when the window moves to a screen with another pixel ratio. At
    // ratio 1.5 the tile has 84 by 84 pixels and still counts as 56 by 56.
    if (m_tile.isNull() || m_tile.devicePixelRatio() != ratio || m_tile.deviceIndependentSize() != QSizeF(size())) {
        m_tile = QPixmap(size() * ratio);
        m_tile.setDevicePixelRatio(ratio);
        // A new pixmap has undefined content, and the card must show through outside the rounded
        // shapes.
        m_tile.fill(Qt::transparent);
        QPainter tile(&m_tile);
        paintTile(tile);
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_tile);
}

void ConversationAvatarView::paintTile(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink(m_light, 0.04));
    VelkaroPaint::drawRoundedRect(painter, frame, 16, 16);
    // Inset by 6 on each side of the 56 wide frame, which leaves 44.
    const QRectF avatar(6, 6, 44, 44);
    QPainterPath rounded;
    rounded.addRoundedRect(avatar, 14, 14);
    // Dark tile with light text on a light page, and the other way round.
    const QColor tile = m_light ? QColor(0xFF1C1C1Eu) : QColor(0xFFF2F2F7u);
    const QColor onTile = m_light ? Qt::white : Qt::black;
    switch (m_shown) {
    case Shown::Initials:
        painter.fillPath(rounded, ink(m_light, 0.06));
        painter.setPen(ink(m_light, 0.8));
        painter.setFont(VelkaroTheme::font(16, 700));
        painter.drawText(avatar, Qt::AlignCenter, m_text);
        break;
    case Shown::Image: {
        painter.setClipPath(rounded);
        // Scales the image to cover the square and lets the clip cut the surplus. An image of 100
        // by 50 becomes 88 by 44 and, centred on 28, starts at x = -16, so 22 is cut off at each
        // side.
        const QSizeF scaled = QSizeF(m_image.size()).scaled(avatar.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(avatar.center() - QPointF(scaled.width(), scaled.height()) / 2, scaled);
        painter.drawImage(target, m_image);
        break;
    }
    case Shown::Loading:
        // Only the ground is painted; the spinner is a child widget and draws itself on top.
        painter.fillPath(rounded, ink(m_light, 0.04));
        break;
    case Shown::SvgText:
    case Shown::Fallback: {
        const QRectF circle(8, 8, 40, 40);
        painter.setBrush(tile);
        painter.drawEllipse(circle);
        painter.setPen(onTile);
        painter.setFont(VelkaroTheme::font(15, 700));
        painter.drawText(circle, Qt::AlignCenter, m_text);
        break;
    }
    }
}

// --- the card --------------------------------------------------------------------------------

VelkaroSwipeAction *buildConversationRow(MessengerPageState *state, const ConversationRecord &conversation,
                                         bool pinned, bool light, ConversationRowActions actions, QWidget *parent)
{
    const QString name = conversation.otherPerson.isEmpty() ? localizedText(u"unknown", u"Unknown"_s)
                                                            : conversation.otherPerson;
    const int unread = conversation.unreadCount;
    // Made without a parent and handed to the swipe action at the end, whose surface paintEvent()
    // then looks up through parentWidget().
    auto *card = new ConversationCard(light, nullptr);
    card->setObjectName(u"conversationCard"_s);
    card->setProperty("conversationId", conversation.id.isEmpty() ? name : conversation.id);
    auto *row = new QHBoxLayout(card);
    // The text column starts at 14 + 56 + 14 = 84; PembyAiCard repeats these numbers so that both
    // kinds of card line up.
    row->setContentsMargins(14, 12, 16, 12);
    row->setSpacing(14);
    // Gets the raw name, not the translated "Unknown", because profiles are looked up and matched
    // by it.
    row->addWidget(new ConversationAvatarView(state, conversation.otherPerson, light, card));

    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->setSpacing(8);
    VelkaroText *title = text(name, 17, 600, ink(light), card);
    title->setObjectName(u"conversationName"_s);
    title->setMaxLines(1);
    // The width hint is ignored, so a long name takes just the room left by the badge and the time
    // and cannot widen the card.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    top->addWidget(title, 1);
    if (pinned) {
        auto *pin = new Badge(u"📌"_s, ink(light, 0.06), ink(light), card);
        pin->setObjectName(u"pinBadge"_s);
        top->addWidget(pin);
    }
    // Worked out once against the present clock; nothing here renews it, so the text ages until
    // the row is built again.
    VelkaroText *time = text(MessengerRules::relativeTime(conversation.lastMessageTime, Platform::clock().now()), 13,
                             500, ink(light, 0.45), card);
    time->setObjectName(u"conversationTime"_s);
    top->addWidget(time);
    column->addLayout(top);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(8);
    // Unread messages make the preview heavier and darker; a count of zero gives the plain look
    // and no badge.
    VelkaroText *last = text(conversation.lastMessage, 15, unread > 0 ? 600 : 400, ink(light, unread > 0 ? 0.9 : 0.55), card);
    last->setObjectName(u"lastMessage"_s);
    last->setMaxLines(1);
    last->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bottom->addWidget(last, 1);
    if (unread > 0) {
        auto *badge = new Badge(MessengerRules::unreadBadge(unread), ink(light), ink(!light), card);
        badge->setObjectName(u"unreadBadge"_s);
        // Badge has no accessor for its label, so the property makes the shown count readable from
        // outside.
        badge->setProperty("text", MessengerRules::unreadBadge(unread));
        bottom->addWidget(badge);
    }
    column->addLayout(bottom);
    row->addLayout(column, 1);
    auto *chevron = new VelkaroIconView(VelkaroIcons::chevronRight, 22, card);
    chevron->setColor(ink(light, 0.3));
    row->addWidget(chevron);

    VelkaroSwipeSpec pin{VelkaroIcons::pushPin, u"Pin"_s, actions.togglePin};
    pin.iconRotation = -0.5;
    pin.activeIcon = VelkaroIcons::pushPin;
    pin.activeLabel = localizedText(u"unpin", u"Unpin"_s);
    pin.isActive = pinned;
    VelkaroSwipeSpec remove{VelkaroIcons::deleteIcon, localizedText(u"delete", u"Delete"_s), actions.remove};
    remove.backgroundColor = QColor(255, 59, 48);
    remove.foregroundColor = QColor(Qt::white);
    // The open callback is copied into the lambda because `actions` ends with this function, while
    // a tap comes later. It is called without a check, so it must be set.
    auto *swipe = new VelkaroSwipeAction(card, pin, remove, [open = actions.open] {
        Platform::haptics().lightImpact();
        open();
    }, QMarginsF(0, 0, 0, 16), parent);
    swipe->setObjectName(u"conversationRow"_s);
    return swipe;
}

// --- PembyAiCard -----------------------------------------------------------------------------

PembyAiCard::PembyAiCard(bool light, std::function<void()> onOpen, QWidget *parent) : VelkaroTap(nullptr, parent), m_light(light)
{
    setObjectName(u"pembyAiCard"_s);
    // Built without a parent; setChild() receives it once its layout is complete.
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(14, 12, 16, 12);
    row->setSpacing(14);
    row->addWidget(new PembyLogo(56, 16, light, content));
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    titleRow->addWidget(text(u"PembyAI"_s, 17, 700, ink(light), content));
    titleRow->addWidget(new Badge(u"AI"_s, ink(light), ink(!light), content));
    // Keeps the badge right beside the title; without the stretch the spare width would be shared
    // out among the two.
    titleRow->addStretch();
    column->addLayout(titleRow);
    VelkaroText *caption = text(u"Your intelligent assistant — tap to chat"_s, 14, 400, ink(light, 0.55), content);
    caption->setMaxLines(1);
    caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    column->addWidget(caption);
    row->addLayout(column, 1);
    auto *chevron = new VelkaroIconView(VelkaroIcons::chevronRight, 22, content);
    chevron->setColor(ink(light, 0.3));
    row->addWidget(chevron);
    setChild(content);
    setBorderRadius(20);
    setPressScale(0.97);
    // onOpen is moved into the handler, which calls it unchecked on each tap, so the caller has to
    // pass a filled function.
    setOnTap([onOpen = std::move(onOpen)] {
        Platform::haptics().lightImpact();
        onOpen();
    });
}

void PembyAiCard::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The same tint and radius as the conversation cards; a change in paintConversationCard() or
    // ConversationCard has to be repeated here to keep the cards alike.
    painter.setBrush(ink(m_light, 0.035));
    VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 20, 20);
    VelkaroTap::paintEvent(event);
}
