/*
 * Shows the current page as a long dot in a row and turns taps, flings, long-press slides and
 * arrow keys into page requests. The requests go through navigateTo() to the owner's callback and
 * leave m_current alone; the owner answers with setCurrentPage(), which starts the move of the
 * dots. During a long press m_preview holds the page under the slide. retarget() gives each dot
 * its new goal from these two values, the child widget paints the values reached so far, and hit
 * testing uses the final positions.
 */
#include "shared/widgets/page_indicator.h"

#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_focus.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_theme.h"

#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr qreal padX = 18;
constexpr qreal padY = 11;
constexpr qreal dotHeight = 7;
constexpr qreal dotMargin = 4;
constexpr qreal currentWidth = 22;
constexpr qreal otherWidth = 7;

} // namespace

// What is animated for one dot. Width and colour take 280 ms to follow a page change, while the
// scale takes 180 ms, so the preview answers the finger faster.
struct PageIndicator::Dot {
    Dot(QWidget *owner, qreal width, QColor colour)
        : width(owner, std::chrono::milliseconds(280), VelkaroTheme::easeInOut(), width),
          colour(owner, std::chrono::milliseconds(280), VelkaroTheme::easeInOut(), colour),
          scale(owner, std::chrono::milliseconds(180), VelkaroTheme::easeInOut(), 1.0)
    {
    }
    Implicit<qreal> width;
    Implicit<QColor> colour;
    Implicit<qreal> scale;
};

// Paints the dots where they stand now; every pointer event goes to the pill around it.
class PageIndicator::Dots final : public QWidget {
public:
    explicit Dots(PageIndicator *indicator) : QWidget(indicator), m_indicator(indicator)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        qreal x = padX;
        const qreal y = padY;
        // x advances by the animated widths, so while one dot shrinks and another grows, those
        // between them slide along.
        for (const auto &dot : m_indicator->m_dots) {
            x += dotMargin;
            const QRectF box(x, y, dot->width.value(), dotHeight);
            const qreal s = dot->scale.value();
            painter.save();
            // Scaling about the dot's own centre lets a previewed dot grow in place, without
            // pushing its neighbours aside.
            painter.translate(box.center());
            painter.scale(s, s);
            painter.translate(-box.center());
            painter.setBrush(dot->colour.value());
            VelkaroPaint::drawRoundedRect(painter, box, 4, 4);
            painter.restore();
            x += dot->width.value() + dotMargin;
        }
    }

private:
    PageIndicator *m_indicator;
};

