/*
 * Shows the order counts and a filter button above a body of price, vehicle and incoterm chips,
 * and turns pointer drags anywhere on the panel into signals. State comes in through `setInputs`,
 * which refreshes the counts, the button, the chip selection and the body's visibility; choices go
 * out as signals, and the tap handlers here change no filter themselves. The constructor has to
 * build the header and body first, because both the event filters and `setInputs` rely on the
 * finished widgets. The event filter feeds a small press, move and release state machine kept in
 * `m_drag`, which decides whether a gesture is a vertical drag or is left to the child as a tap.
 */
#include "modules/rovento/pages/map_filter_panel.h"

#include "modules/rovento/map/map_panel_rules.h"
#include "modules/rovento/pages/driver_map_chip.h"
#include "modules/rovento/pages/driver_map_icons.h"
#include "shared/constants/wagon_types.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The button's face: sliders and "Filter" collapsed, a cross and "Close" on a fill open.
class FilterButtonFace : public QWidget {
public:
    explicit FilterButtonFace(QWidget *parent = nullptr) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

    // The two words differ in width, so the layout has to ask for the size hint again as well as
    // repaint.
    void setOpen(bool open)
    {
        m_open = open;
        updateGeometry();
        update();
    }
    // Not translated: the same two words in every language.
    QString text() const { return m_open ? u"Close"_s : u"Filter"_s; }

    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(VelkaroTheme::font(14, 600));
        // The width is the text plus an 18 icon, a 6 gap and 14 of padding on each side; the
        // height adds 9 above and below.
        return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 18 + 6 + 28, int(std::ceil(metrics.height())) + 18);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = VelkaroTheme::inkAt(this, 1);
        const QColor content = m_open ? VelkaroTheme::surfaceColor(this) : ink;
        const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_open ? ink : VelkaroTheme::withAlpha(ink, 0.06));
        VelkaroPaint::drawRoundedRect(painter, pill, pill.height() / 2, pill.height() / 2);
        const QFont font = VelkaroTheme::font(14, 600);
        const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text());
        // Centres icon, gap and text as one group. With a text 40 wide the hinted width is 92, and
        // (92 - 64) / 2 gives back the 14 of padding.
        const qreal start = (width() - (18 + 6 + textWidth)) / 2;
        paintIcon(painter, QRectF(start, 0, 18, height()), m_open ? VelkaroIcons::close : DriverMapIcons::tune, 18, content);
        painter.setFont(font);
        painter.setPen(content);
        painter.drawText(QRectF(start + 24, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    bool m_open = false;
};

VelkaroText *panelSectionTitle(const QString &text, QWidget *parent)
{
    // Upper-casing here brings a localized title into line with the literal ones, whatever case
    // the translation has.
    auto *title = new VelkaroText(text.toUpper(), VelkaroText::inkStyle(11, 700, 0.5, 0.6), parent);
    return title;
}

QWidget *panelStatColumn(VelkaroText *value, const QString &label, QWidget *parent)
{
    auto *column = new QWidget(parent);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The layout moves the value label into this column, whichever parent it was created with; the
    // caller's pointer to it stays valid.
    layout->addWidget(value);
    layout->addWidget(new VelkaroText(label, VelkaroText::inkStyle(12, 500, 0.5), column));
    return column;
}

} // namespace

MapFilterPanel::MapFilterPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"mapFilterPanel"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DragHandle(this));
    layout->addWidget(buildHeader());
    layout->addWidget(buildBody(), 1);
    // While the body is hidden this spacer takes the spare height and keeps the header at the top;
    // once shown, the body's stretch of 1 wins over its 0.
    layout->addStretch(0);
    m_body->hide();
    installEventFilter(this);
    // The search is recursive and runs once, so it reaches chips, scroll areas and their
    // viewports. A widget added to the panel after this point would not be watched, and a drag
    // could not start on it.
    for (QWidget *child : findChildren<QWidget *>())
        child->installEventFilter(this);
    // Applies the default inputs, so that the chips and button show a consistent state before the
    // owner's first call.
    setInputs(m_inputs);
}

QWidget *MapFilterPanel::buildHeader()
{
    auto *header = new QWidget(this);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(20, 22, 20, 12);
    row->setSpacing(14);

    m_availableCount = new VelkaroText(u"0"_s, VelkaroText::inkStyle(24, 800), header);
    m_availableCount->setObjectName(u"mapAvailableCount"_s);
    m_activeCount = new VelkaroText(u"0"_s, VelkaroText::inkStyle(24, 800), header);
    m_activeCount->setObjectName(u"mapActiveCount"_s);
    row->addWidget(panelStatColumn(m_availableCount, localizedText(u"available", u"Available"_s), header));
    auto *dot = new VelkaroText(u"•"_s, VelkaroText::inkStyle(14, 700, 0.3), header);
    row->addWidget(dot);
    row->addWidget(panelStatColumn(m_activeCount, localizedText(u"active", u"Active"_s), header));
    row->addStretch(1);

    m_filterButton = new VelkaroTap(new FilterButtonFace, header);
    m_filterButton->setObjectName(u"mapFilterButton"_s);
    m_filterButton->setPressScale(0.97);
    m_filterButton->setPressDuration(VelkaroTheme::pressDuration);
    // The tap only reports; the button's face and the body change when `setInputs` arrives with a
    // new `expanded`.
    m_filterButton->setOnTap([this] { emit filterButtonTapped(); });
    row->addWidget(m_filterButton, 0, Qt::AlignVCenter);
    return header;
}

