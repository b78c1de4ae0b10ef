/*
 * Makes the cards of the pickup and delivery stop sheets. The status and section cards are built
 * once from the state or the order and do not follow later changes. The timer card reads the
 * elapsed times from the navigation state on each tick and repaints only when something it shows
 * has changed. To keep a tick cheap, its fixed parts are kept as pictures and its texts as
 * laid-out lines. The size hint, the picture and the text painting add up the same heights and
 * gaps, so a change to one must be made in the others.
 */
#include "modules/rovento/pages/stop_sheet_cards.h"

#include "core/console.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Icons of the icon font that the kit's list does not name.
constexpr VelkaroIcon stopClockIcon{0xe8b5};      // schedule
constexpr VelkaroIcon stopTimerIcon{0xe425};      // timer
constexpr VelkaroIcon stopArrowDownIcon{0xe5db};  // arrow_downward
constexpr VelkaroIcon stopArrowUpIcon{0xe5d8};    // arrow_upward
const QColor stopDeepOrange{0xE6, 0x51, 0x00};

// The timer card passes this through the platform clock's scaling before using it, so the real
// interval can differ from one second.
constexpr std::chrono::milliseconds stopCardTick = 1s;
constexpr qreal stopCardPadding = 16;
constexpr qreal stopStatusRadius = 14;
constexpr int stopSectionStripHeight = 80;
constexpr int stopSectionFixedCell = 40;
constexpr int stopSectionBadge = 44;

// A glyph of the icon font in a box of its own.
class StopIconGlyph final : public QWidget {
public:
    StopIconGlyph(VelkaroIcon icon, QColor colour, int size, QWidget *parent = nullptr)
        : QWidget(parent), m_icon(icon), m_colour(std::move(colour)), m_size(size)
    {
        // The box is 4 larger than the glyph in both directions, so an icon of 24 takes 28 in its
        // row.
        setFixedSize(size + 4, size + 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintIcon(painter, QRectF(rect()), m_icon, m_size, m_colour);
    }

private:
    VelkaroIcon m_icon;
    QColor m_colour;
    int m_size;
};

// The square with the target section's number.
class StopSectionBadge final : public QWidget {
public:
    StopSectionBadge(QString text, QColor fill, qreal radius, QWidget *parent)
        : QWidget(parent), m_text(std::move(text)), m_fill(std::move(fill)), m_radius(radius)
    {
        setFixedSize(stopSectionBadge, stopSectionBadge);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), m_radius, m_radius);
        painter.setFont(VelkaroTheme::font(20, 800));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    QColor m_fill;
    qreal m_radius;
};