PageIndicator::PageIndicator(int currentPage, int pageCount, std::function<void(int)> onNavigate, QWidget *parent)
    : VelkaroControl(parent), m_current(currentPage), m_count(qMax(0, pageCount)), m_onNavigate(std::move(onNavigate))
{
    setObjectName(QStringLiteral("pageIndicator"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_tap = new VelkaroTap(new Dots(this), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tap);
    for (int i = 0; i < m_count; ++i)
        m_dots.push_back(std::make_unique<Dot>(this, i == m_current ? currentWidth : otherWidth, QColor()));
    // The dots start with an invalid colour; jumping to the real one gives the pager its final
    // look at once instead of fading it in.
    for (int i = 0; i < m_count; ++i)
        m_dots[size_t(i)]->colour.jumpTo(dotColor(i));

    m_tap->setOnTapUp([this](const VelkaroTap::PointerDetails &details) { tapAt(details.position); });
    m_tap->setOnHorizontalDragEnd([this](const VelkaroTap::DragDetails &details) {
        if (const std::optional<int> target = flingTarget(m_current, m_count, details.velocity)) {
            Platform::haptics().selectionClick();
            navigateTo(*target);
        }
    });
    m_tap->setOnLongPressStart([this](const VelkaroTap::LongPressDetails &) {
        Platform::haptics().mediumImpact();
        // The preview starts on the current page, so releasing without a slide navigates nowhere.
        m_preview = m_current;
        m_scrub = 0;
        retarget();
    });
    m_tap->setOnLongPressMoveUpdate([this](const VelkaroTap::LongPressDetails &details) {
        // The offset counts from where the press began, not from the last event, so sliding back
        // returns to the earlier preview.
        m_scrub = details.offsetFromOrigin.x();
        const int target = scrubTarget(m_current, m_count, m_scrub);
        // The haptic click comes once per page crossed, not with each movement.
        if (target != m_preview) {
            Platform::haptics().selectionClick();
            m_preview = target;
        }
        retarget();
    });
    m_tap->setOnLongPressEnd([this](const VelkaroTap::LongPressDetails &) {
        // Navigation comes before the preview is cleared, because the target is read from it.
        if (m_preview && *m_preview != m_current)
            navigateTo(*m_preview);
        m_preview.reset();
        m_scrub = 0;
        retarget();
    });
}

PageIndicator::~PageIndicator() = default;

std::optional<int> PageIndicator::flingTarget(int current, int count, qreal velocity)
{
    // Exactly 150 is not yet a fling, and at the first or last page a fling outwards gives no
    // target instead of wrapping round.
    if (velocity > flingSpeed && current > 0)
        return current - 1;
    if (velocity < -flingSpeed && current < count - 1)
        return current + 1;
    return std::nullopt;
}

int PageIndicator::scrubTarget(int current, int count, qreal dx)
{
    // A slide of 24 is 1.5 steps and rounds to 2, so page 1 of 4 previews page 3; -24 gives -2
    // steps and is held at page 0. With no pages the upper bound becomes 0, which keeps the range
    // valid.
    const int steps = int(std::round(dx / stepWidth));   // std::round: halves away from zero
    return qBound(0, current + steps, qMax(0, count - 1));
}

void PageIndicator::setCurrentPage(int page)
{
    if (page == m_current)
        return;
    m_current = page;
    retarget();
}

QColor PageIndicator::dotColor(int index) const
{
    // The current page is tested first, so it keeps 0.9 even while it is the previewed one. An
    // empty m_preview equals no index.
    const qreal opacity = index == m_current ? 0.9 : (m_preview == index ? 0.55 : 0.25);
    return VelkaroTheme::inkAt(this, opacity);
}

qreal PageIndicator::dotScale(int index) const
{
    return m_preview == index ? 1.35 : 1.0;
}

void PageIndicator::retarget()
{
    for (int i = 0; i < m_count; ++i) {
        Dot &dot = *m_dots[size_t(i)];
        dot.width.animateTo(i == m_current ? currentWidth : otherWidth);
        dot.colour.animateTo(dotColor(i));
        dot.scale.animateTo(dotScale(i));
    }
    update();
}

QRectF PageIndicator::dotRect(int index) const
{
    // Adds up the final widths, not the animated ones. With page 0 of 3 current, dot 1 starts at
    // 18 + 22 + 8 + 4 = 52. An index outside the row gives an empty rectangle.
    qreal x = padX;
    for (int i = 0; i < m_count; ++i) {
        const qreal w = i == m_current ? currentWidth : otherWidth;
        if (i == index)
            return QRectF(x + dotMargin, padY, w, dotHeight);
        x += w + 2 * dotMargin;
    }
    return QRectF();
}

QSize PageIndicator::sizeHint() const
{
    // One dot is long and the others short, so the width does not change with the page: three
    // pages need 22 + 14 + 24 = 60 plus 36 of padding, 96 by 29 in all.
    const qreal dots = m_count > 0 ? currentWidth + (m_count - 1) * otherWidth + m_count * 2 * dotMargin : 0;
    return QSize(qCeil(2 * padX + dots), qCeil(2 * padY + dotHeight));
}

void PageIndicator::navigateTo(int page)
{
    if (m_onNavigate)
        m_onNavigate(page);
}

void PageIndicator::tapAt(QPointF position)
{
    for (int i = 0; i < m_count; ++i) {
        // The dot's box with its margins, over the pill's full height.
        const QRectF dot = dotRect(i);
        // The right edge is excluded, so a click between two dots belongs to just one of them.
        // Clicks in the padding at either end hit none.
        if (position.x() >= dot.left() - dotMargin && position.x() < dot.right() + dotMargin) {
            if (i != m_current) {
                Platform::haptics().selectionClick();
                navigateTo(i);
            }
            return;
        }
    }
}

void PageIndicator::paintEvent(QPaintEvent *)
{
    // The pill (the design blurs what lies behind it; Qt widgets cannot see behind themselves,
    // so it keeps the tint alone).
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelkaroTheme::inkAt(this, 0.07));
    // Half the height makes the ends fully round, up to a radius of 32.
    const qreal radius = qMin(32.0, height() / 2.0);
    VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), radius, radius);
    if (showsFocusRing())
        paintFocusRing(painter, QRectF(rect()), radius, this);
}

void PageIndicator::keyPressEvent(QKeyEvent *event)
{
    // At the first or last page the arrow key falls through to the base class, as other keys do.
    if (event->key() == Qt::Key_Left && m_current > 0) {
        Platform::haptics().selectionClick();
        navigateTo(m_current - 1);
    } else if (event->key() == Qt::Key_Right && m_current < m_count - 1) {
        Platform::haptics().selectionClick();
        navigateTo(m_current + 1);
    } else {
        VelkaroControl::keyPressEvent(event);
    }
}