QWidget *MapFilterPanel::chipRow(const QList<DriverMapChip *> &chips, bool scrolls)
{
    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    // The side margins lie inside the strip, so in a scrolling row the chips can slide right up to
    // the panel's edges.
    row->setContentsMargins(20, 0, 20, 0);
    row->setSpacing(8);
    for (DriverMapChip *chip : chips)
        row->addWidget(chip);
    row->addStretch(1);
    if (!scrolls)
        return strip;
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    strip->setAutoFillBackground(false);
    scroll->setWidget(strip);
    // A scroll area would otherwise expand vertically and share the column's spare height. The
    // hint is meaningful only now that the chips are in the layout.
    scroll->setFixedHeight(strip->sizeHint().height() + 4);
    return scroll;
}

QWidget *MapFilterPanel::buildBody()
{
    for (const MapPanel::PriceChip &chip : MapPanel::priceChips()) {
        const QString label = localizedText(chip.key, QString::fromUtf16(chip.english));
        // The bounds are copied because the lambda outlives the loop's reference to the chip.
        const double low = chip.minPrice;
        const double high = chip.maxPrice;
        m_priceChips << new DriverMapChip(label, false, [this, low, high] { emit priceChosen(low, high); });
    }
    // `m_wagonIds` and `m_wagonChips` are parallel lists: each id is appended together with its
    // chip, and `nullopt` at index 0 stands for "All". `setInputs` pairs them by index, so they
    // must grow in step.
    m_wagonIds << std::nullopt;
    m_wagonChips << new DriverMapChip(localizedText(u"allLabel", u"All"_s), false, [this] { emit wagonTypeChosen(std::nullopt); });
    for (const LocalizedWagonType &type : WagonTypesCatalog::localized(AppLocalizations::of(this))) {
        const QString id = type.id;
        m_wagonIds << id;
        m_wagonChips << new DriverMapChip(type.name, false, [this, id] { emit wagonTypeChosen(id); });
    }
    // The label doubles as the key: it is mapped to the emitted value here and compared again in
    // `setInputs`, so it is not translated.
    for (const QString &label : MapPanel::incotermChips())
        m_incotermChips << new DriverMapChip(label, false, [this, label] { emit incotermChosen(MapPanel::incotermForChip(label)); });

    m_body = new QWidget(this);
    m_body->setObjectName(u"mapFilterBody"_s);
    auto *outer = new QVBoxLayout(m_body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // This widget only reserves the top pixel of the body; the visible line is painted by the
    // panel's `paintEvent` at the body's y.
    auto *divider = new QWidget(m_body);
    divider->setFixedHeight(1);
    divider->setObjectName(u"mapFilterDivider"_s);
    outer->addWidget(divider);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 14, 0, 24);
    column->setSpacing(10);
    const auto addTitle = [content, column](const QString &text) {
        auto *title = panelSectionTitle(text, content);
        // The column has no side margins, for the sake of the full-width chip rows, so each title
        // brings its own 20.
        title->setContentsMargins(20, 6, 20, 0);
        column->addWidget(title);
    };
    addTitle(u"PRICE"_s);
    column->addWidget(chipRow(m_priceChips, true));
    addTitle(localizedText(u"vehicleType", u"Vehicle Type"_s));
    column->addWidget(chipRow(m_wagonChips, true));
    addTitle(u"INCOTERM"_s);
    column->addWidget(chipRow(m_incotermChips, false));
    column->addStretch(1);

    auto *scroll = new QScrollArea(m_body);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
    return m_body;
}