// The vehicle from front to back: a fixed cell, then one cell per section by its share.
class StopSectionStrip final : public QWidget {
public:
    StopSectionStrip(StopRules::VehicleSectionPlan plan, bool light, QColor targetFill, VelkaroIcon targetArrow,
                     QWidget *parent)
        : QWidget(parent), m_plan(std::move(plan)), m_light(light), m_targetFill(std::move(targetFill)),
          m_targetArrow(targetArrow)
    {
        setObjectName(u"vehicleSectionStrip"_s);
        setProperty("cells", int(m_plan.sections.size()));
        // A target outside the sections is given as -1, and the painting then marks no cell.
        setProperty("targetCell", m_plan.targetIndex >= 0 && m_plan.targetIndex < m_plan.sections.size() ? m_plan.targetIndex : -1);
        setFixedHeight(stopSectionStripHeight);
        // Leaves at least 40 beside the fixed cell for the sections, 80 in all.
        setMinimumWidth(stopSectionFixedCell + 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = VelkaroTheme::ink(m_light);
        const QColor cellFill = m_light ? QColor(Qt::white) : QColor(0x12, 0x12, 0x12);
        const QRectF fixed(0, 0, stopSectionFixedCell, height());
        painter.setPen(QPen(VelkaroTheme::withAlpha(ink, 0.12), 1));
        painter.setBrush(VelkaroTheme::withAlpha(ink, 0.04));
        // The box is drawn half a pixel in from each edge, so the outline of width 1 lies fully
        // inside the cell and is not cut at the widget's border.
        VelkaroPaint::drawRoundedRect(painter, fixed.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        paintIcon(painter, fixed, VelkaroIcons::inventory, 18, VelkaroTheme::withAlpha(ink, 0.3));

        const qsizetype count = m_plan.sections.size();
        // Without sections only the fixed cell is drawn.
        if (count == 0)
            return;
        // Summed in 64 bits, so large weights cannot overflow the total.
        qint64 total = 0;
        for (int weight : std::as_const(m_plan.cellWeights))
            total += weight;
        const qreal gaps = qreal(count);   // one after the fixed cell, then between the cells
        // What is left for the sections after the fixed cell and the gaps. With a width of 343 and
        // three sections it is 343 - 40 - 3 = 300. Weights of 50, 30 and 20 then give cells of
        // 150, 90 and 60, starting at 41, 192 and 283, and the last one ends exactly at 343. A
        // widget that is too narrow gives 0 instead of a negative room.
        const qreal room = std::max<qreal>(0, width() - stopSectionFixedCell - gaps);
        qreal x = stopSectionFixedCell + 1;
        for (qsizetype i = 0; i < count; ++i) {
            // Each section needs a weight at its own index. If the weights add up to zero, the
            // divisor is 1 and the cells get no width, rather than dividing by zero.
            const qreal w = room * qreal(m_plan.cellWeights.at(i)) / qreal(std::max<qint64>(1, total));
            const QRectF cell(x, 0, w, height());
            const bool target = i == m_plan.targetIndex;
            painter.setPen(QPen(VelkaroTheme::withAlpha(ink, 0.12), 1));
            painter.setBrush(target ? m_targetFill : cellFill);
            VelkaroPaint::drawRoundedRect(painter, cell.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            painter.setFont(VelkaroTheme::font(16, 700));
            painter.setPen(target ? QColor(Qt::white) : VelkaroTheme::withAlpha(ink, 0.35));
            const QString number = QString::number(i + 1);
            if (target) {
                // The number is centred in the upper two thirds and the arrow in the lower two
                // thirds. In a cell 80 high their centres lie near 27 and 53, so they stand one
                // above the other.
                painter.drawText(cell.adjusted(0, 0, 0, -cell.height() / 3), Qt::AlignCenter, number);
                paintIcon(painter, cell.adjusted(0, cell.height() / 3, 0, 0), m_targetArrow, 18, Qt::white);
            } else {
                painter.drawText(cell, Qt::AlignCenter, number);
            }
            x += w + 1;
        }
    }

private:
    StopRules::VehicleSectionPlan m_plan;
    bool m_light;
    QColor m_targetFill;
    VelkaroIcon m_targetArrow;
};

// The colour is captured by value and the style function ignores the widget, so the text keeps the
// colour it was built with. A change of theme needs a new card.
VelkaroText *stopCardText(const QString &text, qreal size, int weight, QColor colour, QWidget *parent)
{
    auto *label = new VelkaroText(
        text, [=](const QWidget *) { return VelkaroTextStyle{size, weight, 0, colour}; }, parent);
    return label;
}

// An unframed widget filled with one colour. Only its thickness is fixed at 1; the layout sets its
// length.
QWidget *stopThinLine(QColor colour, bool vertical, QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::NoFrame);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, colour);
    line->setPalette(palette);
    if (vertical)
        line->setFixedWidth(1);
    else
        line->setFixedHeight(1);
    return line;
}

} // namespace

// --- the scan-phase status card ------------------------------------------------------------------

