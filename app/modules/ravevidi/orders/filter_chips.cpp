/*
 * Draws a sideways-scrolling row of chips, one for each entry of OrderRules::orderFilters(), and
 * passes the key of a tapped chip to the callback. A tap changes no chip by itself: the owner
 * answers with setSelection, which hands each chip its state and starts the colour fade. Chip
 * widths are measured for the bold label and heights follow the theme's text size, so the row and
 * its chips must be resized together when the font changes.
 */
#include "modules/ravevidi/orders/filter_chips.h"

#include "modules/ravevidi/orders/order_rules.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int chipHeight = 34;

QFont labelFont(bool selected)
{
    return VelkaroTheme::font(13, selected ? 600 : 400);
}

// 34 at the usual text size; a larger text size makes the chips as much taller as its label.
int chipHeightForText()
{
    // Eight pixels above and below the bold label: one 18 high still gives 34, one 24 high gives
    // 40.
    return std::max(chipHeight, QFontMetrics(labelFont(true)).height() + 16);
}

QFont badgeFont()
{
    return VelkaroTheme::font(10, 700);
}

int badgeWidth(int count)
{
    // Five pixels at each side of the digits; sizeHint and paintEvent both measure with this, so
    // the room kept matches what is drawn.
    return QFontMetrics(badgeFont()).horizontalAdvance(QString::number(count)) + 10;
}

} // namespace

FilterChips::FilterChips(std::function<void(const QString &)> onSelected, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"filterChips"_s);
    // The chips keep their width and the row scrolls sideways when they do not all fit.
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(u"filterChipsScroll"_s);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip fills a wider viewport, but is not made narrower than the chips' minimum sizes,
    // and that is what makes it scroll.
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto *strip = new QWidget;
    strip->setAutoFillBackground(false);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const OrderRules::OrderFilter &filter : OrderRules::orderFilters()) {
        auto *chip = new FilterChip(QString(filter.key), QString(filter.label));
        auto *tap = new VelkaroTap(chip, strip);
        tap->setOnTap([onSelected, key = chip->key()] {
            Platform::haptics().selectionClick();
            onSelected(key);
        });
        row->addWidget(tap);
        m_chips << chip;
    }
    row->addStretch();
    // The strip has its layout by now, as QScrollArea needs before setWidget, which also takes
    // ownership of it.
    scroll->setWidget(strip);
    setFixedHeight(chipHeightForText());
}

void FilterChips::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The text size reaches the theme's fonts through a font change of the window.
    if (event->type() == QEvent::FontChange) {
        // The row's fixed height has to grow with the chips', or the viewport would cut them.
        setFixedHeight(chipHeightForText());
        for (FilterChip *chip : std::as_const(m_chips)) {
            chip->setFixedHeight(chipHeightForText());
            chip->updateGeometry();
        }
    }
}

void FilterChips::setSelection(const QString &key, int needsInfoCount)
{
    // Just the default filter's chip carries the count; the others get 0, which draws no badge. A
    // key that matches no chip leaves all of them unselected.
    for (FilterChip *chip : std::as_const(m_chips))
        chip->setState(chip->key() == key, chip->key() == OrderRules::defaultFilter ? needsInfoCount : 0);
}

FilterChip *FilterChips::chip(const QString &key) const
{
    for (FilterChip *chip : m_chips) {
        if (chip->key() == key)
            return chip;
    }
    return nullptr;
}

FilterChip::FilterChip(QString key, QString label, QWidget *parent)
    : QWidget(parent), m_key(std::move(key)), m_label(std::move(label)),
      m_selection(this, std::chrono::milliseconds(200), VelkaroTheme::easeInOut())
{
    setObjectName(u"filterChip_"_s + m_key);
    setAccessibleName(m_label);
    setFixedHeight(chipHeightForText());
}

void FilterChip::setState(bool selected, int badge)
{
    // The same state again neither restarts the fade nor asks for a new layout.
    if (selected == m_selected && badge == m_badge)
        return;
    m_selected = selected;
    m_badge = badge;
    m_selection.animateTo(selected ? 1.0 : 0.0);
    updateGeometry();
    update();
}

// A bold label 60 wide asks for 84; with a badge whose digits are 8 wide it asks for 84 + 4 + 18 =
// 106.
QSize FilterChip::sizeHint() const
{
    // Room for the bold label in either state, so a chip keeps its width when chosen.
    int width = QFontMetrics(labelFont(true)).horizontalAdvance(m_label) + 24;
    if (m_badge > 0)
        width += 4 + badgeWidth(m_badge);
    return {width, chipHeightForText()};
}

QSize FilterChip::minimumSizeHint() const
{
    return sizeHint();   // never squeezed: a cut label reads as another word
}

void FilterChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal chosen = m_selection.value();
    const QColor fill = VelkaroTheme::mix(VelkaroTheme::fillColor(this), VelkaroTheme::destructiveColor(this), chosen);
    const QColor text = VelkaroTheme::mix(VelkaroTheme::hintColor(this, 0.55), VelkaroTheme::surfaceColor(this), chosen);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    VelkaroPaint::drawRoundedRect(p, QRectF(rect()), VelkaroTheme::borderRadiusSmall, VelkaroTheme::borderRadiusSmall);
    // The weight switches at once while the colours still fade. Label and badge are measured in
    // this font and centred as one, so the regular label sits in the middle of the width kept for
    // bold.
    const QFont font = labelFont(m_selected);
    const int labelWidth = QFontMetrics(font).horizontalAdvance(m_label);
    const int content = labelWidth + (m_badge > 0 ? 4 + badgeWidth(m_badge) : 0);
    const int x = (width() - content) / 2;
    p.setFont(font);
    p.setPen(text);
    p.drawText(QRect(x, 0, labelWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    if (m_badge > 0) {
        const QRectF badge(x + labelWidth + 4, height() / 2.0 - 8, badgeWidth(m_badge), 16);
        const QColor ground = m_selected ? VelkaroTheme::withAlpha(VelkaroTheme::surfaceColor(this), 0.25)
                                         : VelkaroTheme::inkAt(this, 0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(ground);
        VelkaroPaint::drawRoundedRect(p, badge, 8, 8);
        p.setFont(badgeFont());
        p.setPen(m_selected ? VelkaroTheme::surfaceColor(this) : VelkaroTheme::destructiveColor(this));
        p.drawText(badge, Qt::AlignCenter, QString::number(m_badge));
    }
}
