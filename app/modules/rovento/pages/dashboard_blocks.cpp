/*
 * Builds the blocks of the driver's home dashboard: greeting, vehicle chips, three headline
 * figures and three period cards. Constructors lay out widgets with empty texts, and each block's
 * `refresh` fills them from the shared home page state, so an owner has to call `refresh` after
 * building a block and again when data or language changes. The chips are the exception, made
 * inside `refresh` when the list of vehicles changes. Cards make a one-time entrance, started by
 * their first show event. Taps leave through callbacks: a chip calls `chooseVehicle` on the state,
 * a headline card asks for a chart.
 */
#include "modules/rovento/pages/dashboard_blocks.h"

#include "modules/rovento/home/dashboard_rules.h"
#include "modules/rovento/home/home_page_state.h"
#include "modules/rovento/home/vehicle_rules.h"
#include "modules/rovento/pages/dashboard_icons.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/appearance/transform_effect.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace DashboardViews {

// Made empty: the block's `refresh` supplies the words, so a change of language needs no new
// widgets.
VelkaroText *text(QWidget *parent, const QString &name, qreal size, int weight, qreal opacity, qreal letterSpacing)
{
    auto *view = new VelkaroText(QString(), VelkaroText::inkStyle(size, weight, opacity, letterSpacing), parent);
    view->setObjectName(name);
    return view;
}

VelkaroIconView *icon(QWidget *parent, VelkaroIcon glyph, qreal size, qreal opacity)
{
    auto *view = new VelkaroIconView(glyph, size, parent);
    view->setColorRole([opacity](const QWidget *context) { return VelkaroTheme::inkAt(context, opacity); });
    return view;
}

} // namespace DashboardViews

namespace {

// The dashboard's card: ink at 3 % behind its content.
VelkaroCard *dashboardTintedCard(QWidget *content, QWidget *parent)
{
    auto *card = new VelkaroCard(content, parent);
    card->setBackground([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.03); });
    return card;
}

// `content` in a holder whose look a `FirstShowEntrance` runs.
QWidget *dashboardEnteringOnce(QWidget *content, std::chrono::milliseconds duration,
                      std::function<DashboardRules::CardLook(double)> look)
{
    // The effect sits on a holder, not on the content, so taking it away at the end leaves the
    // content untouched. The holder has no parent until the caller adds it to a layout.
    auto *holder = new QWidget;
    auto *layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    auto *effect = new TransformEffect(holder);
    holder->setGraphicsEffect(effect);
    // The look at progress 0 is set before anything is shown; otherwise the first paint could show
    // the card at rest before it jumps to its starting look.
    const DashboardRules::CardLook start = look(0);
    effect->setLook(start.opacity, start.scale, QPointF(0.5, 0.5), QPointF(0, start.offsetY));
    new FirstShowEntrance(holder, duration, [holder, look](qreal progress) {
        // Qt deletes the effect when it is replaced by null, and the finished card is then painted
        // directly. Progress 1 can arrive twice, from the last value and from the end of the run;
        // the second call finds nothing to remove.
        if (progress >= 1.0) {
            holder->setGraphicsEffect(nullptr);
            return;
        }
        // Fetched from the holder at each step, not captured, because the effect no longer exists
        // once the run is over.
        if (auto *running = qobject_cast<TransformEffect *>(holder->graphicsEffect())) {
            const DashboardRules::CardLook now = look(progress);
            running->setLook(now.opacity, now.scale, QPointF(0.5, 0.5), QPointF(0, now.offsetY));
        }
    });
    return holder;
}

} // namespace

// --- welcome header ------------------------------------------------------------------------

