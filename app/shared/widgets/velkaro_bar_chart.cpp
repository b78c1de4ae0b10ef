/*
 * Draws a bar chart with a headline and a row of period buttons, both painted by hand and worked
 * by mouse and keys. In the chart, new values, a selection or a theme change all go through
 * retarget(), which records where each bar stands and where it should go; paintEvent() then blends
 * the two by the progress of m_morph. The period row fades its fills in the same manner, but it
 * only reports a choice through its callback: the highlight moves when the owner calls
 * setSelected().
 */
#include "shared/widgets/velkaro_bar_chart.h"

#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_focus.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// The gap lies between headline and bars. The bar space is taken off both sides of a column, so
// neighbouring bars stand 3 apart.
constexpr qreal headlineGap = 16;
constexpr qreal barSpace = 1.5;

QColor inkFor(bool light, qreal opacity = 1)
{
    return VelkaroTheme::withAlpha(VelkaroTheme::ink(light), opacity);
}

QFont headlineFont()
{
    return VelkaroTheme::font(22, 800, -0.6);
}

// The bar's outline: straight sides from `bottom` up to its top corners of radius `r`.
QPainterPath barOutline(const QRectF &bar, qreal r, qreal bottom)
{
    // The radius must not exceed half the width, or the two corners would cross. The sides may end
    // above the bar's own bottom, which lets fillBar() draw just the rounded cap.
    QPainterPath path;
    path.moveTo(bar.left(), bottom);
    path.lineTo(bar.left(), bar.top() + r);
    path.quadTo(bar.topLeft(), QPointF(bar.left() + r, bar.top()));
    path.lineTo(bar.right() - r, bar.top());
    path.quadTo(bar.topRight(), QPointF(bar.right(), bar.top() + r));
    path.lineTo(bar.right(), bottom);
    path.closeSubpath();
    return path;
}

// Fills a bar as its outline would be filled, in pieces of a few device rows each: the top
// down to the first whole row below its corners, then plain boxes of rows. Below its corners
// a bar has straight sides, so each row of a piece is covered as in the whole outline; the
// pieces stay short enough for the raster engine to keep them on this thread, and none of
// them rasterizes the whole bar again.
void fillBar(QPainter &painter, const QRectF &bar, qreal r, const QColor &colour)
{
    constexpr int rows = 30;
    const QTransform &device = painter.deviceTransform();
    const auto toDevice = [&device](qreal y) { return y * device.m22() + device.dy(); };
    const auto fromDevice = [&device](qreal y) { return (y - device.dy()) / device.m22(); };
    // Rounded up to a whole device row, so that the cap and the first box share an edge without a
    // half-covered row. At a scale of 2, a bar top of 100.3 with radius 2 gives 204.6, so the cap
    // ends at row 205.
    const qreal capEnd = std::ceil(toDevice(bar.top() + r));
    const qreal bottom = toDevice(bar.bottom());
    // Cuts that do not land exactly on device rows (a ratio of 1.5, a turned painter) would
    // change the pixels: such a bar is filled in clipped bands instead.
    const bool exact = device.type() <= QTransform::TxScale && device.m22() > 0
                       && toDevice(fromDevice(capEnd)) == capEnd && toDevice(fromDevice(capEnd + rows)) == capEnd + rows;
    // With at most 30 rows below the cap there is nothing worth cutting up.
    if (bottom - capEnd <= rows || !exact) {
        VelkaroPaint::fillPath(painter, barOutline(bar, r, bar.bottom()), colour);
        return;
    }
    painter.fillPath(barOutline(bar, r, fromDevice(capEnd)), colour);
    // From 205 to a bottom of 300 the pieces are 205 to 235, 235 to 265, 265 to 295 and 295 to
    // 300.
    for (qreal row = capEnd; row < bottom; row += rows) {
        const qreal top = fromDevice(row);
        // The last piece ends at the bar's real bottom, not at a whole row, so a partly covered
        // bottom row keeps its coverage.
        const qreal end = row + rows < bottom ? fromDevice(row + rows) : bar.bottom();
        QPainterPath piece;
        piece.moveTo(bar.left(), top);
        piece.lineTo(bar.right(), top);
        piece.lineTo(bar.right(), end);
        piece.lineTo(bar.left(), end);
        piece.closeSubpath();
        painter.fillPath(piece, colour);
    }
}

} // namespace

// --- VelkaroBarChart -----------------------------------------------------------------------