QWidget *StopSheetCards::scanPhaseStatusCard(NavigationModalState &state, bool light, bool forDelivery, QWidget *parent)
{
    // Pickup and delivery follow the same rule and differ only in whose times are read: the
    // buyer's for a delivery, the seller's for a pickup. The state is read once, so a later scan
    // shows only on a newly built card.
    const StopRules::StatusCardFace face =
        forDelivery ? StopRules::statusCardFace(state._scanPhase, state._buyerCheckInAt, state._buyerCheckOutAt)
                    : StopRules::statusCardFace(state._scanPhase, state._sellerCheckInAt, state._sellerCheckOutAt);
    // Green goes with the loading phase and orange with the rest; the icon and the card's tint
    // both follow this choice.
    const QColor accent = face.loading ? AccentColors::green : AccentColors::orange;
    const QColor ink = VelkaroTheme::ink(light);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    head->addWidget(new StopIconGlyph(face.loading ? VelkaroIcons::checkCircle : stopClockIcon, accent, 24, content),
                    0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    VelkaroText *title = stopCardText(face.title, 15, 700, ink, content);
    title->setObjectName(u"stopStatusTitle"_s);
    VelkaroText *line = stopCardText(face.line, 13, 400, VelkaroTheme::withAlpha(ink, 0.6), content);
    line->setObjectName(u"stopStatusLine"_s);
    texts->addWidget(title);
    texts->addWidget(line);
    head->addLayout(texts, 1);
    column->addLayout(head);
    column->addWidget(stopThinLine(VelkaroTheme::withAlpha(ink, 0.1), false, content));
    auto *times = new QHBoxLayout;
    VelkaroText *checkIn = stopCardText(face.checkInText, 13, 600, ink, content);
    checkIn->setObjectName(u"stopStatusCheckIn"_s);
    VelkaroText *checkOut = stopCardText(face.checkOutText, 13, 600, ink, content);
    checkOut->setObjectName(u"stopStatusCheckOut"_s);
    checkOut->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    times->addWidget(checkIn);
    // Pushes the check-in time to the left edge and the check-out time to the right.
    times->addStretch(1);
    times->addWidget(checkOut);
    column->addLayout(times);

    auto *card = new VelkaroCard(content, parent);
    card->setObjectName(u"stopStatusCard"_s);
    card->setBorderRadius(stopStatusRadius);
    // The tint is stronger in the dark theme, 0.2 against 0.12.
    card->setColor(VelkaroTheme::withAlpha(accent, light ? 0.12 : 0.2));
    // Lets code that holds only a plain widget read the phase without knowing the card's contents.
    card->setProperty("loading", face.loading);
    return card;
}

// --- the timer cards -----------------------------------------------------------------------------

QWidget *StopSheetCards::waitingTimeCard(NavigationModalState &state, bool light, QWidget *parent)
{
    return new StopTimerCard(StopTimerCard::Kind::waiting, state, light, parent);
}

QWidget *StopSheetCards::loadingTimerCard(NavigationModalState &state, bool light, QWidget *parent)
{
    return new StopTimerCard(StopTimerCard::Kind::loading, state, light, parent);
}

// The timer is set up but not started: showing the card starts it. The refresh at the end fills
// the face, so the first paint already has its texts.
StopTimerCard::StopTimerCard(Kind kind, NavigationModalState &state, bool light, QWidget *parent)
    : QWidget(parent), m_kind(kind), m_state(&state), m_light(light), m_tick(new QTimer(this))
{
    setObjectName(kind == Kind::waiting ? u"waitingTimeCard"_s : u"loadingTimerCard"_s);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The card paints every pixel of itself (its corners in the colour behind it), so a tick
    // repaints the card alone and never the sheet beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_tick->setInterval(Platform::clock().scaled(stopCardTick));
    connect(m_tick, &QTimer::timeout, this, &StopTimerCard::refresh);
    refresh();
}

// True between being shown and being hidden, since those two events alone start and stop the
// timer.
bool StopTimerCard::ticking() const
{
    return m_tick->isActive();
}

// Builds a fresh face from the state and compares it with the one on show. The card counts nothing
// itself, so a late or missed tick causes no drift: the next one reads the right time.
void StopTimerCard::refresh()
{
    if (!m_state)
        return;
    StopRules::WaitingCardFace face;
    if (m_kind == Kind::waiting) {
        face = StopRules::waitingCardFace(m_state->_waitingFreeMinutes, m_state->_waitingRatePerHour,
                                          m_state->_waitingElapsedSeconds, m_state->_totalWaitingCharges);
    } else {
        // The loading card uses just these three texts; the other fields keep their defaults, and
        // its painting does not read them.
        face.title = u"Loading timer running"_s;
        face.elapsedText = StopRules::loadingClockText(m_state->_loadingElapsedSeconds);
        face.rightLabel = localizedText(u"checkoutScan", u"Scan Check-out"_s);
    }
    // An unchanged face ends the tick here, without a repaint.
    if (face == m_face)
        return;
    m_face = std::move(face);
    update();
}

QSize StopTimerCard::sizeHint() const
{
    // Fixed for the card's life, the warning line's room included, so a tick never lays the
    // sheet out again.
    const qreal title = QFontMetricsF(VelkaroTheme::font(15, 700)).height();
    const qreal small = QFontMetricsF(VelkaroTheme::font(12, 500)).height();
    const qreal large = QFontMetricsF(VelkaroTheme::font(24, 800)).height();
    // Padding above and below, the small title, a gap of 4 and the large clock. With line heights
    // of 15 and 29 that is 32 + 15 + 4 + 29 = 80.
    if (m_kind == Kind::loading)
        return {320, int(std::ceil(2 * stopCardPadding + small + 4 + large))};
    // From top to bottom: header, gap 14, figures over their labels, gap 12, bar 6, gap 10 and the
    // warning line. With heights of 18, 15 and 29 for title, small and large text, that makes 32 +
    // 33 + 14 + 44 + 12 + 6 + 10 + 15 = 166.
    const qreal height = 2 * stopCardPadding + (title + small) + 14 + (large + small) + 12 + 6 + 10 + small;
    return {320, int(std::ceil(height))};
}

void StopTimerCard::paintEvent(QPaintEvent *)
{
    ++m_paintCount;
    QPainter painter(this);
    // The picture must come first and cover the whole card, because an opaque widget's area is not
    // cleared before painting. The moving texts then go on top.
    painter.drawPixmap(0, 0, ground(m_kind == Kind::waiting && m_face.expired));
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_kind == Kind::waiting)
        paintWaiting(painter);
    else
        paintLoading(painter);
    // Draws the picture for the other state ahead of time, after this paint has finished, so the
    // tick on which the free time runs out, or is no longer expired, need not wait for it. The
    // flag keeps one request waiting at most, however often the card is painted.
    if (m_kind == Kind::waiting && !m_groundAheadQueued) {
        m_groundAheadQueued = true;
        // Bound to the card, so the call is dropped if the card is deleted first.
        QTimer::singleShot(0, this, [this] {
            m_groundAheadQueued = false;
            // A card hidden in the meantime skips the work. If the picture is already up to date,
            // the call just returns it.
            if (isVisible())
                (void)ground(!m_face.expired);
        });
    }
}

