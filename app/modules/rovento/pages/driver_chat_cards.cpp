/*
 * Draws the cards of the driver's chat list and an icon that swells and shrinks.
 * conversationLook() and groupLook() first turn a record into a plain Look with all fallbacks
 * settled; DriverChatCard::bind() stores it, and paintEvent() lays it out without going back to
 * the record. The avatar picture is the exception to the painting: it is a child view, rebuilt
 * only when its address changes. The icon is separate and repaints itself from a looping
 * animation.
 */
#include "modules/rovento/pages/driver_chat_cards.h"

#include "config/api_config.h"
#include "modules/rovento/messages/messages_page_state.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/profile_image_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEasingCurve>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The card's own height at text scale 1, without the gap below it that heightFor() adds.
constexpr int chatCardHeight = 84;
constexpr int chatAvatarSize = 52;
constexpr int chatCardPadding = 16;
constexpr VelkaroIcon businessIcon{0xe0af};
constexpr VelkaroIcon groupIcon{0xe7ef};

struct ChatCardFonts {
    // Starts at 0 so that the first call of chatCardFonts() finds a different text scale and
    // builds the fonts.
    qreal scale = 0;
    QFont title, titleUnread, badge, subtitle, time, timeUnread, initials, pill;
};

// Keeps one set of fonts for all cards and rebuilds it only when the text scale changes, so
// painting does not create fonts each time. The reference leads to that shared set, and a later
// call may change what it holds.
const ChatCardFonts &chatCardFonts()
{
    static ChatCardFonts fonts;
    if (fonts.scale != VelkaroTheme::textScale()) {
        fonts.scale = VelkaroTheme::textScale();
        fonts.title = VelkaroTheme::font(16, 500);
        fonts.titleUnread = VelkaroTheme::font(16, 600);
        fonts.badge = VelkaroTheme::font(11, 600);
        fonts.subtitle = VelkaroTheme::font(14, 400);
        fonts.time = VelkaroTheme::font(13, 400);
        fonts.timeUnread = VelkaroTheme::font(13, 500);
        fonts.initials = VelkaroTheme::font(19, 700);
        fonts.pill = VelkaroTheme::font(12, 700);
    }
    return fonts;
}

// Text made of spaces only gives an empty string, which conversationLook() relies on for its last
// fallback.
QString firstLetterOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QString() : trimmed.left(1).toUpper();
}

struct KindBadge {
    QString label;
    QColor colour;
};

// Gives no badge for an unknown kind, whereas kindIconOf() falls back to the person icon for the
// same value.
std::optional<KindBadge> kindBadgeOf(const QString &kind)
{
    if (kind == "ravevidi"_L1)
        return KindBadge{localizedText(u"sellerLabel", u"Seller"_s), AccentColors::systemBlue};
    if (kind == "rovento"_L1)
        return KindBadge{localizedText(u"driverLabel", u"Driver"_s), AccentColors::systemGreen};
    if (kind == "user"_L1)
        return KindBadge{localizedText(u"buyerLabel", u"Buyer"_s), QColor(Qt::gray)};
    return std::nullopt;
}

VelkaroIcon kindIconOf(const QString &kind)
{
    if (kind == "ravevidi"_L1)
        return businessIcon;
    if (kind == "rovento"_L1)
        return VelkaroIcons::inventory;
    return VelkaroIcons::person;
}

} // namespace

