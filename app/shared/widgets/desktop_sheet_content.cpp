#include "shared/widgets/desktop_sheet_content.h"

#include "platform/platform.h"
#include "platform/preference_store.h"
#include "shared/appearance/page_layout.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/sheet_rules.h"
#include "shared/widgets/sheet_window_buttons.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QtMath>

#include <functional>

namespace {

const QString maximizedKey = QStringLiteral("vk_sheet_maximized");

// The button row: floating panel 4 above and 8 below the circles; a tab 8 above, 4 below,
// 6 from the left.
constexpr int routeRowTop = 4, routeRowBottom = 8, buttonGap = 8;
constexpr int tabRowLeft = 6, tabRowTop = 8, tabRowBottom = 4;
constexpr int circle = SheetWindowButton::circleSize;

} // namespace

// Scrolls the content when it is taller than its room. The content is given its full preferred
// height rather than squeezed to the viewport.
class SheetScrollArea final : public QScrollArea {
public:
    SheetScrollArea(QWidget *content, std::function<void()> onContentResized, QWidget *parent)
        : QScrollArea(parent), m_onContentResized(std::move(onContentResized))
    {
        setObjectName(QStringLiteral("sheetScrollArea"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(false);
        setAutoFillBackground(false);
        viewport()->setAutoFillBackground(false);
        setWidget(content);
        content->setAutoFillBackground(false);   // setWidget turned it on: the sheet's colour shows
        content->installEventFilter(this);
        viewport()->installEventFilter(this);
    }

    int preferredContentHeight(int width) const
    {
        const QWidget *content = widget();
        if (content == nullptr)
            return 0;
        const int preferred = content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return std::max({preferred, content->minimumSizeHint().height(), content->minimumHeight()});
    }
    // Content whose vertical size policy expands (a list, a map) takes all the room it can get.
    bool contentExpands() const
    {
        return widget() != nullptr && (widget()->sizePolicy().verticalPolicy() & QSizePolicy::ExpandFlag);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) {
            fit();
            if (m_onContentResized)
                m_onContentResized();
        } else if (watched == viewport() && event->type() == QEvent::Resize) {
            fit();
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    void fit()
    {
        if (QWidget *content = widget()) {
            // Content that does not ask for more room keeps its own height at the top, as a
            // column of fields should; expanding content fills the room.
            const int width = viewport()->width();
            const int preferred = preferredContentHeight(width);
            content->resize(width, contentExpands() ? std::max(viewport()->height(), preferred) : preferred);
        }
    }

    std::function<void()> m_onContentResized;
};

bool DesktopSheetContent::_cachedMaximized = false;
bool DesktopSheetContent::_maximizedLoaded = false;

DesktopSheetContent::DesktopSheetContent(QWidget *child, Config config, bool isDark, QWidget *parent)
    : VelkaroBottomSheetScope(isDark, parent), m_config(std::move(config)), m_child(child),
      m_scroll(new SheetScrollArea(child, [this] { emit panelSizeChanged(); }, this)),
      m_close(new MacOSCloseButton(this))
{
    setObjectName(m_config.embedded ? QStringLiteral("embeddedSheet") : QStringLiteral("sheetPanel"));
    // The stock scroll bar is light whatever the sheet: the thin one takes the sheet's ink.
    PageLayout::applyScrollBarColours(m_scroll, !isDark);
    connect(this, &VelkaroBottomSheetScope::darkChanged, this,
            [this](bool dark) { PageLayout::applyScrollBarColours(m_scroll, !dark); });
    setFocusPolicy(Qt::ClickFocus);
    m_close->setOnPressed([this] {
        if (m_config.isDismissible)
            closeSheet();
    });
    if (!m_config.embedded) {
        m_maximize = new MacOSMaximizeButton(this);
        m_maximize->setOnPressed([this] { _toggleMaximize(); });
        m_sizeAnimation = new QVariantAnimation(this);
        m_sizeAnimation->setDuration(VelkaroTheme::animationMs(std::chrono::milliseconds(350)));
        m_sizeAnimation->setEasingCurve(VelkaroTheme::easeOutCubic());
        connect(m_sizeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_maximizeProgress = value.toDouble();
            emit panelSizeChanged();
        });
        connect(m_sizeAnimation, &QAbstractAnimation::stateChanged, this, [this](QAbstractAnimation::State state) {
            emit resizeAnimating(state == QAbstractAnimation::Running);
        });
        _maximized = _cachedMaximized;
        if (!_maximizedLoaded)
            _loadPref();
        m_maximizeProgress = _maximized ? 1.0 : 0.0;
        m_maximize->setMaximized(_maximized);
    }
    m_close->raise();
    if (m_maximize != nullptr)
        m_maximize->raise();
}

QScrollArea *DesktopSheetContent::scrollArea() const
{
    return m_scroll;
}

void DesktopSheetContent::forgetMaximizedPreference()
{
    _cachedMaximized = false;
    _maximizedLoaded = false;
}

void DesktopSheetContent::_loadPref()
{
    // The preference store answers at once, so the first sheet opens at the remembered width.
    const bool maximized = Platform::preferences().boolean(maximizedKey).value_or(false);
    _cachedMaximized = maximized;
    _maximizedLoaded = true;
    _maximized = maximized;
}

void DesktopSheetContent::_toggleMaximize()
{
    _maximized = !_maximized;
    _cachedMaximized = _maximized;
    m_maximize->setMaximized(_maximized);
    m_sizeAnimation->stop();
    m_sizeAnimation->setStartValue(m_maximizeProgress);
    m_sizeAnimation->setEndValue(_maximized ? 1.0 : 0.0);
    m_sizeAnimation->start();
    Platform::preferences().setBoolean(maximizedKey, _maximized);
}

void DesktopSheetContent::setMaxHeight(double maxHeight)
{
    if (m_config.maxHeight != maxHeight) {
        m_config.maxHeight = maxHeight;
        emit panelSizeChanged();
    }
}

void DesktopSheetContent::setBackgroundColor(const QColor &colour)
{
    if (m_config.backgroundColor != colour) {
        m_config.backgroundColor = colour;
        update();
    }
}

QSize DesktopSheetContent::panelSize(QSize window) const
{
    const QMargins &pad = m_config.contentPadding;
    const double p = m_maximizeProgress;
    const double width = normalSheetWidth(m_config.viewportWidth) * (1 - p) + maximizedSheetWidth(m_config.viewportWidth) * p;
    const int innerWidth = std::max(1, int(width) - pad.left() - pad.right());
    const int chrome = pad.top() + routeRowTop + circle + routeRowBottom + pad.bottom();
    const double needed = m_scroll->contentExpands() ? std::numeric_limits<double>::infinity()
                                                     : double(chrome + m_scroll->preferredContentHeight(innerWidth));
    const double normalHeight = std::min(needed, m_config.maxHeight);
    const double height = normalHeight * (1 - p) + maximizedSheetHeight(window.height()) * p;
    return QSize(qRound(width), std::max(chrome, qRound(height)));
}

QRect DesktopSheetContent::contentRect() const
{
    const QMargins &pad = m_config.contentPadding;
    const int top = m_config.embedded ? tabRowTop + circle + tabRowBottom + pad.top()
                                      : pad.top() + routeRowTop + circle + routeRowBottom;
    return QRect(pad.left(), top, width() - pad.left() - pad.right(), height() - top - pad.bottom());
}

void DesktopSheetContent::layoutChildren()
{
    m_scroll->setGeometry(contentRect());
    if (m_config.embedded) {
        m_close->placeCircleAt(QPoint(tabRowLeft, tabRowTop));
    } else {
        const QMargins &pad = m_config.contentPadding;
        m_close->placeCircleAt(QPoint(pad.left(), pad.top() + routeRowTop));
        m_maximize->placeCircleAt(QPoint(pad.left() + circle + buttonGap, pad.top() + routeRowTop));
    }
}

void DesktopSheetContent::resizeEvent(QResizeEvent *event)
{
    VelkaroBottomSheetScope::resizeEvent(event);
    layoutChildren();
}

void DesktopSheetContent::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    if (m_config.embedded) {
        VelkaroPaint::fillRect(painter, event->rect(), m_config.backgroundColor);
        return;
    }
    // Rounded on the left only: the panel stands against the window's right-hand side. Only
    // the two corners need the smoothed outline; the rest, the straight strip between them
    // included, is a plain fill (an antialiased path as tall as the panel costs a scroll frame
    // over a millisecond).
    const QRectF box = rect();
    const qreal r = std::min<qreal>(m_config.cornerRadius, std::min(box.width(), box.height()) / 2);
    painter.fillRect(QRectF(box.left() + r, box.top(), box.width() - r, box.height()).intersected(event->rect()),
                     m_config.backgroundColor);
    if (!event->rect().intersects(QRect(0, 0, qCeil(r) + 1, height())))
        return;
    // The corners reach from the edges to whole rows, so the strip between them meets them
    // without a seam.
    const qreal topEnd = box.top() + qCeil(r) + 1;
    const qreal bottomStart = std::max(topEnd, std::floor(box.bottom() + 1 - r) - 1);
    painter.fillRect(QRectF(box.left(), topEnd, r + 1, bottomStart - topEnd).intersected(event->rect()),
                     m_config.backgroundColor);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath top;
    top.moveTo(box.left() + r + 1, box.top());
    top.lineTo(box.left() + r, box.top());
    top.arcTo(QRectF(box.left(), box.top(), 2 * r, 2 * r), 90, 90);
    top.lineTo(box.left(), topEnd);
    top.lineTo(box.left() + r + 1, topEnd);
    top.closeSubpath();
    QPainterPath bottom;
    bottom.moveTo(box.left() + r + 1, bottomStart);
    bottom.lineTo(box.left(), bottomStart);
    bottom.lineTo(box.left(), box.bottom() + 1 - r);
    bottom.arcTo(QRectF(box.left(), box.bottom() + 1 - 2 * r, 2 * r, 2 * r), 180, 90);
    bottom.lineTo(box.left() + r + 1, box.bottom() + 1);
    bottom.closeSubpath();
    for (const QPainterPath *corner : {&top, &bottom}) {
        if (event->rect().intersects(corner->controlPointRect().toAlignedRect()))
            VelkaroPaint::fillPath(painter, *corner, m_config.backgroundColor);
    }
}

void DesktopSheetContent::keyPressEvent(QKeyEvent *event)
{
    if (sheetClosesOnKey(event->key(), event->isAutoRepeat(), m_config.isDismissible)) {
        closeSheet();
        event->accept();
        return;
    }
    event->ignore();
}

void DesktopSheetContent::mousePressEvent(QMouseEvent *event)
{
    // Clicks inside the panel never count as clicks outside it.
    setFocus(Qt::MouseFocusReason);
    event->accept();
}

void DesktopSheetContent::showEvent(QShowEvent *event)
{
    VelkaroBottomSheetScope::showEvent(event);
    // The sheet takes the keyboard when it opens, so Esc reaches it.
    if (QWidget *focus = window()->focusWidget(); focus == nullptr || !isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
}

bool DesktopSheetContent::focusNextPrevChild(bool next)
{
    if (m_config.embedded)
        return VelkaroBottomSheetScope::focusNextPrevChild(next);
    // Tab and Shift+Tab go round the floating sheet's own controls only: it is modal.
    QWidget *start = window()->focusWidget();
    if (start == nullptr || (start != this && !isAncestorOf(start)))
        start = this;
    for (QWidget *w = next ? start->nextInFocusChain() : start->previousInFocusChain(); w != start;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void DesktopSheetContent::closeSheet()
{
    if (!VelkaroBottomSheet::mayDismiss(m_child))
        return;
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}