// The face is brought up to date before the timer starts; otherwise a card shown again would keep
// its old time until the first tick.
void StopTimerCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
    m_tick->start();
}

// A hidden card does no work. Nothing is lost by stopping, since the elapsed seconds are kept in
// the state.
void StopTimerCard::hideEvent(QHideEvent *event)
{
    m_tick->stop();
    QWidget::hideEvent(event);
}

// Returns the kept picture of everything that does not change from tick to tick. There are two
// slots, 0 for normal and 1 for expired, so making one leaves the other as it was. The returned
// reference holds until the same slot is drawn again.
const QPixmap &StopTimerCard::ground(bool expired)
{
    const QWidget *behind = parentWidget() ? parentWidget() : this;
    const qreal titleH = QFontMetricsF(VelkaroTheme::font(15, 700)).height();
    const qreal smallH = QFontMetricsF(VelkaroTheme::font(12, 500)).height();
    const qreal largeH = QFontMetricsF(VelkaroTheme::font(24, 800)).height();
    // The key names what can change the picture during the card's life, font heights and the
    // colour behind the card included. Anything new that the drawing depends on must be added
    // here, or an outdated picture stays on show. The kind and the light flag are given at
    // construction and are left out.
    const GroundKey key{size(), devicePixelRatioF(), behind->palette().color(behind->backgroundRole()), expired,
                        titleH, smallH, largeH};
    QPixmap &made = m_grounds[expired ? 1 : 0];
    GroundKey &madeKey = m_groundKeys[expired ? 1 : 0];
    // The null test covers a slot that has not been drawn yet, whatever its key holds.
    if (key == madeKey && !made.isNull())
        return made;
    madeKey = key;
    // Sized in device pixels: a card of 320 by 166 at a ratio of 1.5 needs 480 by 249. At least 1
    // by 1 is kept, because a null pixmap cannot be painted on.
    made = QPixmap((QSizeF(size()) * key.ratio).toSize().expandedTo({1, 1}));
    // Set before the painter opens, so the drawing below can use the card's own coordinates.
    made.setDevicePixelRatio(key.ratio);
    QPainter painter(&made);
    // Fills the corners outside the rounded box with the parent's colour, which makes the card
    // look rounded although it is opaque.
    painter.fillRect(rect(), key.behind);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal left = stopCardPadding;
    const qreal right = width() - stopCardPadding;
    // The loading card has only a wash and an icon here, and returns before the waiting card's
    // divider and track.
    if (m_kind == Kind::loading) {
        const QRectF box = QRectF(rect());
        QLinearGradient wash(box.topLeft(), box.bottomRight());
        wash.setColorAt(0, AccentColors::green800);
        wash.setColorAt(1, AccentColors::green800.darker(140));
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        VelkaroPaint::drawRoundedRect(painter, box, VelkaroTheme::borderRadiusSmall + 4,
                                      VelkaroTheme::borderRadiusSmall + 4);
        paintIcon(painter, QRectF(left, stopCardPadding, 28, smallH + 4 + largeH), VelkaroIcons::inventory, 26, Qt::white);
        return made;
    }
    // Inset by half a pixel for the outline; the loading box above has no outline and uses the
    // full rectangle.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor surface = m_light ? QColor(Qt::white) : QColor(0x1C, 0x1C, 0x1E);
    const QColor accent = expired ? AccentColors::red500 : AccentColors::emerald;
    QLinearGradient wash(box.topLeft(), box.bottomRight());
    const qreal alpha = m_light ? 0.10 : 0.22;
    // The tint is mixed into the surface colour rather than laid over the parent's. It runs from
    // emerald to blue, or from red to orange once the free time has expired, and is stronger in
    // the dark theme.
    wash.setColorAt(0, VelkaroTheme::mix(surface, expired ? AccentColors::red500 : AccentColors::emerald, alpha));
    wash.setColorAt(1, VelkaroTheme::mix(surface, expired ? AccentColors::orange : AccentColors::blue, alpha));
    painter.setPen(QPen(VelkaroTheme::withAlpha(accent, 0.3), 1));
    painter.setBrush(wash);
    VelkaroPaint::drawRoundedRect(painter, box, VelkaroTheme::borderRadiusSmall + 4,
                                  VelkaroTheme::borderRadiusSmall + 4);

    const QColor ink = VelkaroTheme::ink(m_light);
    qreal y = stopCardPadding;
    paintIcon(painter, QRectF(left, y, 26, titleH + smallH), stopTimerIcon, 24, accent);
    // From here on y takes the same steps as in the text painting, so the divider stands between
    // the figures and the track lies exactly under the bar.
    y += titleH + smallH + 14;
    // The line between the two halves, and the bar's track.
    const qreal half = (right - left) / 2;
    painter.setPen(QPen(VelkaroTheme::withAlpha(ink, 0.12), 1));
    // Stops 4 short of the top and bottom of the figures' rows.
    painter.drawLine(QPointF(left + half, y + 4), QPointF(left + half, y + largeH + smallH - 4));
    y += largeH + smallH + 12;
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelkaroTheme::withAlpha(ink, 0.08));
    VelkaroPaint::drawRoundedRect(painter, QRectF(left, y, right - left, 6), 3, 3);
    return made;
}

