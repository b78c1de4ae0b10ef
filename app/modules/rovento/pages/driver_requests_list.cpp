/*
 * Shows the requests as a scrolling list of cards painted from cached pictures, and turns taps on
 * a card's buttons into signals. The delegate asks the view for heights and pictures, and both
 * come from a per-record look that is rebuilt on demand. A look is stale when its record's
 * revision or the view's generation has moved on. Looks and heights stay for the records in the
 * list, while laid-out text and pictures are dropped after a paint for cards out of view.
 */
#include "modules/rovento/pages/driver_requests_list.h"

#include "modules/rovento/orders/orders_page_state.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/velkaro_paint.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScroller>
#include <QStyledItemDelegate>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int requestsListTopSpace = 4;
constexpr int requestsListBottomSpace = 100;

// Holds no card data itself: sizes and pictures come from the view's caches. The view is also its
// parent, so the pointer stays valid for the delegate's life.
class DriverRequestCardDelegate final : public QStyledItemDelegate {
public:
    explicit DriverRequestCardDelegate(DriverRequestsListView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        return {m_view->cardWidth(), m_view->cardHeightAt(index.row()) + DriverRequestCard::spacingBelow};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // Takes off the spacing that sizeHint added: a 236 high card has a 252 high item, and its
        // picture covers the upper 236.
        const QSize size(option.rect.width(), option.rect.height() - DriverRequestCard::spacingBelow);
        painter->drawPixmap(option.rect.topLeft(), m_view->cardPictureAt(index.row(), size));
    }

private:
    DriverRequestsListView *m_view;
};

} // namespace