VelkaroBarChart::VelkaroBarChart(QList<qreal> values, bool isLight, int maxBars,
                                 std::function<QString(qreal)> valueFormatter, bool highlightLast, QWidget *parent)
    : VelkaroControl(parent), m_light(isLight), m_maxBars(qMax(1, maxBars)), m_formatter(std::move(valueFormatter)),
      m_highlightLast(highlightLast), m_morph(new VelkaroController(std::chrono::milliseconds(240), this))
{
    setObjectName(QStringLiteral("velkaroBarChart"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Every step of the morph asks for a repaint; the painted position is worked out from the
    // controller's value at that time.
    connect(m_morph, &VelkaroController::valueChanged, this, qOverload<>(&QWidget::update));
    setValues(std::move(values));
    m_morph->setValue(1);
}

QList<qreal> VelkaroBarChart::aggregate(const QList<qreal> &values, int maxBars)
{
    // Averages neighbouring values into maxBars buckets that follow on from each other. Ten values
    // in four bars are cut at 0, 2, 5, 7 and 10, giving buckets of 2, 3, 2 and 3 values. Short
    // lists come back unchanged.
    const qsizetype n = values.size();
    if (n <= maxBars)
        return values;
    QList<qreal> bars;
    bars.reserve(maxBars);
    for (int i = 0; i < maxBars; ++i) {
        const qsizetype start = qsizetype(std::floor(qreal(i) * qreal(n) / maxBars));
        // The lower bound of start + 1 keeps at least one value in the bucket, so the division
        // below is not by zero.
        const qsizetype end = qBound(start + 1, qsizetype(std::floor(qreal(i + 1) * qreal(n) / maxBars)), n);
        qreal sum = 0;
        for (qsizetype j = start; j < end; ++j)
            sum += values.at(j);
        bars.append(sum / qreal(end - start));
    }
    return bars;
}

qreal VelkaroBarChart::heightRatio(qreal value, qreal top)
{
    // The floor of 0.04 keeps a sliver visible for tiny and zero values: 1 against a top of 50
    // would be 0.02 and is raised to 0.04. A top of 0 is treated as ratio 0, which avoids the
    // division.
    const qreal r = top != 0 ? value / top : 0;
    return qBound(0.04, r, 1.0);
}

void VelkaroBarChart::setValues(QList<qreal> values)
{
    // The selection is an index into the bars. An equal number of values gives an equal number of
    // bars, so the same column can stay chosen; otherwise the index could point at a different
    // stretch of the data.
    if (values.size() != m_values.size())
        m_selected.reset();
    m_values = std::move(values);
    m_bars = aggregate(m_values, m_maxBars);
    retarget();
}

void VelkaroBarChart::setLight(bool light)
{
    m_light = light;
    retarget();
}

std::optional<int> VelkaroBarChart::selectedIndex() const
{
    // select() stores its index unchecked, so one past the last bar is treated here as no
    // selection. Read the selection through this method, not from m_selected.
    if (m_selected && *m_selected < m_bars.size())
        return m_selected;
    return std::nullopt;
}

void VelkaroBarChart::select(std::optional<int> index)
{
    m_selected = index;
    retarget();
}

QColor VelkaroBarChart::barColor(int index) const
{
    // The chosen bar and a highlighted last bar can be at full ink together. Without a selection
    // the comparison is false for each index.
    const bool full = selectedIndex() == index || (m_highlightLast && index == m_bars.size() - 1);
    return inkFor(m_light, full ? 1.0 : 0.18);
}

void VelkaroBarChart::retarget()
{
    // Starts a new morph from what is on screen now. A bar on its way from 0.2 to 0.8 and half way
    // by the eased progress stands at 0.5, and the new run leaves from there. The progress must be
    // read before the controller is set back to 0. All four lists end up as long as m_bars, which
    // paintEvent() relies on when it indexes them, so any change to the bars has to pass through
    // here.
    const qreal t = VelkaroTheme::easeOutCubic().valueForProgress(m_morph->value());
    QList<qreal> fromRatio;
    QList<QColor> fromColor;
    // An empty list has no largest element to read, hence the separate case.
    const qreal top = m_bars.isEmpty() ? 0 : *std::max_element(m_bars.begin(), m_bars.end());
    QList<qreal> toRatio;
    QList<QColor> toColor;
    for (int i = 0; i < m_bars.size(); ++i) {
        toRatio.append(heightRatio(m_bars.at(i), top));
        toColor.append(barColor(i));
        // A bar that was there moves from where it stood; a new one starts where it ends.
        if (i < m_toRatio.size()) {
            fromRatio.append(m_fromRatio.at(i) + (m_toRatio.at(i) - m_fromRatio.at(i)) * t);
            fromColor.append(VelkaroTheme::mix(m_fromColor.at(i), m_toColor.at(i), t));
        } else {
            fromRatio.append(toRatio.back());
            fromColor.append(toColor.back());
        }
    }
    m_fromRatio = fromRatio;
    m_fromColor = fromColor;
    m_toRatio = toRatio;
    m_toColor = toColor;
    m_morph->setValue(0);
    // A hidden chart goes straight to the end state, so it does not play an old change when it
    // next appears.
    if (isVisible())
        m_morph->forward();
    else
        m_morph->setValue(1);
    update();
}

QString VelkaroBarChart::headline() const
{
    if (m_bars.isEmpty())
        return QString();
    // Without a selection the last bar is quoted. When values were averaged into buckets this is
    // the bucket's mean, and without a formatter it is rounded to a whole number, so 12.6 reads
    // 13.
    const qreal value = m_bars.at(selectedIndex().value_or(int(m_bars.size()) - 1));
    return m_formatter ? m_formatter(value) : QString::number(std::round(value), 'f', 0);
}

qreal VelkaroBarChart::headlineHeight() const
{
    return QFontMetricsF(headlineFont()).height();
}

QRectF VelkaroBarChart::barArea() const
{
    const qreal top = headlineHeight() + headlineGap;
    // A widget shorter than its headline gets an area of height 0 instead of a negative one.
    return QRectF(0, top, width(), qMax(0.0, height() - top));
}

QRectF VelkaroBarChart::columnRect(int index) const
{
    // Columns divide the width without gaps and take the full height, so as click targets they
    // also catch a click above a short bar or between two bars.
    const QRectF area = barArea();
    const qreal column = m_bars.isEmpty() ? 0 : area.width() / qreal(m_bars.size());
    return QRectF(area.left() + index * column, area.top(), column, area.height());
}

QRectF VelkaroBarChart::barRect(int index) const
{
    const QRectF column = columnRect(index);
    // Uses the target ratio, so during a morph this is where the bar will end, not where it is
    // painted. An index out of range gives height 0.
    const qreal h = column.height() * m_toRatio.value(index);
    return QRectF(column.left() + barSpace, column.bottom() - h, column.width() - 2 * barSpace, h);
}

QRectF VelkaroBarChart::clearIconRect() const
{
    const qreal h = headlineHeight();
    return QRectF(width() - 16, (h - 16) / 2, 16, 16);
}

void VelkaroBarChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    if (m_values.isEmpty()) {
        painter.setFont(VelkaroTheme::font(13));
        painter.setPen(inkFor(m_light, 0.4));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("No data"));
        return;
    }
    const QFont font = headlineFont();
    painter.setFont(font);
    painter.setPen(inkFor(m_light));
    // The 24 kept free on the right holds the 16 wide clear icon and a gap of 8, so a long
    // headline is elided before it reaches the icon.
    const QRectF headlineBox(0, 0, width() - (selectedIndex() ? 24 : 0), headlineHeight());
    painter.drawText(headlineBox, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(headline(), Qt::ElideRight, headlineBox.width()));
    if (selectedIndex())
        paintIcon(painter, clearIconRect(), VelkaroIcons::cancel, 16, inkFor(m_light, 0.18));

    const QRectF area = barArea();
    painter.setPen(Qt::NoPen);
    painter.setBrush(inkFor(m_light, 0.08));
    // Drawn before the bars, so they cover the baseline where they stand.
    painter.drawRect(QRectF(area.left(), area.bottom() - 0.5, area.width(), 0.5));

    // Must be the same curve as in retarget(); with another one, bars would jump whenever a
    // running morph is replaced.
    const qreal t = VelkaroTheme::easeOutCubic().valueForProgress(m_morph->value());
    for (int i = 0; i < m_bars.size(); ++i) {
        const QRectF column = columnRect(i);
        const qreal ratio = m_fromRatio.at(i) + (m_toRatio.at(i) - m_fromRatio.at(i)) * t;
        const qreal h = column.height() * ratio;
        // With many bars a column can be narrower than the 3 taken off for spacing; the width then
        // stays at 0. The radius below shrinks along with the bar: a width of 3 allows 1.5 instead
        // of 2.
        const QRectF bar(column.left() + barSpace, column.bottom() - h, qMax(0.0, column.width() - 2 * barSpace), h);
        // Rounded at the top only.
        const qreal r = qMin(2.0, qMin(bar.width(), bar.height()) / 2);
        fillBar(painter, bar, r, VelkaroTheme::mix(m_fromColor.at(i), m_toColor.at(i), t));
    }
    if (showsFocusRing())
        paintFocusRing(painter, QRectF(rect()), 8, this);
}

void VelkaroBarChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF at = event->position();
    // The icon's click area is widened by 6 on each side, from 16 to 28 square, and counts only
    // while something is selected.
    if (selectedIndex() && clearIconRect().adjusted(-6, -6, 6, 6).contains(at)) {
        select(std::nullopt);
        return;
    }
    for (int i = 0; i < m_bars.size(); ++i) {
        if (columnRect(i).contains(at)) {
            Platform::haptics().selectionClick();
            // Clicking the chosen column again leaves it chosen; it does not toggle.
            select(i);
            return;
        }
    }
}

void VelkaroBarChart::keyPressEvent(QKeyEvent *event)
{
    const int count = int(m_bars.size());
    if (count == 0)
        return QWidget::keyPressEvent(event);
    // With nothing selected, Left starts at the last bar and Right at the first. After that the
    // index stops at the ends without wrapping: among five bars, Left gives 4, then 3, and so on
    // down to 0.
    const std::optional<int> current = selectedIndex();
    std::optional<int> next;
    switch (event->key()) {
    case Qt::Key_Left:
        next = current ? qMax(0, *current - 1) : count - 1;
        break;
    case Qt::Key_Right:
        next = current ? qMin(count - 1, *current + 1) : 0;
        break;
    case Qt::Key_Escape:
        if (current) {
            select(std::nullopt);
            return;
        }
        // With nothing to clear, Escape is passed on, so a surrounding view can still react to it.
        return QWidget::keyPressEvent(event);
    default:
        return QWidget::keyPressEvent(event);
    }
    Platform::haptics().selectionClick();
    select(next);
}