// Placed as QPainter::drawText places a line in a box (and cut at the box like it), but laid
// out only when the words or the font change: most of a tick's texts stay as they were.
void StopTimerCard::drawLine(QPainter &painter, LineSlot slot, const QString &text, const QRectF &box,
                             Qt::Alignment alignment)
{
    // An empty text draws nothing and leaves the slot's last layout in place, ready if the same
    // words come back.
    if (text.isEmpty())
        return;
    // Each slot keeps one layout, so a slot should serve one text per paint; two different texts
    // sharing it would be laid out again every time.
    Line &line = m_lines[slot];
    // The font is compared as well as the words, because a change of text size makes the old
    // layout wrong. The caller must therefore set the painter's font before the call.
    if (line.text != text || line.font != painter.font()) {
        line.text = text;
        line.font = painter.font();
        // Plain text keeps characters such as < from being read as markup.
        line.laidOut.setTextFormat(Qt::PlainText);
        line.laidOut.setText(text);
        line.laidOut.prepare(QTransform(), line.font);
    }
    const QSizeF size = line.laidOut.size();
    // Left and top are the defaults, and the flags shift from there. In a box that starts at 100
    // and is 80 wide, a text of 60 starts at 110 when centred and at 120 when aligned right.
    qreal x = box.left();
    if (alignment & Qt::AlignHCenter)
        x += (box.width() - size.width()) / 2;
    else if (alignment & Qt::AlignRight)
        x += box.width() - size.width();
    qreal y = box.top();
    if (alignment & Qt::AlignVCenter)
        y += (box.height() - size.height()) / 2;
    else if (alignment & Qt::AlignBottom)
        y += box.height() - size.height();
    // The clip is set only for a text larger than its box, which spares the usual case a save and
    // restore of the painter.
    const bool overflows = size.width() > box.width() || size.height() > box.height();
    if (overflows) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    painter.drawStaticText(QPointF(x, y), line.laidOut);
    if (overflows)
        painter.restore();
}