namespace DriverChatCards {

Look conversationLook(const DriverConversationRecord &conversation, const DriverChatProfile *profile, bool pinned,
                      const QString &time)
{
    Look look;
    look.pinned = pinned;
    look.kind = conversation.otherUserType;
    // A negative count is treated as nothing unread, so it cannot bring up the pill or the bolder
    // fonts.
    look.unread = qMax<qint64>(0, conversation.messageCount);
    look.time = time;
    // The hint stands in only when there is no last message; a message that is present but empty
    // stays empty.
    look.subtitle = conversation.lastMessage.value_or(localizedText(u"tapToOpenChat", u"Tap to open chat"_s));

    const QString fallbackName = conversation.otherUsername.value_or(localizedText(u"userFallback", u"User"_s));
    look.title = fallbackName;
    // The title takes the first name available: the shop name for a "ravevidi" contact, then the
    // username with an @, then the full name, and finally the conversation's own name. A
    // "ravevidi" profile without a shop name but with the username "ana" is therefore titled
    // "@ana".
    if (profile) {
        // Trimmed so that a missing first or last name leaves no stray space, and two missing
        // names count as empty.
        const QString fullName = (profile->firstName + u' ' + profile->lastName).trimmed();
        if (conversation.otherUserType == "ravevidi"_L1 && !profile->ravevidiName.isEmpty())
            look.title = profile->ravevidiName;
        else if (!profile->username.isEmpty())
            look.title = u'@' + profile->username;
        else if (!fullName.isEmpty())
            look.title = fullName;
        if (profile->profilePicture && !profile->profilePicture->isEmpty())
            look.pictureUrl = ApiConfig::getImageUrl(*profile->profilePicture);
    }
    // The initials come from the person even when the title is a shop name: Ana Lima gives "AL",
    // and without a last name just "A". A profile without a first name uses the customer name of
    // the conversation.
    if (profile && !profile->firstName.isEmpty())
        look.initials = firstLetterOf(profile->firstName) + firstLetterOf(profile->lastName);
    else
        look.initials = conversation.customerName.isEmpty() ? u"U"_s : firstLetterOf(conversation.customerName);
    // Catches names made only of spaces, which pass the tests above but yield no letter.
    if (look.initials.isEmpty())
        look.initials = u"U"_s;
    return look;
}

// Sets neither a kind nor a picture address, so a group card is painted with the group icon and
// without a kind badge.
Look groupLook(const DriverGroupRecord &group, bool pinned, const QString &time)
{
    Look look;
    look.isGroup = true;
    look.pinned = pinned;
    look.title = group.name.isEmpty() ? localizedText(u"unnamedGroup", u"Unnamed Group"_s) : group.name;
    look.subtitle = group.lastMessage.value_or(localizedText(u"tapToOpenChat", u"Tap to open chat"_s));
    look.time = time;
    return look;
}

int heightFor(int width)
{
    Q_UNUSED(width);
    // Larger text makes the card taller, but smaller text never makes it lower than 84: a scale of
    // 1.25 gives 105 and a scale of 0.8 still 84, each plus the gap below. The width has no
    // influence.
    const qreal scale = VelkaroTheme::textScale();
    return qRound(chatCardHeight * qMax<qreal>(1.0, scale)) + spacingBelow;
}

} // namespace DriverChatCards

// Returns a view for an embedded image or a web address, and null for everything else, in which
// case the card paints the initials.
ProfileImageView *_buildAvatarImage(const QString &url, int size, QWidget *parent)
{
    const QString trimmed = url.trimmed();
    ProfileImageView::Look look;
    look.size = size;
    look.cornerRadius = 20;
    if (trimmed.startsWith("data:image/"_L1)) {
        const qsizetype comma = trimmed.indexOf(u',');
        // The encoded image begins after the first comma; without a comma there is nothing to
        // decode.
        if (comma < 0)
            return nullptr;
        const auto decoded = QByteArray::fromBase64Encoding(trimmed.mid(comma + 1).toLatin1(),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        // The image is decoded here as a trial, so that damaged data leads to the initials and not
        // to an empty view.
        if (!decoded || QImage::fromData(*decoded).isNull())
            return nullptr;
        return new ProfileImageView(trimmed, look, parent);
    }
    if (trimmed.startsWith("http://"_L1) || trimmed.startsWith("https://"_L1))
        return new ProfileImageView(QStringList{trimmed}, look, parent);
    return nullptr;
}

// --- DriverChatCard -----------------------------------------------------------------------------

DriverChatCard::DriverChatCard(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"driverChatCard"_s);
}

QSize DriverChatCard::sizeHint() const
{
    return QSize(360, DriverChatCards::heightFor(360));
}