void MapFilterPanel::setInputs(const Inputs &inputs)
{
    m_inputs = inputs;
    m_availableCount->setText(QString::number(inputs.available));
    m_activeCount->setText(QString::number(inputs.active));
    // The cast relies on `buildHeader` having given the tap a `FilterButtonFace`; another kind of
    // child there would make it undefined behaviour.
    static_cast<FilterButtonFace *>(m_filterButton->child())->setOpen(inputs.expanded);
    const QList<MapPanel::PriceChip> bands = MapPanel::priceChips();
    // Bands and chips match by position, as the chips were built from the same list; the double
    // bound guards against lists of different length.
    for (qsizetype i = 0; i < m_priceChips.size() && i < bands.size(); ++i)
        m_priceChips[i]->setSelected(MapPanel::priceChipSelected(bands[i], inputs.minPrice, inputs.maxPrice));
    for (qsizetype i = 0; i < m_wagonChips.size(); ++i)
        m_wagonChips[i]->setSelected(m_wagonIds[i] == inputs.wagonType);
    for (DriverMapChip *chip : std::as_const(m_incotermChips))
        chip->setSelected(MapPanel::incotermChipSelected(chip->label(), inputs.incoterm));
    m_body->setVisible(inputs.expanded);
}

void MapFilterPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The extension equals the corner radius, so the lower arcs fall outside the widget and are
    // clipped: at a height of 200 the rectangle ends at 228 and its lower curves begin at 200.
    // Change both numbers together.
    const QRectF panel = QRectF(rect()).adjusted(0, 0, 0, 28);   // only the top corners round
    paintBoxShadow(painter, panel, 28, QColor(0, 0, 0, 40), {0, -2}, 16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelkaroTheme::surfaceColor(this));
    VelkaroPaint::drawRoundedRect(painter, panel, 28, 28);
    // The grab bar the drag starts from.
    painter.setBrush(VelkaroTheme::inkAt(this, 0.18));
    VelkaroPaint::drawRoundedRect(painter, QRectF(width() / 2.0 - 18, 8, 36, 5), 2.5, 2.5);
    if (m_inputs.expanded) {
        painter.setBrush(VelkaroTheme::inkAt(this, 0.08));
        painter.drawRect(QRectF(0, m_body->y(), width(), 1));
    }
}

// Positions are global throughout, because each watched widget has its own local origin and the
// panel may move under the pointer. A press is only pending: nothing is emitted until it has
// travelled far enough.
void MapFilterPanel::pointerPressed(QPointF globalPosition)
{
    m_drag = Drag::Pending;
    m_pressAt = globalPosition;
    m_lastAt = globalPosition;
}

void MapFilterPanel::pointerMoved(QPointF globalPosition)
{
    if (m_drag == Drag::Pending) {
        const QPointF moved = globalPosition - m_pressAt;
        // With a start distance of 10, a move of (3, -6) adds up to 9 and waits, while (3, -8)
        // adds up to 11 and becomes a vertical drag. The direction is settled once and holds until
        // the release; a tie counts as vertical.
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return;
        // Horizontal drags are the panel's too, and do nothing (the chip rows scroll by wheel).
        m_drag = std::abs(moved.y()) >= std::abs(moved.x()) ? Drag::Vertical : Drag::Horizontal;
        if (m_drag == Drag::Vertical)
            emit dragStarted();
    }
    if (m_drag != Drag::Vertical)
        return;
    // `m_lastAt` is still the press point on the first pass, so the first `dragMoved` includes the
    // distance spent reaching the threshold, and the steps add up to the full travel. A repeated
    // event gives 0 and is not emitted.
    const double dy = globalPosition.y() - m_lastAt.y();
    m_lastAt = globalPosition;
    if (dy != 0)
        emit dragMoved(dy);
}

bool MapFilterPanel::pointerReleased()
{
    const bool wasDragging = m_drag == Drag::Vertical;
    // The state is cleared before the signal goes out, so slots find the panel at rest and a
    // second delivery of the same release answers false.
    m_drag = Drag::None;
    if (wasDragging)
        emit dragEnded();
    return wasDragging;
}

// Accepting stops a press on the bare panel from passing to the parent widget, as the default
// handler would let it. The move and release handlers do the same; the drag itself is tracked in
// `eventFilter`, which runs before them.
void MapFilterPanel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void MapFilterPanel::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

void MapFilterPanel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

// Every press on the panel or inside it is watched, so a drag may start anywhere, chips
// included (a chip whose press turns into a drag cancels its tap). An event a child passes up
// arrives here twice; each step is written so that a repeat changes nothing.
bool MapFilterPanel::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A repeat of the current press has the same position and is skipped, so it cannot reset
        // the state. A press elsewhere starts afresh even if the previous release never arrived.
        if (mouse->button() == Qt::LeftButton && (m_drag == Drag::None || mouse->globalPosition() != m_pressAt))
            pointerPressed(mouse->globalPosition());
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Checking the held button keeps plain hovering from moving the panel when a release was
        // missed.
        if (m_drag != Drag::None && (mouse->buttons() & Qt::LeftButton))
            pointerMoved(mouse->globalPosition());
        break;
    }
    case QEvent::MouseButtonRelease:
        // Only a vertical drag swallows the release; after a short press or a horizontal move it
        // goes on to the child.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && pointerReleased())
            return true;   // a drag's release is no tap
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