// Draws only what can change with a tick, on top of the picture already painted. It works out the
// same positions as the picture from the same fonts and gaps.
void StopTimerCard::paintWaiting(QPainter &painter)
{
    const bool expired = m_face.expired;
    const QColor accent = expired ? AccentColors::red500 : AccentColors::emerald;
    const QColor ink = VelkaroTheme::ink(m_light);
    const QColor faded = VelkaroTheme::withAlpha(ink, 0.6);
    const QFont titleFont = VelkaroTheme::font(15, 700);
    const QFont smallFont = VelkaroTheme::font(12, 500);
    const QFont largeFont = VelkaroTheme::font(24, 800);
    const qreal titleH = QFontMetricsF(titleFont).height();
    const qreal smallH = QFontMetricsF(smallFont).height();
    const qreal largeH = QFontMetricsF(largeFont).height();
    const qreal left = stopCardPadding;
    const qreal right = width() - stopCardPadding;
    qreal y = stopCardPadding;

    // Header: title over its line (the icon is in the ground); the charge pill at the right.
    painter.setFont(titleFont);
    painter.setPen(ink);
    // The 32 on the left leaves room for the icon, 26 wide, and a gap of 6.
    drawLine(painter, lineTitle, m_face.title, QRectF(left + 32, y, right - left - 32, titleH), Qt::AlignLeft | Qt::AlignVCenter);
    painter.setFont(smallFont);
    painter.setPen(faded);
    drawLine(painter, lineSubtitle, m_face.subtitle, QRectF(left + 32, y + titleH, right - left - 32, smallH),
             Qt::AlignLeft | Qt::AlignVCenter);
    if (m_face.chargePill) {
        const QFont pillFont = VelkaroTheme::font(13, 700);
        // Adds 10 on each side of the text, so a charge 46 wide gets a pill of 66. The pill is
        // measured from the right edge and grows to the left.
        const qreal pillW = QFontMetricsF(pillFont).horizontalAdvance(*m_face.chargePill) + 20;
        // Stays 4 clear of the header's top and bottom: a header 33 high gives a pill of 25,
        // rounded by 12.5.
        const QRectF pillBox(right - pillW, y + 4, pillW, titleH + smallH - 8);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AccentColors::red500);
        VelkaroPaint::drawRoundedRect(painter, pillBox, pillBox.height() / 2, pillBox.height() / 2);
        painter.setFont(pillFont);
        painter.setPen(Qt::white);
        drawLine(painter, linePill, *m_face.chargePill, pillBox, Qt::AlignCenter);
    }
    y += titleH + smallH + 14;

    // The two halves (the line between them is in the ground).
    const qreal half = (right - left) / 2;
    painter.setFont(largeFont);
    painter.setPen(expired ? AccentColors::red500 : ink);
    // Each half is centred in its own box. On a card 320 wide the inner width is 288, so the
    // halves start at 16 and 160 and are 144 wide.
    drawLine(painter, lineElapsed, m_face.elapsedText, QRectF(left, y, half, largeH), Qt::AlignCenter);
    painter.setPen(accent);
    drawLine(painter, lineRight, m_face.rightText, QRectF(left + half, y, half, largeH), Qt::AlignCenter);
    painter.setFont(smallFont);
    painter.setPen(faded);
    drawLine(painter, lineElapsedLabel, m_face.elapsedLabel, QRectF(left, y + largeH, half, smallH), Qt::AlignCenter);
    drawLine(painter, lineRightLabel, m_face.rightLabel, QRectF(left + half, y + largeH, half, smallH), Qt::AlignCenter);
    y += largeH + smallH + 12;

    // The bar over its track (the track is in the ground).
    const QRectF track(left, y, right - left, 6);
    // No bar is drawn at zero. Progress is a share of the track, so 0.5 fills 144 of 288; nothing
    // here limits it, so it must not go above 1.
    if (m_face.progress > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(accent);
        VelkaroPaint::drawRoundedRect(
            painter, QRectF(track.left(), track.top(), track.width() * m_face.progress, track.height()), 3, 3);
    }
    // Moves past the bar and its gap to the warning line, whose room the size hint keeps free even
    // when there is no warning.
    y += 6 + 10;

    if (m_face.expiringSoon) {
        painter.setFont(smallFont);
        const qreal textW = QFontMetricsF(smallFont).horizontalAdvance(m_face.expiringSoonText);
        // Centres icon and text as one group; the 20 is the icon's box of 16 and a gap of 4. With
        // an inner width of 288 and a text of 100, the icon starts at 100 and the text at 120.
        const qreal startX = left + (right - left - textW - 20) / 2;
        paintIcon(painter, QRectF(startX, y, 16, smallH), VelkaroIcons::warning, 14, AccentColors::orange);
        painter.setPen(AccentColors::orange);
        // The spare pixel keeps a small difference between the measured and the laid-out width
        // from clipping the text.
        drawLine(painter, lineExpiring, m_face.expiringSoonText, QRectF(startX + 20, y, textW + 1, smallH),
                 Qt::AlignLeft | Qt::AlignVCenter);
    }
}