// Can be called again with another Look. The picture view is kept while the address stays the
// same; the address is remembered even when no view could be made, so it is not tried again on
// each bind.
void DriverChatCard::bind(const DriverChatCards::Look &look, bool isLight)
{
    m_look = look;
    m_light = isLight;
    if (look.pictureUrl != m_pictureUrl) {
        m_pictureUrl = look.pictureUrl;
        delete m_picture;
        m_picture = look.pictureUrl.isEmpty() ? nullptr : _buildAvatarImage(look.pictureUrl, chatAvatarSize, this);
        // A child created after its parent is already on screen stays hidden until it is shown
        // explicitly.
        if (m_picture)
            m_picture->show();
        placePicture();
    }
    update();
}

void DriverChatCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placePicture();
}

void DriverChatCard::placePicture()
{
    if (!m_picture)
        return;
    // Centres on the card without the gap below it, as paintEvent() does for the tile; the two
    // must agree or the picture would slip off its tile. At a height of 84 the picture starts at
    // 16.
    const int cardHeight = height() - DriverChatCards::spacingBelow;
    m_picture->move(chatCardPadding, (cardHeight - chatAvatarSize) / 2);
}

// Paints from the back to the front: card, avatar tile, small round badge, then the two text rows.
// With a card 360 wide and 84 high, the avatar spans 16 to 68, the text runs from 82 to 344, and
// the rows are placed around the middle at 42.
void DriverChatCard::paintEvent(QPaintEvent *)
{
    const ChatCardFonts &fonts = chatCardFonts();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(0, 0, width(), height() - DriverChatCards::spacingBelow);
    const QColor ink = VelkaroTheme::ink(m_light);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelkaroTheme::withAlpha(ink, 0.035));
    VelkaroPaint::drawRoundedRect(painter, card, 20, 20);

    // Avatar: the picture (a child view) over a tile with the initials or the group icon.
    const QRectF avatar(chatCardPadding, (card.height() - chatAvatarSize) / 2, chatAvatarSize, chatAvatarSize);
    painter.setBrush(VelkaroTheme::withAlpha(ink, 0.08));
    VelkaroPaint::drawRoundedRect(painter, avatar, 20, 20);
    if (m_look.isGroup) {
        paintIcon(painter, avatar, groupIcon, 26, VelkaroTheme::withAlpha(ink, 0.7));
    } else if (!m_picture) {
        painter.setPen(VelkaroTheme::withAlpha(ink, 0.8));
        m_initialsLine.prepare(m_look.initials, fonts.initials);
        m_initialsLine.draw(painter, avatar, Qt::AlignCenter);
    }
    // A pinned card carries the pin at the top right; an unpinned conversation its kind at the
    // bottom right.
    if (m_look.pinned || !m_look.isGroup) {
        // The circle is 18 wide and reaches 4 beyond the avatar's right edge. It also reaches 4
        // past the top edge when pinned, or 4 past the bottom edge otherwise.
        const QRectF badge = m_look.pinned ? QRectF(avatar.right() - 14, avatar.top() - 4, 18, 18)
                                           : QRectF(avatar.right() - 14, avatar.bottom() - 14, 18, 18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_light ? QColor(Qt::white) : QColor(Qt::black));
        painter.drawEllipse(badge);
        paintIcon(painter, badge, m_look.pinned ? VelkaroIcons::pushPin : kindIconOf(m_look.kind), 12, ink);
    }

    const bool unread = m_look.unread > 0;
    const qreal left = avatar.right() + 14;
    const qreal right = card.right() - chatCardPadding;
    const qreal middle = card.height() / 2;

    // Time at the right of the name row.
    qreal nameRight = right;
    if (!m_look.time.isEmpty()) {
        // prepare() has to come before width(), because the time's measured width decides where it
        // is drawn and how much is left for the name.
        m_timeLine.prepare(m_look.time, unread ? fonts.timeUnread : fonts.time);
        const qreal timeWidth = m_timeLine.width();
        painter.setPen(unread ? AccentColors::systemBlue : VelkaroTheme::withAlpha(ink, 0.5));
        m_timeLine.draw(painter, QRectF(right - timeWidth, middle - 26, timeWidth, 24), Qt::AlignRight);
        nameRight -= timeWidth + 8;
    }
    const std::optional<KindBadge> badge = m_look.isGroup ? std::nullopt : kindBadgeOf(m_look.kind);
    qreal badgeWidth = 0;
    if (badge) {
        m_badgeLine.prepare(badge->label, fonts.badge);
        badgeWidth = m_badgeLine.width() + 12;
    }
    // The badge's room is set aside before the title is prepared, so a long title gives way to it.
    // With the name ending at 296, text starting at 82 and a badge 50 wide, 158 remains. The clamp
    // keeps a very narrow card from asking for a negative width.
    const qreal titleRoom = qMax<qreal>(0, nameRight - left - (badge ? badgeWidth + 6 : 0));
    m_titleLine.prepare(m_look.title, unread ? fonts.titleUnread : fonts.title, titleRoom);
    painter.setPen(ink);
    m_titleLine.draw(painter, QRectF(left, middle - 26, titleRoom, 24), Qt::AlignLeft);
    if (badge) {
        // Placed after the width the title really takes, not after its room, so the badge follows
        // a short name closely.
        const qreal x = left + m_titleLine.width() + 6;
        const QRectF box(x, middle - 22, badgeWidth, 16);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::withAlpha(badge->colour, 0.15));
        VelkaroPaint::drawRoundedRect(painter, box, 8, 8);
        painter.setPen(badge->colour);
        m_badgeLine.draw(painter, box, Qt::AlignCenter);
    }

    // Second row: the last message and the unread pill.
    qreal subtitleRight = right;
    if (unread) {
        m_pillLine.prepare(QString::number(m_look.unread), fonts.pill);
        // The minimum of 22 equals the pill's height, so a narrow number sits in a circle; a
        // number 20 wide stretches the pill to 32.
        const qreal pillWidth = qMax<qreal>(22, m_pillLine.width() + 12);
        const QRectF pill(right - pillWidth, middle + 4, pillWidth, 22);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AccentColors::systemBlue);
        VelkaroPaint::drawRoundedRect(painter, pill, pill.height() / 2, pill.height() / 2);
        painter.setPen(Qt::white);
        m_pillLine.draw(painter, pill, Qt::AlignCenter);
        subtitleRight -= pillWidth + 8;
    }
    painter.setPen(VelkaroTheme::withAlpha(ink, 0.6));
    // Measured after the pill has taken its share, so the message ends 8 before it, or runs to the
    // card's padding when nothing is unread.
    const qreal subtitleRoom = qMax<qreal>(0, subtitleRight - left);
    m_subtitleLine.prepare(m_look.subtitle, fonts.subtitle, subtitleRoom);
    m_subtitleLine.draw(painter, QRectF(left, middle + 2, subtitleRoom, 24), Qt::AlignLeft);
}