DashboardWelcomeHeader::DashboardWelcomeHeader(RoventoHomePageState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_greeting(DashboardViews::text(this, u"welcomeBack"_s, 16, 400, 0.5)),
      m_name(DashboardViews::text(this, u"welcomeName"_s, 32, 700, 1.0))
{
    setObjectName(u"welcomeHeader"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_greeting);
    column->addWidget(m_name);
}

void DashboardWelcomeHeader::refresh()
{
    if (!m_state)
        return;
    m_greeting->setText(localizedText(u"welcomeBack", u"Welcome back,"_s));
    m_name->setText(DashboardRules::welcomeName(m_state->_username, AppSettings::instance().userName,
                                                localizedText(u"driverLabel", u"Driver"_s)));
}

// --- vehicle chips -------------------------------------------------------------------------

VehicleChip::VehicleChip(VelkaroIcon icon, QString label, std::function<void()> onChoose, QWidget *parent)
    : VelkaroControl(parent), m_icon(icon), m_label(std::move(label)), m_onChoose(std::move(onChoose)),
      m_selection(this, 200ms, VelkaroTheme::easeInOut(), 0.0)
{
    setObjectName(u"vehicleChip"_s);
    setFixedHeight(36);
    setCursor(Qt::PointingHandCursor);
}

// Called for each chip at every `refresh` that has a state, not just on a change. The chosen chip
// stops being interactive, so the selection moves only by choosing another one.
void VehicleChip::setSelected(bool selected)
{
    m_selected = selected;
    setInteractive(!selected);
    setCursor(selected ? Qt::ArrowCursor : Qt::PointingHandCursor);
    m_selection.animateTo(selected ? 1.0 : 0.0);
    update();
}

void VehicleChip::activate()
{
    // A second barrier for calls that do not come through a tap: the chosen vehicle gives no
    // haptic and is not chosen again.
    if (m_selected)
        return;
    Platform::haptics().lightImpact();
    if (m_onChoose)
        m_onChoose();
}

QSize VehicleChip::sizeHint() const
{
    // Left margin 14, icon 16, gap 6, label, right margin 14. A label 42.3 wide gives 92.3,
    // rounded up to 93 so its last letter is not cut. `paintEvent` uses the same numbers and font,
    // so both must change together.
    const QFontMetricsF metrics(VelkaroTextStyle{}.withSize(13).withWeight(600).font());
    return QSize(int(std::ceil(14 + 16 + 6 + metrics.horizontalAdvance(m_label) + 14)), 36);
}

void VehicleChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Runs from 0 for an unchosen chip to 1 for the chosen one, and the three colours move with
    // it: a faint fill with ink text turns into a solid ink fill with text in the surface colour.
    const qreal t = m_selection.value();
    const QColor ink = VelkaroTheme::inkAt(this, 1.0);
    const QColor surface = VelkaroTheme::surfaceColor(this);
    const QColor fill = VelkaroTheme::mix(VelkaroTheme::inkAt(this, 0.07), ink, t);
    const QColor textColour = VelkaroTheme::mix(VelkaroTheme::inkAt(this, 0.55), surface, t);
    const QColor iconColour = VelkaroTheme::mix(VelkaroTheme::inkAt(this, 0.5), surface, t);
    // Drawn half a pixel inside the widget, so the smoothed edge is not clipped. At a height of 36
    // the box is 35 high, and the radius of 17.5 makes the ends half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(pill, fill);
    paintIcon(painter, QRectF(14, 0, 16, height()), m_icon, 16, iconColour);
    const VelkaroTextStyle style = VelkaroTextStyle{}.withSize(13).withWeight(600);
    painter.setFont(style.font());
    painter.setPen(textColour);
    // The 36 here is the text's left offset, 14 + 16 + 6, not the chip's height. With the width of
    // 93 from `sizeHint` the label gets 43, enough for 42.3.
    painter.drawText(QRectF(14 + 16 + 6, 0, width() - 36 - 14, height()), Qt::AlignVCenter | Qt::AlignLeft, m_label);
    if (showsFocusRing()) {
        painter.setPen(QPen(VelkaroTheme::focusRingColor(this), 2));
        painter.drawPath(pill);
    }
}