// The pill is placed first because its width depends on the language, and the title and the clock
// get what remains to its left.
void StopTimerCard::paintLoading(QPainter &painter)
{
    const QFont smallFont = VelkaroTheme::font(12, 500);
    const QFont largeFont = VelkaroTheme::font(24, 800);
    const qreal smallH = QFontMetricsF(smallFont).height();
    const qreal largeH = QFontMetricsF(largeFont).height();
    const qreal left = stopCardPadding;
    const qreal right = width() - stopCardPadding;
    const qreal top = stopCardPadding;

    const QFont pillFont = VelkaroTheme::font(12, 700);
    const qreal pillW = QFontMetricsF(pillFont).horizontalAdvance(m_face.rightLabel) + 20;
    // Centres the pill, 28 high, on the two text lines: with heights of 15 and 29 they take 48
    // with their gap, so the pill starts 10 below the top.
    const QRectF pillBox(right - pillW, top + (smallH + 4 + largeH - 28) / 2, pillW, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 46));
    VelkaroPaint::drawRoundedRect(painter, pillBox, 14, 14);
    painter.setFont(pillFont);
    painter.setPen(Qt::white);
    drawLine(painter, lineRightLabel, m_face.rightLabel, pillBox, Qt::AlignCenter);

    // Skips the icon's box of 28 and a gap of 10.
    const qreal textLeft = left + 38;
    // Ends 8 before the pill. On a card 320 wide with a pill of 110, the pill starts at 194 and
    // the text at 54, which leaves 132. A very long label gives 0 instead of a negative width.
    const qreal textW = std::max<qreal>(0, pillBox.left() - 8 - textLeft);
    painter.setFont(smallFont);
    painter.setPen(QColor(255, 255, 255, 210));
    drawLine(painter, lineTitle, m_face.title, QRectF(textLeft, top, textW, smallH), Qt::AlignLeft | Qt::AlignVCenter);
    painter.setFont(largeFont);
    painter.setPen(Qt::white);
    drawLine(painter, lineElapsed, m_face.elapsedText, QRectF(textLeft, top + smallH + 4, textW, largeH),
             Qt::AlignLeft | Qt::AlignVCenter);
}

// --- the vehicle section card --------------------------------------------------------------------

StopSheetCards::SectionCardLook StopSheetCards::pickupSectionLook()
{
    // Fields not set here keep the defaults of the struct, and the card's builder reads them in
    // the same way as those that are set.
    SectionCardLook look;
    look.heading = localizedText(u"loadInSection", u"Load in Section"_s);
    look.hint = localizedText(u"openSectionLoad", u"Open section and load the goods"_s);
    look.accent = AccentColors::blue;
    // Full transparency is a signal to the card's builder: the icon then stands alone, without a
    // box round it.
    look.accentBox = Qt::transparent;
    look.badgeFill = QColor(0x1F, 0x29, 0x37);
    look.targetFill = AccentColors::emerald;
    look.targetArrow = stopArrowDownIcon;
    look.hintInk = AccentColors::green800;
    look.hintFill = VelkaroTheme::withAlpha(AccentColors::emerald, 0.14);
    return look;
}

// Overrides more of the defaults than the pickup look: name and hint sizes, radii and the flat
// card.
StopSheetCards::SectionCardLook StopSheetCards::deliverySectionLook()
{
    SectionCardLook look;
    look.heading = localizedText(u"unloadFromSection", u"Unload from Section"_s);
    look.hint = localizedText(u"openSectionUnload", u"Open section and unload the goods"_s);
    look.accent = AccentColors::orange;
    // An alpha of 0x26 is 38 of 255, about 15 percent; being above zero, it makes the builder put
    // the icon in a tinted box.
    look.accentBox = QColor(0xFF, 0x98, 0x00, 0x26);
    look.nameSize = 17;
    look.badgeFill = AccentColors::orange;
    look.badgeRadius = 12;
    look.targetFill = AccentColors::orange;
    look.targetArrow = stopArrowUpIcon;
    look.hintInk = stopDeepOrange;
    look.hintFill = QColor(0xFF, 0x98, 0x00, 0x1F);
    look.hintRadius = 10;
    look.hintSize = 12;
    look.elevated = false;
    // A radius above zero replaces the theme's large radius; zero or less would fall back to it.
    look.cardRadius = 16;
    return look;
}