// --- PulsingIcon ---------------------------------------------------------------------------------

PulsingIcon::PulsingIcon(VelkaroIcon icon, qreal size, QColor colour, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_colour(colour), _controller(new QVariantAnimation(this))
{
    setObjectName(u"pulsingIcon"_s);
    _controller->setDuration(VelkaroTheme::animationMs(1500ms));
    // Forth and back: 0.9 to 1.1 in the first half, back to 0.9 in the second.
    _controller->setStartValue(0.9);
    // The turning point lies halfway, and start and end are equal, so the endless loop restarts
    // without a jump.
    _controller->setKeyValueAt(0.5, 1.1);
    _controller->setEndValue(0.9);
    _controller->setEasingCurve(QEasingCurve::InOutSine);
    _controller->setLoopCount(-1);
    // update() has several overloads; this picks the one without arguments, which repaints the
    // whole widget.
    connect(_controller, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    // With a duration of zero the animation is never started, and scale() then keeps the icon
    // still at its normal size.
    if (_controller->duration() > 0)
        _controller->start();
}

double PulsingIcon::scale() const
{
    return _controller->state() == QAbstractAnimation::Running ? _controller->currentValue().toDouble() : 1.0;
}

QSize PulsingIcon::sizeHint() const
{
    // Leaves room for the largest scale of 1.1, rounded up, so the icon is not clipped at its
    // peak: a size of 24 asks for 27.
    const int side = qCeil(m_size * 1.1);
    return QSize(side, side);
}

void PulsingIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, QRectF(rect()), m_icon, m_size, m_colour, 0, scale());
}