VehicleChipRow::VehicleChipRow(RoventoHomePageState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_scroll(new QScrollArea(this))
{
    setObjectName(u"vehicleChips"_s);
    setFixedHeight(36);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    m_row = new QHBoxLayout(strip);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(8);
    // The stretch stays the last item, and `refresh` inserts chips in front of it, which keeps
    // them to the left.
    m_row->addStretch();
    m_scroll->setWidget(strip);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    setVisible(false);
}

void VehicleChipRow::refresh()
{
    if (!m_state)
        return;
    const QList<VehicleRecord> &vehicles = m_state->_vehicles;
    // One vehicle leaves nothing to choose, so the row appears from two on.
    setVisible(vehicles.size() > 1);
    QStringList ids;
    for (const VehicleRecord &vehicle : vehicles)
        ids << vehicle.idText();
    // Chips are rebuilt only when the ids or their order differ. Otherwise the same chips stay,
    // which lets a change of selection animate from one to the other.
    if (ids != m_chipIds) {
        // Deleting a widget also takes it out of its layout, so only the stretch is left and the
        // new chips can be inserted from position 0.
        for (VehicleChip *chip : std::as_const(m_chips))
            delete chip;
        m_chips.clear();
        m_chipIds = ids;
        for (qsizetype i = 0; i < vehicles.size(); ++i) {
            const VehicleRecord &vehicle = vehicles[i];
            QPointer<RoventoHomePageState> state = m_state;
            // The handler keeps its own copy of the vehicle, because the loop's reference points
            // into the state's list, which can change before the tap.
            auto *chip = new VehicleChip(vehicleIconFor(vehicle.vehicleType().value_or(QString())),
                                         DashboardRules::vehicleChipLabel(vehicle, i), [state, vehicle] {
                                             if (state)
                                                 state->chooseVehicle(vehicle);
                                         });
            m_row->insertWidget(int(i), chip);
            m_chips << chip;
        }
    }
    // Chip i belongs to vehicle i, as the ids were just matched in order. With no vehicle
    // selected, all chips are unselected.
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(m_state->_selectedVehicle && m_state->_selectedVehicle->sameVehicle(vehicles[i]));
}

// --- entrance of a card --------------------------------------------------------------------

FirstShowEntrance::FirstShowEntrance(QWidget *target, std::chrono::milliseconds duration,
                                     std::function<void(qreal)> apply)
    : QObject(target), m_duration(duration), m_apply(std::move(apply))
{
    // Has to be installed before the target is first shown, since a show event that has already
    // passed is not seen.
    target->installEventFilter(this);
}

bool FirstShowEntrance::eventFilter(QObject *watched, QEvent *event)
{
    // Only the first show counts. The flag is set and the filter removed before the run starts, so
    // hiding and showing the card again does not replay it.
    if (event->type() == QEvent::Show && !m_started) {
        m_started = true;
        watched->removeEventFilter(this);
        auto *run = new QVariantAnimation(this);
        run->setStartValue(0.0);
        run->setEndValue(1.0);
        run->setDuration(VelkaroTheme::animationMs(m_duration));
        connect(run, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) { m_apply(value.toDouble()); });
        // The card's callback relies on a closing 1.0 to drop its effect; this supplies it
        // whatever values the run delivered.
        connect(run, &QVariantAnimation::finished, this, [this] { m_apply(1.0); });
        run->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // Passes on the base result, so the target still receives its show event.
    return QObject::eventFilter(watched, event);
}

// --- statistics grid -----------------------------------------------------------------------

DashboardStatsGrid::DashboardStatsGrid(RoventoHomePageState *state, std::function<void(QString, QString)> openChart,
                                       QWidget *parent)
    : QWidget(parent), m_state(state), m_openChart(std::move(openChart))
{
    setObjectName(u"statsGrid"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    // The equal stretch of 1 halves the row between the first two cards; the third takes the full
    // width below. The index ties a card to its slot in `m_cards`, which `refresh` fills by the
    // same number.
    row->addWidget(buildCard(0, VelkaroIcons::inventory, DashboardRules::deliveriesMetric), 1);
    row->addWidget(buildCard(1, DriverDashboardIcons::locationOn, DashboardRules::distanceMetric), 1);
    column->addLayout(row);
    column->addWidget(buildCard(2, VelkaroIcons::star, DashboardRules::earningsMetric));
}

QWidget *DashboardStatsGrid::buildCard(int index, VelkaroIcon glyph, QStringView metricName)
{
    auto *content = new QWidget;
    auto *lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->addWidget(DashboardViews::icon(content, glyph, 24, 1.0));
    top->addStretch();
    // The hint that the card opens a chart.
    top->addWidget(DashboardViews::icon(content, VelkaroIcons::barChart, 16, 0.3));
    lines->addLayout(top);
    lines->addSpacing(8);
    StatCard &card = m_cards[index];
    // `figure` and `label` are the same names in all three cards, so a search by name has to start
    // from the named tap area.
    card.figure = DashboardViews::text(content, u"figure"_s, 26, 700, 1.0);
    card.label = DashboardViews::text(content, u"label"_s, 13, 500, 0.5);
    lines->addWidget(card.figure);
    lines->addWidget(card.label);

    card.tap = new VelkaroTap(dashboardTintedCard(content, nullptr));
    card.tap->setObjectName(QStringList{u"deliveriesCard"_s, u"distanceCard"_s, u"averageRatingCard"_s}[index]);
    card.tap->setPressScale(0.97);
    card.tap->setPressDuration(VelkaroTheme::pressDuration);
    // `toString` makes a copy, because the lambda outlives the view passed in. The title is looked
    // up at the tap, so it follows the language in use then.
    card.tap->setOnTap([this, index, metric = metricName.toString()] {
        // The tap gave the light haptic; the third card charts the earnings under the title
        // of the figure it holds.
        static constexpr const char16_t *titleKeys[] = {u"deliveries", u"distance", u"totalEarnings"};
        static const QString englishTitles[] = {u"Deliveries"_s, u"Distance"_s, u"Total Earnings"_s};
        if (m_openChart)
            m_openChart(localizedText(titleKeys[index], englishTitles[index]), metric);
    });
    return dashboardEnteringOnce(card.tap, DashboardRules::statCardEntranceDuration(index),
                                 &DashboardRules::statCardEntrance);
}

void DashboardStatsGrid::refresh()
{
    if (!m_state)
        return;
    const AppSettings &settings = AppSettings::instance();
    m_cards[0].figure->setText(settings.formatNumber(0, m_state->stat(u"totalDeliveries"_s)));
    m_cards[0].label->setText(localizedText(u"deliveries", u"Deliveries"_s));
    m_cards[1].figure->setText(settings.formatDistance(m_state->stat(u"totalDistance"_s)));
    m_cards[1].label->setText(localizedText(u"distance", u"Distance"_s));
    m_cards[2].figure->setText(settings.formatNumber(1, m_state->stat(u"averageRating"_s)));
    m_cards[2].label->setText(localizedText(u"averageRating", u"Average Rating"_s));
}

// --- period statistics ---------------------------------------------------------------------

DashboardPeriodStatistics::DashboardPeriodStatistics(RoventoHomePageState *state, QWidget *parent)
    : QWidget(parent), m_state(state), m_heading(DashboardViews::text(this, u"timePeriodStats"_s, 18, 700, 1.0))
{
    setObjectName(u"periodStatistics"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_heading);
    for (int i = 0; i < 3; ++i)
        column->addWidget(buildCard(i));
}

// Each of the three columns holds an icon, a value and a label. Position 0 is deliveries, 1
// distance and 2 earnings, an order that `icons`, `refresh` and `figuresOf` share.
QWidget *DashboardPeriodStatistics::buildCard(int index)
{
    auto *content = new QWidget;
    auto *lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(12);
    PeriodCard &card = m_cards[index];
    card.title = DashboardViews::text(content, u"periodTitle"_s, 15, 600, 1.0);
    lines->addWidget(card.title);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    const VelkaroIcon icons[3] = {VelkaroIcons::inventory, DriverDashboardIcons::map, VelkaroIcons::creditCard};
    for (int i = 0; i < 3; ++i) {
        auto *stat = new QVBoxLayout;
        stat->setSpacing(4);
        stat->addWidget(DashboardViews::icon(content, icons[i], 20, 0.6), 0, Qt::AlignHCenter);
        card.values[i] = DashboardViews::text(content, u"periodValue"_s, 16, 700, 1.0);
        card.values[i]->setAlignment(Qt::AlignCenter);
        card.labels[i] = DashboardViews::text(content, u"periodLabel"_s, 12, 400, 0.5);
        card.labels[i]->setAlignment(Qt::AlignCenter);
        stat->addWidget(card.values[i]);
        stat->addWidget(card.labels[i]);
        row->addLayout(stat, 1);
    }
    lines->addLayout(row);
    VelkaroCard *face = dashboardTintedCard(content, nullptr);
    face->setObjectName(QStringList{u"todayCard"_s, u"weekCard"_s, u"monthCard"_s}[index]);
    return dashboardEnteringOnce(face, DashboardRules::periodCardEntranceDuration(index),
                                 &DashboardRules::periodCardEntrance);
}

void DashboardPeriodStatistics::refresh()
{
    if (!m_state)
        return;
    const AppSettings &settings = AppSettings::instance();
    m_heading->setText(localizedText(u"timePeriodStats", u"Time Period Stats"_s));
    static constexpr const char16_t *titleKeys[] = {u"today", u"thisWeek", u"thisMonth"};
    static const QString englishTitles[] = {u"Today"_s, u"This Week"_s, u"This Month"_s};
    // Prefixes for the keys of the figures, which are not the title keys throughout: for i = 1 the
    // title comes from `thisWeek`, the figures from `weekDeliveries`, `weekDistance` and
    // `weekEarnings`.
    static const QString prefixes[] = {u"today"_s, u"week"_s, u"month"_s};
    for (int i = 0; i < 3; ++i) {
        PeriodCard &card = m_cards[i];
        card.title->setText(localizedText(titleKeys[i], englishTitles[i]));
        card.values[0]->setText(settings.formatNumber(0, m_state->stat(prefixes[i] + u"Deliveries"_s)));
        card.values[1]->setText(settings.formatDistance(m_state->stat(prefixes[i] + u"Distance"_s)));
        card.values[2]->setText(settings.formatCurrency(m_state->stat(prefixes[i] + u"Earnings"_s)));
        card.labels[0]->setText(localizedText(u"deliveries", u"Deliveries"_s));
        card.labels[1]->setText(localizedText(u"distance", u"Distance"_s));
        card.labels[2]->setText(localizedText(u"earnings", u"Earnings"_s));
    }
}

// Returns the texts as shown, already formatted, in the order deliveries, distance, earnings. They
// are empty until the first `refresh` with a state, and `index` must be 0 to 2.
QStringList DashboardPeriodStatistics::figuresOf(int index) const
{
    const PeriodCard &card = m_cards[index];
    return {card.values[0]->text(), card.values[1]->text(), card.values[2]->text()};
}
