#include "shared/widgets/velkaro_row_pool.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

// Widths kept in the height cache: the current one and a few the window was resized through.
constexpr int rowPoolWidthsKept = 4;
// Rows of the margin beyond the view built in one pass.
constexpr int rowPoolMarginRowsPerPass = 2;

} // namespace

VelkaroRowPool::VelkaroRowPool(QScrollArea *host, Rows rows, Anchor anchor, QWidget *parent)
    : QWidget(parent), m_host(host), m_rows(std::move(rows)), m_anchor(anchor)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_measured = &m_measuredByWidth[-1];
    QScrollBar *bar = host->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar] {
        // Where the reader went, not where a change of the range pushed the view.
        if (!m_settling && !m_keepingEnd)
            m_atEnd = bar->value() >= bar->maximum();
        settle();
    });
    // A chat at its end stays there when rows are added or measured below. Queued: the range
    // changes while the host is sizing its bars, which must not be entered again.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
        if (m_anchor == Anchor::Bottom && m_isHostWidget && m_atEnd && bar->value() != bar->maximum()) {
            m_keepingEnd = true;
            bar->setValue(bar->maximum());
            m_keepingEnd = false;
        }
    }, Qt::QueuedConnection);
    host->viewport()->installEventFilter(this);
    reload();
}

VelkaroRowPool::~VelkaroRowPool()
{
    // Rows let go of but not deleted yet would outlive the list.
    for (const QPointer<QWidget> &row : std::as_const(m_released))
        delete row.data();
}

void VelkaroRowPool::setSpareRows(int count)
{
    m_spareLimit = std::max(0, count);
    while (int(m_spares.size()) > m_spareLimit) {
        release(m_spares.front().widget);
        m_spares.erase(m_spares.begin());
    }
}

void VelkaroRowPool::spare(const Live &live, const QString &key)
{
    QWidget *widget = live.widget;
    if (!widget)
        return;
    if (m_spareLimit == 0) {
        release(widget);
        return;
    }
    widget->removeEventFilter(this);
    // Hidden among the column's children (no row of the list: `liveRows` does not count it),
    // deleted with the list or when newer spares push it out. Taken out of the tree and put
    // back, every widget in it would be told of a new parent, font and palette. It leaves the
    // view here and is hidden once the loop has turned twice (or once the view comes over it):
    // taken back or given another row before then, as a view that went somewhere and came back
    // in one frame, or a run that moves on in the next, takes it, it is not shown again, which
    // costs a round trip to the display server for every row.
    m_spares.push_back({widget, key, live.kind, m_pass, m_turn});
    queueSpareHiding();
    if (int(m_spares.size()) > m_spareLimit) {
        release(m_spares.front().widget);
        m_spares.erase(m_spares.begin());
    }
}

void VelkaroRowPool::dropSpares()
{
    for (const Spare &spare : std::as_const(m_spares))
        release(spare.widget);
    m_spares.clear();
}

QWidget *VelkaroRowPool::takeSpare(int index, const QString &key, QString *kind, bool *rebound)
{
    *rebound = false;
    // The row it showed, as it was.
    for (auto it = m_spares.rbegin(); it != m_spares.rend(); ++it) {
        if (it->widget && it->key == key) {
            QWidget *widget = it->widget;
            *kind = it->kind;
            m_spares.erase(std::next(it).base());
            return widget;
        }
    }
    *kind = m_rows.kind ? m_rows.kind(index) : QString();
    // The oldest of its kind, given this row.
    if (kind->isEmpty() || !m_rows.rebind)
        return nullptr;
    // One not hidden yet first: a hidden one is shown again.
    auto chosen = m_spares.end();
    for (auto it = m_spares.begin(); it != m_spares.end(); ++it) {
        // Not one let go of in this pass: a view that went back and forth between two places
        // would have each place take the other's rows.
        if (!it->widget || it->kind != *kind || it->pass == m_pass)
            continue;
        if (chosen == m_spares.end())
            chosen = it;
        if (!it->widget->isHidden()) {
            chosen = it;
            break;
        }
    }
    if (chosen != m_spares.end()) {
        QWidget *widget = chosen->widget;
        m_spares.erase(chosen);
        if (!m_rows.rebind(index, widget)) {
            release(widget);
            return nullptr;
        }
        *rebound = true;
        return widget;
    }
    return nullptr;
}

