/*
 * Shows a long list of cards while keeping widgets only for the rows near the viewport. Row
 * heights are measured for the current width and summed into row tops; layoutCards() uses these to
 * find the rows in range, gives each a slot from a pool, binds it and places it. Almost every
 * change, whether of count, header, margins, size or scroll position, marks what is out of date
 * and ends in that one pass. Slots are matched by row key, so a card can follow its row through a
 * reload. Entrance fades are tracked by key as well and driven by a timer that runs only while a
 * row is moving.
 */
#include "shared/widgets/velkaro_card_list.h"

#include "shared/appearance/transform_effect.h"
#include "shared/widgets/velkaro_theme.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// Rows this far above and below the viewport keep a card, so a small scroll binds nothing.
constexpr int cardListMargin = 240;
// The entering rows slide up from this far below their place.
constexpr double cardListSlide = 30;

} // namespace

VelkaroCardList::VelkaroCardList(Cards cards, QWidget *parent)
    : QAbstractScrollArea(parent), m_cards(std::move(cards)), m_entranceTick(new QTimer(this))
{
    setObjectName(QStringLiteral("velkaroCardList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that is always there keeps the viewport's width independent of the row count; a change
    // of width would discard all measured heights.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(40);
    m_clock.start();
    m_entranceTick->setInterval(16);
    connect(m_entranceTick, &QTimer::timeout, this, &VelkaroCardList::applyEntrances);
}

VelkaroCardList::~VelkaroCardList() = default;

void VelkaroCardList::setHeader(QWidget *header)
{
    if (m_header)
        m_header->removeEventFilter(this);
    m_header = header;
    if (header) {
        // setParent() hides a widget, hence the show() below. The event filter lets the list hear
        // when the header changes its layout or is shown or hidden.
        header->setParent(viewport());
        header->installEventFilter(this);
        header->show();
    }
    m_headerHeight = -1;
    layoutCards();
}

void VelkaroCardList::setContentMargins(QMargins margins)
{
    m_margins = margins;
    m_headerHeight = -1;
    layoutCards();
}

void VelkaroCardList::setMaximumContentWidth(int width)
{
    m_maximumWidth = width;
    m_headerHeight = -1;
    layoutCards();
}

void VelkaroCardList::setSpacing(int spacing)
{
    m_spacing = spacing;
    // The heights still hold, so only the sums are redone and no row is measured again.
    m_topsStale = true;
    layoutCards();
}

// Only stores the values for later passes. Set them before the first rows are shown, as a row's
// start time is recorded when a pass first meets its key in a visible list.
void VelkaroCardList::setEntrance(std::chrono::milliseconds duration, std::chrono::milliseconds stagger,
                                  std::chrono::milliseconds firstDelay, bool scrolledRowsEnter)
{
    m_scrolledRowsEnter = scrolledRowsEnter;
    m_entranceDuration = duration;
    m_entranceStagger = stagger;
    m_entranceFirstDelay = firstDelay;
}

void VelkaroCardList::setCount(int count)
{
    m_count = std::max(0, count);
    ++m_generation;
    // Resizes the list as well as marking every row unmeasured. The key map is left alone so that
    // the coming pass can still find the cards of rows that survive the reload.
    m_heights.fill(-1, m_count);
    m_heightsWidth = -1;
    m_topsStale = true;
    m_headerHeight = -1;   // the page changed its header with its rows (an error, the empty view)
    m_slotByRow.clear();
    layoutCards();
}

void VelkaroCardList::rowChanged(int row)
{
    if (row < 0 || row >= m_count)
        return;
    if (row < m_heights.size())
        m_heights[row] = -1;
    m_topsStale = true;
    // Makes the pass bind this row again although its row and key are unchanged. A row without a
    // card needs nothing here, as it is bound when it comes into range.
    if (const int index = m_slotByRow.value(row, -1); index >= 0)
        m_slots[index].boundGeneration = -1;
    layoutCards();
}

void VelkaroCardList::rebindRows()
{
    // Each slot remembers the generation it was bound in, so raising the number makes every card
    // in range bind again. Measured heights are kept; a row whose height changes needs
    // rowChanged().
    ++m_generation;
    m_headerHeight = -1;   // as for setCount: the header may have changed with the rows' looks
    layoutCards();
}

QList<QWidget *> VelkaroCardList::boundCards() const
{
    QList<std::pair<int, QWidget *>> bound;
    for (const Slot &slot : m_slots) {
        if (slot.row >= 0)
            bound.append({slot.row, slot.card});
    }
    // Slots lie in the order they were created, which says nothing about rows once the pool has
    // reused them.
    std::sort(bound.begin(), bound.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<QWidget *> cards;
    cards.reserve(bound.size());
    for (const auto &entry : std::as_const(bound))
        cards << entry.second;
    return cards;
}

int VelkaroCardList::rowOf(const QWidget *card) const
{
    for (const Slot &slot : m_slots) {
        // Accepts the card or the swipe wrapper around it. A pooled card gives -1, the same as an
        // unknown widget.
        if (slot.card == card || slot.outer == card)
            return slot.row;
    }
    return -1;
}

QWidget *VelkaroCardList::cardAt(int row) const
{
    const int index = m_slotByRow.value(row, -1);
    return index >= 0 ? m_slots.at(index).card : nullptr;
}

QWidget *VelkaroCardList::rowWidgetAt(int row) const
{
    const int index = m_slotByRow.value(row, -1);
    return index >= 0 ? m_slots.at(index).outer : nullptr;
}

QRect VelkaroCardList::rowRect(int row) const
{
    // While the tops are out of date there is no position to report, so the result is an empty
    // rectangle. A row outside the viewport still gets one, in viewport coordinates that may be
    // negative.
    if (row < 0 || row >= m_count || m_topsStale || row + 1 >= m_tops.size())
        return {};
    // rowsTop() may refresh the cached header height, so it is not const.
    auto *self = const_cast<VelkaroCardList *>(this);
    const int width = contentWidth();
    const int top = self->rowsTop(width) + int(m_tops.at(row)) - verticalScrollBar()->value();
    return QRect(contentLeft(), top, width, m_heights.at(row));
}

void VelkaroCardList::scrollToRow(int row)
{
    if (row < 0 || row >= m_count)
        return;
    // The tops may be out of date here and must be summed before they are read. The scroll bar
    // clamps the value, so the last rows may end up below the top edge.
    ensureHeights(contentWidth());
    verticalScrollBar()->setValue(rowsTop(contentWidth()) + int(m_tops.at(row)));
}

double VelkaroCardList::entranceOf(const QString &key) const
{
    const auto it = m_entranceStarts.constFind(key);
    // No start recorded yet means the row is still waiting, or, with entrances turned off, already
    // in place.
    if (it == m_entranceStarts.constEnd())
        return m_entranceDuration.count() > 0 ? 0.0 : 1.0;
    const int duration = VelkaroTheme::animationMs(m_entranceDuration);
    if (duration <= 0)
        return 1.0;
    // A delayed row has a start in the future; the negative quotient is clamped to 0 until its
    // turn comes.
    return std::clamp(double(m_clock.elapsed() - it.value()) / duration, 0.0, 1.0);
}

// --- geometry ----------------------------------------------------------------------------------

int VelkaroCardList::contentLeft() const
{
    // The column is centred and the margins lie inside it: a viewport of 1000, a maximum of 600
    // and side margins of 16 give a left edge of 216 and a width of 568.
    const int column = std::min(m_maximumWidth, viewport()->width());
    return (viewport()->width() - column) / 2 + m_margins.left();
}

int VelkaroCardList::contentWidth() const
{
    const int column = std::min(m_maximumWidth, viewport()->width());
    return std::max(1, column - m_margins.left() - m_margins.right());
}

void VelkaroCardList::ensureHeights(int width)
{
    if (width != m_heightsWidth) {
        m_heights.fill(-1, m_count);
        m_heightsWidth = width;
        m_topsStale = true;
    }
    if (!m_topsStale)
        return;
    // One entry more than there are rows; the last holds the end of the list. Heights 100 and 50
    // with a spacing of 10 give tops 0, 110 and 170, so the end includes one spacing after the
    // last row.
    m_tops.resize(m_count + 1);
    qint64 y = 0;
    for (int row = 0; row < m_count; ++row) {
        int &height = m_heights[row];
        // Only rows marked -1 are measured, so after rowChanged() a single row is queried while
        // the sums are redone for all.
        if (height < 0) {
            height = m_cards.height ? std::max(0, m_cards.height(row, width)) : 0;
            ++m_heightQueries;
        }
        m_tops[row] = y;
        y += height + m_spacing;
    }
    m_tops[m_count] = y;
    m_topsStale = false;
}

int VelkaroCardList::headerHeight(int width)
{
    // isHidden() is true only for a header that is itself hidden, so one in a list not yet on
    // screen is still measured.
    if (!m_header || m_header->isHidden())
        return 0;
    if (m_headerHeight < 0 || m_headerWidth != width) {
        const int wanted = m_header->hasHeightForWidth() ? m_header->heightForWidth(width)
                                                         : m_header->sizeHint().height();
        m_headerHeight = std::clamp(wanted, m_header->minimumHeight(), m_header->maximumHeight());
        m_headerWidth = width;
    }
    return m_headerHeight;
}

int VelkaroCardList::rowsTop(int width)
{
    const int header = headerHeight(width);
    // The gap after the header exists only when there is something on both sides of it. A top
    // margin of 12, a header of 40 and a spacing of 8 put the first row at 60.
    return m_margins.top() + header + (header > 0 && m_count > 0 ? m_spacing : 0);
}

// --- the pool ----------------------------------------------------------------------------------

int VelkaroCardList::acquireSlot()
{
    if (!m_freeSlots.isEmpty())
        return m_freeSlots.takeLast();
    Slot slot;
    slot.card = m_cards.create ? m_cards.create() : new QWidget;
    const int index = int(m_slots.size());
    if (m_cards.tappable || m_cards.leading || m_cards.trailing) {
        // The callback holds the index, not a pointer, because appending can move the slots in
        // memory. It looks up the row at the time of the click, since the same card serves
        // different rows over time.
        slot.swipe = new VelkaroSwipeAction(slot.card, std::nullopt, std::nullopt, [this, index] {
            if (const int row = m_slots.at(index).row; row >= 0)
                emit rowClicked(row);
        }, QMarginsF(), viewport());
        slot.outer = slot.swipe;
    } else {
        slot.card->setParent(viewport());
        slot.outer = slot.card;
    }
    m_slots.append(slot);
    return index;
}

void VelkaroCardList::releaseSlot(int index, bool hide)
{
    Slot &slot = m_slots[index];
    m_slotByKey.remove(slot.key);
    // The row may already belong to another slot, or the map may have been cleared by setCount(),
    // so the entry goes only if it still points here.
    if (slot.row >= 0 && m_slotByRow.value(slot.row, -1) == index)
        m_slotByRow.remove(slot.row);
    slot.row = -1;
    slot.key.clear();
    if (slot.effect) {
        // Qt deletes the effect when it is taken off the widget, so the pointer has to be cleared
        // with it.
        slot.outer->setGraphicsEffect(nullptr);
        slot.effect = nullptr;
    }
    if (hide)
        slot.outer->hide();
    m_freeSlots.append(index);
}

void VelkaroCardList::bindSlot(Slot &slot, int row, const QString &key)
{
    // A slot that changes to another key is settled first, so that the new row does not take over
    // the last row's swipe. Binding the same key again leaves the swipe as it is.
    if (slot.key != key && slot.swipe)
        slot.swipe->settle();
    slot.key = key;
    slot.row = row;
    slot.boundGeneration = m_generation;
    if (m_cards.bind)
        m_cards.bind(slot.card, row);
    if (slot.swipe)
        slot.swipe->setActions(m_cards.leading ? m_cards.leading(row) : std::nullopt,
                               m_cards.trailing ? m_cards.trailing(row) : std::nullopt);
}

void VelkaroCardList::layoutCards()
{
    // Binding may change what a card asks of its layout; that must not start another pass.
    if (m_laying)
        return;
    m_laying = true;
    const int width = contentWidth();
    const int left = contentLeft();
    // Must come before the tops are read below, and before rows are chosen, as both depend on the
    // current width.
    ensureHeights(width);
    const int top = rowsTop(width);
    const int header = headerHeight(width);
    // Takes off the spacing that the last top includes after the final row.
    const qint64 total = top + m_tops.value(m_count) - (m_count > 0 ? m_spacing : 0) + m_margins.bottom();
    const int viewHeight = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    {
        // A shorter range can pull the value down, and the signal would start a scroll in the
        // middle of this pass. The value is therefore read only afterwards: a total of 1000 in a
        // view of 400 turns a value of 900 into 600.
        const QSignalBlocker quiet(bar);
        bar->setRange(0, int(std::max<qint64>(0, total - viewHeight)));
        bar->setPageStep(std::max(1, viewHeight));
    }
    const int scroll = bar->value();
    if (m_header)
        m_header->setGeometry(left, m_margins.top() - scroll, width, header);

    // The rows that touch the viewport or its margin.
    int first = 0;
    // With no rows the range stays empty, so the loops below bind nothing and every bound card is
    // released.
    int last = -1;
    if (m_count > 0) {
        const qint64 from = scroll - cardListMargin - top;
        const qint64 to = scroll + viewHeight + cardListMargin - top;
        const auto begin = m_tops.cbegin();
        const auto end = m_tops.cbegin() + m_count;
        // The first row is the last one whose top is at or above the upper limit, since it may
        // reach into the range. With a top every 100, a scroll of 1000, a view of 400 and rows
        // starting at 0, the limits are 760 and 1640, which gives rows 7 to 16. Near the start the
        // search yields -1, which is raised to 0.
        first = int(std::upper_bound(begin, end, from) - begin) - 1;
        first = std::max(0, first);
        last = int(std::lower_bound(begin, end, to) - begin) - 1;
        last = std::min(m_count - 1, last);
    }

    // Cards keep their row by key (a reload moves rows); the others go back to the pool.
    QHash<int, int> byRow;
    QList<int> unbound;
    QList<bool> kept(m_slots.size(), false);
    for (int row = first; row <= last; ++row) {
        const QString key = m_cards.key ? m_cards.key(row) : QString::number(row);
        // If two rows share a key, the first keeps the card and the second is given one from the
        // pool.
        if (const int index = m_slotByKey.value(key, -1); index >= 0 && !kept.at(index)) {
            byRow.insert(row, index);
            kept[index] = true;
        } else {
            unbound.append(row);
        }
    }
    // A card let go is hidden only if no row takes it in this pass: hiding a row and showing
    // it again at once (a jump of a page moves every card) would cost the row's whole tree
    // its hide and show events for nothing.
    QList<int> letGo;
    // Runs before any slot is acquired: released cards are then ready for the new rows, and no
    // index goes beyond the size of kept. Slots with row -1 are skipped because they are in the
    // pool already and would be listed twice.
    for (int index = 0; index < m_slots.size(); ++index) {
        if (!kept.at(index) && m_slots.at(index).row >= 0) {
            releaseSlot(index, false);
            letGo.append(index);
        }
    }
    for (const int row : std::as_const(unbound))
        byRow.insert(row, acquireSlot());
    for (const int index : std::as_const(letGo)) {
        if (m_freeSlots.contains(index))
            m_slots.at(index).outer->hide();
    }

    // Both maps are rebuilt from the rows in range, which also drops entries left over from before
    // a reload.
    m_slotByRow.clear();
    m_slotByKey.clear();
    const bool shown = isVisible();
    int entering = 0;
    const qint64 now = m_clock.elapsed();
    const bool firstScreen = m_entranceStarts.isEmpty();
    for (int row = first; row <= last; ++row) {
        const int index = byRow.value(row);
        Slot &slot = m_slots[index];
        const QString key = m_cards.key ? m_cards.key(row) : QString::number(row);
        // A plain scroll changes none of the three, so cards that stay in range are only moved.
        if (slot.row != row || slot.key != key || slot.boundGeneration != m_generation)
            bindSlot(slot, row, key);
        m_slotByRow.insert(row, index);
        m_slotByKey.insert(key, index);
        slot.outer->setGeometry(left, top + int(m_tops.at(row)) - scroll, width, m_heights.at(row));
        // A key with a recorded start does not enter again, whether it is scrolled back into range
        // or comes back with a reload. With a first delay of 100 ms and a stagger of 50 ms, the
        // third row waits 200 ms before animationMs() is applied.
        if (shown && m_entranceDuration.count() > 0 && !m_entranceStarts.contains(key)) {
            // The rows of the first screen follow each other; a row scrolled in later starts at
            // once, if it enters at all (a fast scroll must not leave rows waiting their turn).
            const auto delay = firstScreen ? m_entranceFirstDelay + m_entranceStagger * entering++
                                           : std::chrono::milliseconds(0);
            if (firstScreen || m_scrolledRowsEnter)
                m_entranceStarts.insert(key, now + VelkaroTheme::animationMs(delay));
            else   // shown as it stands: its entrance counts as run
                m_entranceStarts.insert(key, now - VelkaroTheme::animationMs(m_entranceDuration) - 1);
        }
        if (slot.outer->isHidden())
            slot.outer->show();
    }
    m_laying = false;
    applyEntrances();
}

// Runs after every layout pass and on each timer tick. Rows with no start in a list not yet
// visible are held at zero opacity and do not keep the timer going.
void VelkaroCardList::applyEntrances()
{
    if (m_entranceDuration.count() <= 0)
        return;
    bool running = false;
    const int duration = VelkaroTheme::animationMs(m_entranceDuration);
    const qint64 now = m_clock.elapsed();
    for (Slot &slot : m_slots) {
        if (slot.row < 0)
            continue;
        const auto start = m_entranceStarts.constFind(slot.key);
        double t = 1.0;
        if (start != m_entranceStarts.constEnd()) {
            t = duration <= 0 ? 1.0 : std::clamp(double(now - start.value()) / duration, 0.0, 1.0);
        } else if (!isVisible()) {
            // Bound before the list was first shown: it waits, unseen, for its entrance.
            if (!slot.effect) {
                slot.effect = new TransformEffect(slot.outer);
                slot.outer->setGraphicsEffect(slot.effect);
            }
            slot.effect->setLook(0, 1.0, QPointF(0.5, 0.0), QPointF(0, cardListSlide));
            continue;
        }
        if (t >= 1.0) {
            // The effect is removed once the row has arrived, so that a settled card is painted
            // directly.
            if (slot.effect) {
                slot.outer->setGraphicsEffect(nullptr);
                slot.effect = nullptr;
            }
            continue;
        }
        running = true;
        if (!slot.effect) {
            slot.effect = new TransformEffect(slot.outer);
            slot.outer->setGraphicsEffect(slot.effect);
        }
        // Halfway through, the easing gives 0.875, so the row is nearly opaque and 3.75 below its
        // place.
        const double eased = easeOutCubic(t);
        slot.effect->setLook(eased, 1.0, QPointF(0.5, 0.0), QPointF(0, cardListSlide * (1 - eased)));
    }
    if (running && !m_entranceTick->isActive())
        m_entranceTick->start();
    else if (!running)
        m_entranceTick->stop();
}

// --- events ------------------------------------------------------------------------------------

void VelkaroCardList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutCards();
}

void VelkaroCardList::scrollContentsBy(int dx, int dy)
{
    // The cards and the header move with what the viewport shows: over an opaque viewport Qt
    // moves the pixels and paints only the strip that comes into view. The pass then binds the
    // rows that came into the margin and places any card the move did not.
    viewport()->scroll(dx, dy);
    layoutCards();
}

bool VelkaroCardList::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        // The header's content changed its size.
        m_headerHeight = -1;
        layoutCards();
    }
    return QAbstractScrollArea::viewportEvent(event);
}

bool VelkaroCardList::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ShowToParent
                                || event->type() == QEvent::HideToParent)) {
        m_headerHeight = -1;
        // Waits for the next turn of the event loop, so the header is not measured and moved while
        // it is still handling its own event.
        QTimer::singleShot(0, this, [self = QPointer<VelkaroCardList>(this)] {
            if (self)
                self->layoutCards();
        });
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

void VelkaroCardList::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // Start times are recorded only for a visible list, so this pass is the one that sets off the
    // waiting rows.
    layoutCards();
}

void VelkaroCardList::keyPressEvent(QKeyEvent *event)
{
    QScrollBar *bar = verticalScrollBar();
    switch (event->key()) {
    case Qt::Key_Home:
        bar->triggerAction(QAbstractSlider::SliderToMinimum);
        return;
    case Qt::Key_End:
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        return;
    case Qt::Key_Space:
        bar->triggerAction(event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                                   : QAbstractSlider::SliderPageStepAdd);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
    }
}