// --- VelkaroPeriodSegmented ----------------------------------------------------------------

VelkaroPeriodSegmented::VelkaroPeriodSegmented(bool isLight, QString selected, QStringList periods,
                                               std::function<void(const QString &)> onChanged, QWidget *parent)
    : VelkaroControl(parent), m_light(isLight), m_selected(std::move(selected)), m_periods(std::move(periods)),
      m_onChanged(std::move(onChanged)), m_fade(new VelkaroController(std::chrono::milliseconds(200), this))
{
    setObjectName(QStringLiteral("velkaroPeriodSegmented"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_fade, &VelkaroController::valueChanged, this, qOverload<>(&QWidget::update));
    // Starts at the end of the fade, so the first selection is shown at once. The fills are worked
    // out in the body because fillColor() reads the theme, the periods and the selection.
    m_fade->setValue(1);
    for (int i = 0; i < m_periods.size(); ++i)
        m_fromFill.append(fillColor(i));
}

QString VelkaroPeriodSegmented::shortLabel(const QString &period)
{
    // Turns "24 Hours" into "24h" and "6 Monate" into "6m". Each pattern is tied to the end of the
    // label, so "Month" does not match inside "Months", and a label without a listed unit stays as
    // it is. The patterns are built once and shared by all calls.
    static const QList<QPair<QRegularExpression, QString>> rules{
        {QRegularExpression(QStringLiteral("\\s*(Hours|Stunden)$")), QStringLiteral("h")},
        {QRegularExpression(QStringLiteral("\\s*(Days|Tage)$")), QStringLiteral("d")},
        {QRegularExpression(QStringLiteral("\\s*(Months|Monate)$")), QStringLiteral("m")},
        {QRegularExpression(QStringLiteral("\\s*(Month|Monat)$")), QStringLiteral("m")},
        {QRegularExpression(QStringLiteral("\\s*(Years|Jahre)$")), QStringLiteral("y")},
        {QRegularExpression(QStringLiteral("\\s*(Year|Jahr)$")), QStringLiteral("y")},
    };
    QString label = period;
    for (const auto &[pattern, replacement] : rules)
        label.replace(pattern, replacement);
    return label;
}

QColor VelkaroPeriodSegmented::fillColor(int index) const
{
    return m_periods.value(index) == m_selected ? inkFor(m_light) : QColor(Qt::transparent);
}

QColor VelkaroPeriodSegmented::textColor(int index) const
{
    // The chosen label takes the ink of the opposite theme, because its button is filled with this
    // theme's ink. Text colours switch at once; only the fills fade.
    return m_periods.value(index) == m_selected ? inkFor(!m_light) : inkFor(m_light, 0.55);
}

void VelkaroPeriodSegmented::setSelected(const QString &selected)
{
    if (selected == m_selected)
        return;
    // The current fills must be computed while m_selected still holds the old choice, since
    // fillColor() depends on it. A change in mid-fade therefore carries on from the colours on
    // screen.
    const qreal t = VelkaroTheme::easeOut().valueForProgress(m_fade->value());
    QList<QColor> now;
    for (int i = 0; i < m_periods.size(); ++i)
        now.append(VelkaroTheme::mix(m_fromFill.value(i), fillColor(i), t));
    m_fromFill = now;
    m_selected = selected;
    m_fade->setValue(0);
    if (isVisible())
        m_fade->forward();
    else
        m_fade->setValue(1);
}

void VelkaroPeriodSegmented::setLight(bool light)
{
    m_light = light;
    // With start and target fills equal, the new theme shows at once, even if a fade was running.
    m_fromFill.clear();
    for (int i = 0; i < m_periods.size(); ++i)
        m_fromFill.append(fillColor(i));
    update();
}

QSize VelkaroPeriodSegmented::sizeHint() const
{
    const QFontMetricsF metrics(VelkaroTheme::font(13, 700, -0.2));
    qreal widest = 0;
    for (const QString &period : m_periods)
        widest = qMax(widest, metrics.horizontalAdvance(shortLabel(period)));
    // All buttons are as wide as the longest label needs. Three periods with a widest label of 20
    // ask for 8 + 3 * 36 = 116. The leading 8 is the inset of 4 on both sides that buttonRect()
    // takes off again.
    return QSize(qCeil(8 + m_periods.size() * (widest + 16)), qCeil(8 + metrics.height() + 20));
}

QRectF VelkaroPeriodSegmented::buttonRect(int index) const
{
    const QRectF inner = QRectF(rect()).adjusted(4, 4, -4, -4);
    const qreal w = m_periods.isEmpty() ? 0 : inner.width() / qreal(m_periods.size());
    return QRectF(inner.left() + index * w, inner.top(), w, inner.height());
}

void VelkaroPeriodSegmented::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(inkFor(m_light, 0.06));
    VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 14, 14);
    const QFont font = VelkaroTheme::font(13, 700, -0.2);
    const QFontMetricsF metrics(font);
    const qreal t = VelkaroTheme::easeOut().valueForProgress(m_fade->value());
    painter.setFont(font);
    for (int i = 0; i < m_periods.size(); ++i) {
        const QRectF button = buttonRect(i);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelkaroTheme::mix(m_fromFill.value(i), fillColor(i), t));
        VelkaroPaint::drawRoundedRect(painter, button, 10, 10);
        painter.setPen(textColor(i));
        painter.drawText(button, Qt::AlignCenter,
                         metrics.elidedText(shortLabel(m_periods.at(i)), Qt::ElideRight, button.width() - 4));
    }
    if (showsFocusRing())
        paintFocusRing(painter, QRectF(rect()), 14, this);
}

void VelkaroPeriodSegmented::choose(int index)
{
    if (index < 0 || index >= m_periods.size())
        return;
    // m_selected is left alone here; the owner decides whether the choice is taken up.
    Platform::haptics().selectionClick();
    // Also for the period already chosen.
    if (m_onChanged)
        m_onChanged(m_periods.at(index));
}

void VelkaroPeriodSegmented::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_periods.size(); ++i) {
        if (buttonRect(i).contains(event->position())) {
            choose(i);
            return;
        }
    }
}

void VelkaroPeriodSegmented::keyPressEvent(QKeyEvent *event)
{
    // The index is -1 when the selection is not among the periods: Left then does nothing and
    // Right picks the first one.
    const int current = int(m_periods.indexOf(m_selected));
    switch (event->key()) {
    case Qt::Key_Left:
        if (current > 0)
            choose(current - 1);
        // At either end the key is still consumed, so the arrow does not travel on to the parent.
        return;
    case Qt::Key_Right:
        if (current < m_periods.size() - 1)
            choose(current + 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