void VelkaroRowPool::becomeHostWidget()
{
    m_isHostWidget = true;
    m_host->setWidgetResizable(false);
    m_host->setWidget(this);
    resizeToHost();
}

void VelkaroRowPool::setSpacing(int spacing)
{
    m_spacing = spacing;
    reload();
}

int VelkaroRowPool::heightAt(int index, int width) const
{
    const auto found = m_measured->constFind(m_keys.at(index));
    if (found != m_measured->constEnd())
        return found.value() + m_spacing;
    return (m_rows.estimate ? m_rows.estimate(index, width) : 0) + m_spacing;
}

int VelkaroRowPool::measure(QWidget *row) const
{
    return row->hasHeightForWidth() ? row->heightForWidth(m_width) : row->sizeHint().height();
}

void VelkaroRowPool::reload()
{
    reloadFrom(0);
}

void VelkaroRowPool::reloadFrom(int first)
{
    // The row at the top of the view, by its key, before the keys change.
    QString heldKey;
    m_held = {};
    if (m_isHostWidget && m_host) {
        const int viewTop = m_host->verticalScrollBar()->value();
        for (auto it = m_live.cbegin(); it != m_live.cend(); ++it) {
            const int y = offsetOf(it->index);
            if (it->widget && y + m_heights[size_t(it->index)] > viewTop && (m_held.index < 0 || it->index < m_held.index)) {
                m_held = {it->index, y - viewTop};
                heldKey = it.key();
            }
        }
    }
    const int count = m_rows.count ? std::max(0, m_rows.count()) : 0;
    // Rows above `first` keep their keys and heights: a message appended to a long chat asks
    // for one key, not for every row's.
    first = std::clamp(first, 0, std::min(count, int(m_keys.size())));
    if (first == 0) {
        m_indexOf.clear();
        m_indexOf.reserve(count);
    } else {
        for (qsizetype i = first; i < m_keys.size(); ++i)
            m_indexOf.remove(m_keys.at(i));
    }
    m_keys.resize(first);
    m_keys.reserve(count);
    for (int i = first; i < count; ++i) {
        QString key = m_rows.key(i);
        // Two rows never share a widget, whatever keys the owner gives.
        if (m_indexOf.contains(key))
            key += u'\x1e' + QString::number(i);
        m_indexOf.insert(key, i);
        m_keys.append(std::move(key));
    }
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (it->widget && it->index < first) {
            ++it;
            continue;
        }
        const auto found = m_indexOf.constFind(it.key());
        if (found == m_indexOf.constEnd() || !it->widget) {
            release(it->widget);
            it = m_live.erase(it);
        } else {
            it->index = found.value();
            ++it;
        }
    }
    // A spare whose row is gone can still show another of its kind.
    for (Spare &spare : m_spares) {
        if (!spare.key.isEmpty() && !m_indexOf.contains(spare.key))
            spare.key.clear();
    }
    // A held row whose key stays is found by it; one rebuilt under a new key keeps its index.
    if (m_held.index >= 0) {
        const auto found = m_indexOf.constFind(heldKey);
        m_held.index = found != m_indexOf.constEnd() ? found.value() : std::min(m_held.index, count - 1);
    }
    m_heights.resize(size_t(count));
    for (int i = first; i < count; ++i)
        m_heights[size_t(i)] = heightAt(i, std::max(m_width, 0));
    recomputeOffsets();
    settle();
    m_held = {};
}

void VelkaroRowPool::forgetHeights()
{
    dropSpares();
    m_measuredByWidth.clear();
    m_measured = &m_measuredByWidth[m_width];
    for (Live &live : m_live)
        release(live.widget);
    m_live.clear();
    reload();
}

void VelkaroRowPool::recomputeOffsets()
{
    m_offsets.resize(m_heights.size() + 1);
    int sum = 0;
    for (size_t i = 0; i < m_heights.size(); ++i) {
        m_offsets[i] = sum;
        sum += m_heights[i];
    }
    m_offsets[m_heights.size()] = sum;
    const bool grew = sum != m_total;
    m_total = sum;
    if (!grew)
        return;
    if (m_isHostWidget)
        resizeToHost();
    else
        updateGeometry();
}

int VelkaroRowPool::offsetOf(int index) const
{
    if (index < 0 || size_t(index) >= m_heights.size())
        return m_total;
    return bottomGap() + m_offsets[size_t(index)];
}