DriverRequestsListView::DriverRequestsListView(RoventoOrdersPageState *state, QWidget *parent)
    : QListView(parent), m_state(state), m_model(new DriverOrdersModel(this))
{
    setObjectName(u"requestsList"_s);
    setModel(m_model);
    setItemDelegate(new DriverRequestCardDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Cards are tall and differ in height, so scrolling by whole items would jump.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setViewportMargins(0, requestsListTopSpace, 0, requestsListBottomSpace);
    // Every card has its own height (address line, chips): laid out in batches, not all at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(40);
    setAttribute(Qt::WA_TranslucentBackground);
    VelkaroPaint::fillViewportWithPage(this);
    QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
}

// Both caches are keyed by record address, so entries for records not in the new list are removed
// here. One left behind could be taken for a different record that later gets the same address.
void DriverRequestsListView::setRequests(DriverOrderList requests)
{
    QHash<const DriverOrderRecord *, CachedRequestLook> kept;
    for (const DriverOrderRef &row : requests) {
        if (auto it = m_looks.constFind(row.get()); it != m_looks.constEnd())
            kept.insert(row.get(), it.value());
    }
    m_looks = std::move(kept);
    // The kept text of a row that stays is still right (it is laid out again where it changed);
    // the others' records go with the old list.
    std::unordered_map<const DriverOrderRecord *, KeptLines> keptLines;
    for (const DriverOrderRef &row : requests) {
        if (auto it = m_lines.find(row.get()); it != m_lines.end())
            keptLines.insert(std::move(*it));
    }
    m_lines = std::move(keptLines);
    m_model->setOrders(std::move(requests));
}

// Raising the generation makes the cached looks stale without touching them; cachedLookOf rebuilds
// each when it is next asked for. The layout is redone too, as an address or chip may have come or
// gone and changed a height.
void DriverRequestsListView::invalidateLooks()
{
    ++m_generation;
    scheduleDelayedItemsLayout();
    viewport()->update();
}

// The lower bound keeps the measuring sensible while the viewport is still tiny: 240 leaves 208
// inside the card's padding.
int DriverRequestsListView::cardWidth() const
{
    return std::max(240, viewport()->width());
}

// Separates changes that concern the whole list from those of single records. A new driver
// position or a change in the running actions invalidates every look; the first call does so too,
// having nothing to compare with.
void DriverRequestsListView::lookInputsMayHaveChanged()
{
    if (!m_state)
        return;
    LookInputs inputs = lookInputsOf();
    if (!m_lookInputs || *m_lookInputs != inputs) {
        m_lookInputs = std::move(inputs);
        invalidateLooks();
        return;
    }
    // A row whose record was written meanwhile gets its look anew; the others stand as painted.
    for (const DriverOrderRef &request : m_model->orders()) {
        const auto it = m_looks.constFind(request.get());
        // A record without a cached look needs nothing, as it will be built from current data. One
        // changed record is enough to stop: the repaint checks each requested row's revision
        // anyway.
        if (it != m_looks.constEnd() && it->revision != request->revision()) {
            scheduleDelayedItemsLayout();
            viewport()->update();
            return;
        }
    }
}

// Needs a page state; the caller checks for it.
DriverRequestsListView::LookInputs DriverRequestsListView::lookInputsOf() const
{
    LookInputs inputs;
    inputs.position = m_state->_driverPosition;
    for (const DriverOrderRef &request : m_model->orders()) {
        if (m_state->isRequestActionRunning(*request))
            inputs.busyIds.insert(request->idText());
    }
    return inputs;
}

// The returned reference is for immediate use: looking up a record not yet cached inserts into the
// QHash, which may move its entries.
DriverRequestsListView::CachedRequestLook &DriverRequestsListView::cachedLookOf(const DriverOrderRef &request)
{
    CachedRequestLook &cached = m_looks[request.get()];
    if (cached.revision != request->revision() || cached.generation != m_generation) {
        cached.look = DriverRequestCard::lookOf(*m_state, *request);
        cached.revision = request->revision();
        cached.generation = m_generation;
        // No card width is negative, so -1 forces the height to be measured again for the new
        // look.
        cached.heightWidth = -1;
        cached.picture.drop();
    }
    return cached;
}

const DriverRequestCard::Look &DriverRequestsListView::lookAt(int row)
{
    static const DriverRequestCard::Look none;
    const DriverOrderRef request = m_model->orderAt(row);
    if (!request || !m_state)
        return none;
    return cachedLookOf(request).look;
}

// The height is remembered together with the width it was measured for, so repeated layout passes
// at one width measure a card once. A missing row gets the height of an empty look.
int DriverRequestsListView::cardHeightAt(int row)
{
    const DriverOrderRef request = m_model->orderAt(row);
    const int width = cardWidth();
    if (!request || !m_state)
        return DriverRequestCard::geometryOf(DriverRequestCard::Look(), width).height;
    CachedRequestLook &cached = cachedLookOf(request);
    if (cached.heightWidth != width) {
        cached.height = DriverRequestCard::geometryOf(cached.look, width).height;
        cached.heightWidth = width;
    }
    return cached.height;
}

// Records the row along with the text, which lets paintEvent find the card's place again when it
// decides what to keep.
DriverRequestCard::Lines &DriverRequestsListView::linesAt(int row)
{
    KeptLines &kept = m_lines[m_model->orderAt(row).get()];
    kept.row = row;
    return kept.lines;
}

const QPixmap &DriverRequestsListView::cardPictureAt(int row, QSize size)
{
    static const QPixmap none;
    const DriverOrderRef request = m_model->orderAt(row);
    if (!request || !m_state || size.isEmpty())
        return none;
    CachedRequestLook &cached = cachedLookOf(request);
    DriverRequestCard::Lines &lines = linesAt(row);
    const bool light = AppSettings::instance().isLightMode(this);
    return cached.picture.at(size, devicePixelRatioF(), light, [&](QPainter &painter, QRect rect) {
        DriverRequestCard::paint(painter, rect, cached.look, light, lines);
    });
}

// The base class paints first, and that fills the text cache through the delegate; the clean-up
// after it then sees which cards were drawn.
void DriverRequestsListView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    // Text and pictures are kept for the cards in view only.
    const QRect inView = viewport()->rect();
    for (auto it = m_lines.begin(); it != m_lines.end();) {
        // The row bound comes first, as the list may have shrunk since the text was kept. Then the
        // same record must still be at that row: if another now stands there, the entry goes even
        // though the row is in view.
        const bool shown = it->second.row < m_model->rowCount() && m_model->orderAt(it->second.row).get() == it->first
            && visualRect(m_model->index(it->second.row)).intersects(inView);
        if (shown) {
            ++it;
            continue;
        }
        // Only the picture is dropped; the look and height stay, so layout need not measure the
        // card again.
        if (auto cached = m_looks.find(it->first); cached != m_looks.end())
            cached->picture.drop();
        it = m_lines.erase(it);
    }
}

// Gives viewport coordinates. The item's rectangle includes the spacing below the card, which does
// no harm because the button is placed from the top. The cast is needed because lookAt may fill
// the cache.
QRect DriverRequestsListView::acceptButtonRect(int row) const
{
    const QRect item = visualRect(m_model->index(row));
    return DriverRequestCard::geometryOf(const_cast<DriverRequestsListView *>(this)->lookAt(row), item.width())
        .accept.translated(item.topLeft());
}

QRect DriverRequestsListView::rejectButtonRect(int row) const
{
    const QRect item = visualRect(m_model->index(row));
    return DriverRequestCard::geometryOf(const_cast<DriverRequestsListView *>(this)->lookAt(row), item.width())
        .reject.translated(item.topLeft());
}

void DriverRequestsListView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    const QModelIndex index = indexAt(at);
    if (!index.isValid())
        return;
    const DriverOrderRef request = m_model->orderAt(index.row());
    // While its accept or reject runs the card's buttons take no taps.
    if (!request || lookAt(index.row()).busy)
        return;
    // A tap in the gap between the buttons, or elsewhere on the card, emits nothing.
    if (acceptButtonRect(index.row()).contains(at))
        emit acceptPressed(request);
    else if (rejectButtonRect(index.row()).contains(at))
        emit rejectPressed(request);
}

void DriverRequestsListView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // A new width can wrap the chips differently and so change card heights; cached heights for
    // the old width are then measured again.
    scheduleDelayedItemsLayout();
}