// Turns the order into a section plan and draws it in the given look, so pickup and delivery share
// one layout and differ only in words, colours and measures.
QWidget *StopSheetCards::vehicleSectionCard(const QJsonObject &order, bool light, const SectionCardLook &look, QWidget *parent)
{
    const StopRules::VehicleSectionPlan plan = StopRules::vehicleSectionPlan(order);
    // A parse error is only logged here; whether a card appears is decided by the plan's own flag
    // below.
    if (!plan.parseError.isEmpty())
        consoleLine(u"Error parsing vehicle_sections: "_s + plan.parseError);
    if (!plan.shown) {
        // An order with nothing to show gets a widget of no height instead of null, so the caller
        // can put the result in a layout without a test.
        auto *empty = new QWidget(parent);
        empty->setObjectName(u"vehicleSectionCardEmpty"_s);
        empty->setFixedHeight(0);
        return empty;
    }
    const QColor ink = VelkaroTheme::ink(light);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    // Made without a parent because its place depends on the look: it goes straight into the
    // content or becomes the content of a tinted box.
    auto *glyph = new StopIconGlyph(VelkaroIcons::inventory, look.accent, 24);
    if (look.accentBox.alpha() == 0) {
        glyph->setParent(content);
        head->addWidget(glyph);
    } else {
        auto *box = new VelkaroCard(glyph, content);
        box->setColor(look.accentBox);
        box->setBorderRadius(10);
        head->addWidget(box);
    }
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(stopCardText(look.heading, 12, 500, VelkaroTheme::withAlpha(ink, 0.6), content));
    VelkaroText *name = stopCardText(plan.targetName, look.nameSize, 700, ink, content);
    name->setObjectName(u"vehicleSectionName"_s);
    names->addWidget(name);
    head->addLayout(names, 1);
    // The plan counts sections from 0 and the driver sees them from 1, so target index 2 shows as
    // 3, the same number its cell has in the strip.
    auto *badge = new StopSectionBadge(QString::number(plan.targetIndex + 1), look.badgeFill, look.badgeRadius, content);
    badge->setObjectName(u"vehicleSectionBadge"_s);
    // The badge paints its number itself, so the property makes that number readable from outside.
    badge->setProperty("text", QString::number(plan.targetIndex + 1));
    head->addWidget(badge);
    column->addLayout(head);

    column->addWidget(new StopSectionStrip(plan, light, look.targetFill, look.targetArrow, content));

    auto *hintContent = new QWidget;
    auto *hintRow = new QHBoxLayout(hintContent);
    hintRow->setContentsMargins(12, 8, 12, 8);
    hintRow->setSpacing(8);
    hintRow->addWidget(new StopIconGlyph(VelkaroIcons::info, look.hintInk, 16, hintContent));
    VelkaroText *hintText = stopCardText(look.hint, look.hintSize, 600, look.hintInk, hintContent);
    // Lets a long translation of the hint run over several lines; the card grows in height instead
    // of forcing the sheet wider.
    hintText->setWordWrap(true);
    hintRow->addWidget(hintText, 1);
    auto *hint = new VelkaroCard(hintContent, content);
    hint->setColor(look.hintFill);
    hint->setBorderRadius(look.hintRadius);
    column->addWidget(hint);

    const qreal radius = look.cardRadius > 0 ? look.cardRadius : VelkaroTheme::borderRadiusLarge;
    // The elevated form takes the radius when it is made, the flat one only through the call
    // below, which is made for both so that they end up alike.
    VelkaroCard *card = look.elevated ? VelkaroCard::elevated(radius, content, parent) : new VelkaroCard(content, parent);
    card->setBorderRadius(radius);
    card->setObjectName(u"vehicleSectionCard"_s);
    card->setColor(light ? QColor(Qt::white) : QColor(0x1C, 0x1C, 0x1E));
    return card;
}