int VelkaroRowPool::bottomGap() const
{
    if (m_anchor != Anchor::Bottom || !m_isHostWidget || !m_host)
        return 0;
    return std::max(0, m_host->viewport()->height() - m_total);
}

void VelkaroRowPool::resizeToHost()
{
    if (!m_host)
        return;
    const QSize viewport = m_host->viewport()->size();
    const QSize wanted(viewport.width(), std::max(viewport.height(), m_total));
    if (size() != wanted)
        resize(wanted);
    // A resize within the host's own sizing of its bars leaves their range behind. The range
    // follows the height the column has now: the resize may have measured rows and resized it
    // again from within, and `wanted` would be a height already gone.
    QScrollBar *bar = m_host->verticalScrollBar();
    const int maximum = std::max(0, height() - m_host->viewport()->height());
    if (bar->maximum() != maximum)
        bar->setRange(0, maximum);
}

QSize VelkaroRowPool::sizeHint() const
{
    return QSize(std::max(width(), 0), m_total);
}

int VelkaroRowPool::heightForWidth(int) const
{
    // Estimates at another width would only be guesses: the column reports what it holds.
    return m_total;
}

void VelkaroRowPool::release(QWidget *widget)
{
    if (!widget)
        return;
    widget->removeEventFilter(this);
    widget->hide();
    // Gone from the tree at once (a search of the children no longer finds it); deleted once
    // whatever event it is handling has returned.
    widget->setParent(nullptr);
    widget->deleteLater();
    if (m_released.size() > 64)
        m_released.removeIf([](const QPointer<QWidget> &row) { return row.isNull(); });
    m_released.append(widget);
    queueDeletion();
}

void VelkaroRowPool::queueDeletion()
{
    if (m_deletionQueued)
        return;
    m_deletionQueued = true;
    // A row let go of by code that runs outside any event (a scroll bar set directly, before
    // the event loop runs) would wait for the loop to start: a list scrolled that way kept
    // every row it ever built. From the next turn on, the rows' own deletions are due by the
    // rules of deleteLater, which still keep a row whose handler runs a nested loop.
    QTimer::singleShot(0, this, [this] {
        m_deletionQueued = false;
        const QList<QPointer<QWidget>> released = std::exchange(m_released, {});
        for (const QPointer<QWidget> &row : released) {
            if (row)
                QCoreApplication::sendPostedEvents(row.data(), QEvent::DeferredDelete);
        }
        m_released.removeIf([](const QPointer<QWidget> &row) { return row.isNull(); });
        for (const QPointer<QWidget> &row : released) {
            if (row)
                m_released.append(row);
        }
    });
}

void VelkaroRowPool::queueSpareHiding()
{
    if (m_spareHidingQueued)
        return;
    m_spareHidingQueued = true;
    // A turn of the loop handles what a frame posted before it and the timers due in it: the
    // spares of the turn before the last are hidden, those let go of since may still be taken.
    QTimer::singleShot(0, this, [this] {
        m_spareHidingQueued = false;
        ++m_turn;
        hideSpares(false);
    });
}

void VelkaroRowPool::hideSpares(bool inViewOnly)
{
    if (m_spares.empty())
        return;
    bool waiting = false;
    QRect view;
    if (inViewOnly) {
        // Not in the view's tree yet (being built), nothing of the column is seen.
        const QWidget *viewport = m_host ? m_host->viewport() : nullptr;
        if (viewport == nullptr || !viewport->isAncestorOf(this))
            return;
        view = QRect(mapFrom(viewport, QPoint(0, 0)), viewport->size());
    }
    for (const Spare &spare : std::as_const(m_spares)) {
        QWidget *widget = spare.widget;
        if (!widget || widget->isHidden())
            continue;
        if (inViewOnly ? widget->geometry().intersects(view) : spare.turn < m_turn - 1)
            widget->hide();
        else
            waiting = true;
    }
    if (waiting && !inViewOnly)
        queueSpareHiding();
}

void VelkaroRowPool::queueSettle()
{
    if (m_settleQueued)
        return;
    m_settleQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_settleQueued = false;
        settle();
    });
}

int VelkaroRowPool::firstRowEndingBelow(int y) const
{
    const auto first = std::upper_bound(m_offsets.begin() + 1, m_offsets.end(), y);
    return std::min(int(first - m_offsets.begin()) - 1, int(m_keys.size()));
}

int VelkaroRowPool::firstRowStartingAtOrBelow(int from, int y) const
{
    const int count = int(m_keys.size());
    int end = from;
    while (end < count && m_offsets[size_t(end)] < y)
        ++end;
    return end;
}

bool VelkaroRowPool::realizeWindow()
{
    const int count = int(m_keys.size());
    if (!m_host || count == 0 || m_width <= 0) {
        for (Live &live : m_live)
            release(live.widget);
        m_live.clear();
        return false;
    }
    ++m_pass;
    const QWidget *viewport = m_host->viewport();
    const int viewTop = mapFrom(viewport, QPoint(0, 0)).y() - bottomGap();
    const int viewBottom = viewTop + viewport->height();
    // A view that moved more than its height since the last pass jumped (a run to the end of a
    // long chat): it builds the rows in view alone, and the margin once it has stopped.
    const bool jumped = m_lastViewTop == std::numeric_limits<int>::min()
                        || std::abs(viewTop - m_lastViewTop) > viewport->height();
    m_lastViewTop = viewTop;
    if (jumped)
        ++m_jumps;
    const int begin = firstRowEndingBelow(viewTop - m_overscan);
    const int end = firstRowStartingAtOrBelow(begin, viewBottom + m_overscan);
    const int viewBegin = firstRowEndingBelow(viewTop);
    const int viewEnd = firstRowStartingAtOrBelow(viewBegin, viewBottom);
    // Rows leaving the window go first, so the rows entering it can take their widgets.
    for (auto it = m_live.begin(); it != m_live.end();) {
        if (it->widget && it->index >= begin && it->index < end) {
            ++it;
            continue;
        }
        spare(it.value(), it.key());
        it = m_live.erase(it);
    }
    bool changed = false;
    // The margin beyond the view is built a few rows a pass, nearest the view first; the rest
    // is left to a pass after this frame.
    int marginBudget = jumped ? 0 : rowPoolMarginRowsPerPass;
    bool marginLeft = false;
    const auto realize = [&](int index) {
        const QString &key = m_keys.at(index);
        Live live = m_live.value(key);
        const bool inView = index >= viewBegin && index < viewEnd;
        if (!live.widget) {
            if (!inView) {
                if (marginBudget == 0) {
                    marginLeft = true;
                    return;
                }
                --marginBudget;
            }
            bool rebound = false;
            QWidget *row = takeSpare(index, key, &live.kind, &rebound);
            const bool kept = row != nullptr && !rebound;
            if (!row) {
                row = m_rows.build(index, this);
                // Measured in the fonts and style it will be drawn in.
                row->ensurePolished();
            }
            row->installEventFilter(this);
            live.widget = row;
            live.index = index;
            if (!kept || !m_measured->contains(key))
                m_measured->insert(key, measure(row));
            if (!kept)
                emit rowBuilt(index, row);
            if (live.widget)
                live.widget->show();
        }
        live.index = index;
        const int height = m_measured->value(key) + m_spacing;
        if (m_heights[size_t(index)] != height) {
            m_heights[size_t(index)] = height;
            changed = true;
        }
        m_live.insert(key, live);
    };
    for (int index = viewBegin; index < viewEnd; ++index)
        realize(index);
    for (int below = viewEnd, above = viewBegin - 1; below < end || above >= begin; ++below, --above) {
        if (below < end)
            realize(below);
        if (above >= begin)
            realize(above);
    }
    if (marginLeft)
        queueMargin();
    return changed;
}

void VelkaroRowPool::queueMargin()
{
    if (m_marginQueued)
        return;
    m_marginQueued = true;
    const int jumps = m_jumps;
    QTimer::singleShot(0, this, [this, jumps] {
        m_marginQueued = false;
        // Still jumping: the margin of a place already left is not built.
        if (jumps != m_jumps) {
            queueMargin();
            return;
        }
        settle();
    });
}

void VelkaroRowPool::placeRows()
{
    const int gap = bottomGap();
    for (const Live &live : std::as_const(m_live)) {
        if (!live.widget)
            continue;
        const size_t i = size_t(live.index);
        const QRect place(contentsRect().left(), gap + m_offsets[i], m_width, m_heights[i] - m_spacing);
        if (live.widget->geometry() != place)
            live.widget->setGeometry(place);
    }
}

void VelkaroRowPool::settle()
{
    if (m_settling || !m_host)
        return;
    m_settling = true;
    QScrollBar *bar = m_host->verticalScrollBar();
    for (int pass = 0; pass < 4; ++pass) {
        // What is on screen stays where it is when heights above it become known: the first
        // row in view keeps its place, or the end stays in view when the list is at its end.
        const bool atEnd = m_anchor == Anchor::Bottom && m_atEnd;
        int anchorIndex = -1;
        int anchorScreenY = 0;
        // A reload that let the top row go holds its place until it is built again.
        bool held = false;
        if (m_isHostWidget && !atEnd && m_live.isEmpty() && m_held.index >= 0 && size_t(m_held.index) < m_heights.size()) {
            anchorIndex = m_held.index;
            anchorScreenY = m_held.screenY;
            held = true;
            bar->setValue(offsetOf(anchorIndex) - anchorScreenY);
        } else if (m_isHostWidget) {
            const int viewTop = bar->value();
            for (const Live &live : std::as_const(m_live)) {
                const int y = offsetOf(live.index);
                if (y + m_heights[size_t(live.index)] > viewTop && (anchorIndex < 0 || live.index < anchorIndex)) {
                    anchorIndex = live.index;
                    anchorScreenY = y - viewTop;
                }
            }
        }
        const bool changed = realizeWindow() || held;
        if (changed) {
            recomputeOffsets();
            if (m_isHostWidget) {
                if (atEnd) {
                    m_keepingEnd = true;
                    bar->setValue(bar->maximum());
                    m_keepingEnd = false;
                }
                else if (anchorIndex >= 0)
                    bar->setValue(offsetOf(anchorIndex) - anchorScreenY);
            }
        }
        placeRows();
        if (!changed)
            break;
    }
    // A spare still shown where the view now is would be drawn over the rows placed there.
    hideSpares(true);
    m_settling = false;
}

QList<QWidget *> VelkaroRowPool::liveRows() const
{
    QList<QWidget *> rows;
    for (int index : liveIndexes())
        rows.append(liveRow(index));
    return rows;
}

QList<int> VelkaroRowPool::liveIndexes() const
{
    QList<int> indexes;
    for (const Live &live : m_live) {
        if (live.widget)
            indexes.append(live.index);
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

QWidget *VelkaroRowPool::liveRow(int index) const
{
    if (index < 0 || index >= m_keys.size())
        return nullptr;
    const auto found = m_live.constFind(m_keys.at(index));
    return found == m_live.constEnd() ? nullptr : found->widget.data();
}

void VelkaroRowPool::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (contentsRect().width() != m_width) {
        m_width = contentsRect().width();
        if (m_measuredByWidth.size() > rowPoolWidthsKept)
            m_measuredByWidth.clear();
        m_measured = &m_measuredByWidth[m_width];
        // Rows built at another width are measured again here.
        for (auto it = m_live.cbegin(); it != m_live.cend(); ++it) {
            if (it->widget && !m_measured->contains(it.key()))
                m_measured->insert(it.key(), measure(it->widget));
        }
        for (size_t i = 0; i < m_heights.size(); ++i)
            m_heights[i] = heightAt(int(i), m_width);
        recomputeOffsets();
    }
    // As the host's widget the column is resized by this class alone, at once. Within a larger
    // column the layout may be running under a paint: rows are built once it has returned.
    if (m_isHostWidget)
        settle();
    else
        queueSettle();
}

void VelkaroRowPool::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // As part of a larger column the view's window into the rows moves with the column.
    if (!m_isHostWidget)
        queueSettle();
}

void VelkaroRowPool::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    queueSettle();
}

bool VelkaroRowPool::eventFilter(QObject *watched, QEvent *event)
{
    if (m_host && watched == m_host->viewport()) {
        if (event->type() == QEvent::Resize) {
            if (m_isHostWidget)
                resizeToHost();
            queueSettle();
        }
        return false;
    }
    // A row whose content changed its size is measured again.
    if (event->type() == QEvent::LayoutRequest) {
        for (auto it = m_live.cbegin(); it != m_live.cend(); ++it) {
            if (it->widget.data() == watched) {
                // The next settle moves the rows, keeping the one in view in its place.
                const int height = measure(it->widget);
                if (m_measured->value(it.key()) != height) {
                    m_measured->insert(it.key(), height);
                    queueSettle();
                }
                break;
            }
        }
    }
    return false;
}
