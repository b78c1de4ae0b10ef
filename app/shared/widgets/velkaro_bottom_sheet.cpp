#include "shared/widgets/velkaro_bottom_sheet.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/desktop_sheet_content.h"
#include "shared/widgets/desktop_sheet_navigator.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/kit_palette.h"
#include "shared/widgets/penvira_desktop_layout.h"
#include "shared/widgets/sheet_rules.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

const QColor barrierColour = QColor::fromRgba(0x61000000u);
const QColor panelShadowColour = QColor::fromRgba(0x1F000000u);
constexpr QPointF panelShadowOffset(-6, 0);
constexpr qreal panelShadowBlur = 24;
// Around the floating panel: 8 above and below, 12 to the window's right-hand edge.
constexpr int marginTop = 8, marginRight = 12, marginBottom = 8;

QColor defaultPanelColour(bool dark)
{
    return dark ? QColor(0xFF080808u) : QColor(Qt::white);
}

Navigator *nearestNavigator(const QWidget *context)
{
    if (auto *navigator = qobject_cast<const Navigator *>(context))
        return const_cast<Navigator *>(navigator);
    return Navigator::of(context);
}

Navigator *outermostNavigator(const QWidget *context)
{
    Navigator *outermost = nearestNavigator(context);
    for (Navigator *n = outermost; n != nullptr; n = Navigator::of(n))
        outermost = n;
    return outermost;
}

// The whole area of the navigator while a floating sheet is open: the dimmed barrier, the
// outside-click handler and the panel, which slides in from the right and fades in.
class SheetRoutePage final : public QWidget {
public:
    SheetRoutePage(DesktopSheetContent *panel, std::optional<double> callerMaxHeight,
                   std::optional<QColor> callerColour)
        : m_panel(panel), m_callerMaxHeight(callerMaxHeight), m_callerColour(callerColour),
          m_previousFocus(QApplication::focusWidget())
    {
        setObjectName(QStringLiteral("sheetRoutePage"));
        panel->setParent(this);
        connect(panel, &DesktopSheetContent::panelSizeChanged, this, [this] { layoutPanel(); });
    }
    ~SheetRoutePage() override
    {
        // Back to where the keyboard was before the sheet opened.
        if (m_previousFocus && m_previousFocus->isVisible())
            m_previousFocus->setFocus(Qt::OtherFocusReason);
    }

    DesktopSheetContent *panel() const { return m_panel; }

    void setTransition(double value)
    {
        if (qFuzzyCompare(m_transition, value))
            return;
        m_transition = value;
        // Fading a whole panel costs an off-screen copy per frame: only while it moves.
        if (value < 1.0) {
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_panel->graphicsEffect());
            if (effect == nullptr) {
                effect = new QGraphicsOpacityEffect(m_panel);
                m_panel->setGraphicsEffect(effect);
            }
            effect->setOpacity(value);
        } else {
            m_panel->setGraphicsEffect(nullptr);
        }
        layoutPanel();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), kitPalette::withOpacity(barrierColour, barrierColour.alphaF() * m_transition));
        painter.setOpacity(m_transition);
        paintBoxShadow(painter, m_panel->geometry(), m_panel->config().cornerRadius, panelShadowColour,
                       panelShadowOffset, panelShadowBlur);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_panel->setMaxHeight(sheetHeightLimit(m_callerMaxHeight, height()));
        layoutPanel();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_outsidePress = event->button() == Qt::LeftButton;
        if (event->button() == Qt::BackButton && !m_panel->config().isDismissible)
            event->accept();   // the mouse's back button does not close it either
        else if (event->button() == Qt::BackButton)
            event->ignore();   // the navigator pops the sheet
        else
            event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const bool click = std::exchange(m_outsidePress, false) && event->button() == Qt::LeftButton
                           && rect().contains(event->position().toPoint())
                           && !m_panel->geometry().contains(event->position().toPoint());
        if (click && m_panel->config().isDismissible) {
            if (Navigator *navigator = Navigator::of(this))
                navigator->pop();
        }
        event->accept();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Alt+Left would go back past a sheet that must not be dismissed.
        if (!m_panel->config().isDismissible && event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier)
            event->accept();
        else
            event->ignore();
    }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange) {
            const bool dark = kitPalette::isDark(this);
            m_panel->setDark(dark);
            m_panel->setBackgroundColor(m_callerColour.value_or(defaultPanelColour(dark)));
        }
        QWidget::changeEvent(event);
    }

private:
    void layoutPanel()
    {
        const QSize size = m_panel->panelSize(this->size());
        const int availableHeight = height() - marginTop - marginBottom;
        const int y = marginTop + (availableHeight - size.height()) / 2;
        const int slide = qRound((1.0 - m_transition) * width());
        const QRect geometry(width() - marginRight - size.width() + slide, y, size.width(), size.height());
        if (geometry != m_panel->geometry()) {
            // The shadow moves with it.
            update(m_panel->geometry().adjusted(-40, -40, 40, 40));
            m_panel->setGeometry(geometry);
            update(geometry.adjusted(-40, -40, 40, 40));
        }
    }

    DesktopSheetContent *m_panel;
    std::optional<double> m_callerMaxHeight;
    std::optional<QColor> m_callerColour;
    QPointer<QWidget> m_previousFocus;
    double m_transition = 0;
    bool m_outsidePress = false;
};

// A modal route that leaves the window visible behind it: opens in 300 ms, decelerating, and
// closes in 200 ms.
class BouncingBottomSheetRoute final : public Route {
public:
    BouncingBottomSheetRoute(SheetRoutePage *page) : Route(page, RouteSettings{}), m_page(page) {}

    bool opaque() const override { return false; }
    std::chrono::milliseconds transitionDuration() const override
    {
        return Platform::clock().scaled(std::chrono::milliseconds(300));
    }
    std::chrono::milliseconds reverseTransitionDuration() const override
    {
        return Platform::clock().scaled(std::chrono::milliseconds(200));
    }
    void layoutPage(const QRect &area, double progress, double) override
    {
        if (!page())
            return;
        page()->setGeometry(area);
        // Forward or done: ease-out; on the way back: ease-in.
        const bool forward = progress >= m_lastProgress;
        m_lastProgress = progress;
        const QEasingCurve &curve = forward ? kitCurves::easeOutCubic() : kitCurves::easeInCubic();
        m_page->setTransition(curve.valueForProgress(progress));
    }

private:
    SheetRoutePage *m_page;
    double m_lastProgress = 0;
};

// The side panel's box: exactly its width, black or white behind the tabs.
class DesktopPanelBox final : public QWidget {
public:
    DesktopPanelBox(bool isDark, int width, QWidget *parent)
        : QWidget(parent), m_host(new PenviraDesktopSheetPanelHost(isDark, this))
    {
        setObjectName(QStringLiteral("desktopSheetPanel"));
        setFixedWidth(width);
        connect(m_host, &PenviraDesktopSheetPanelHost::darkChanged, this, [this] { update(); });
    }

    void setLook(bool isDark, int width)
    {
        setFixedWidth(width);
        m_host->setDark(isDark);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), m_host->isDark() ? Qt::black : Qt::white);
    }
    void resizeEvent(QResizeEvent *) override { m_host->setGeometry(rect()); }

private:
    PenviraDesktopSheetPanelHost *m_host;
};

} // namespace

// --- VelkaroBottomSheet -------------------------------------------------------------------

RouteFuture VelkaroBottomSheet::show(const QWidget *context, QWidget *child, const SheetOptions &options)
{
    if (child == nullptr)
        return RouteFuture::failed(QStringLiteral("No sheet content"));
    auto &stack = PenviraDesktopSheetStackController::instance();
    if (stack.panelAttached()) {
        return stack.pushSheet(context, child, sheetTabCaption(stack.count()), options.backgroundColor,
                               options.isDismissible, options.maxHeight);
    }
    Navigator *navigator = options.useRootNavigator ? outermostNavigator(context) : nearestNavigator(context);
    if (navigator == nullptr) {
        delete child;
        return RouteFuture::failed(QStringLiteral("No navigator to show the sheet on"));
    }
    const bool dark = kitPalette::isDark(navigator);
    DesktopSheetContent::Config config;
    config.embedded = false;
    config.maxHeight = sheetHeightLimit(options.maxHeight, navigator->height());
    config.isDismissible = options.isDismissible;
    config.backgroundColor = options.backgroundColor.value_or(defaultPanelColour(dark));
    config.cornerRadius = 20;
    config.contentPadding = QMargins(20, 6, 20, 20);
    config.viewportWidth = context->window()->width();
    auto *panel = new DesktopSheetContent(child, config, dark);
    auto *page = new SheetRoutePage(panel, options.maxHeight, options.backgroundColor);
    return navigator->push(std::make_unique<BouncingBottomSheetRoute>(page));
}

void VelkaroBottomSheet::updateDesktopPanelHost(QWidget *panel, bool isDark, int width)
{
    if (auto *box = dynamic_cast<DesktopPanelBox *>(panel))
        box->setLook(isDark, width);
}

bool VelkaroBottomSheet::close(const QWidget *content, const QVariant &result)
{
    Navigator *navigator = Navigator::of(content);
    return navigator != nullptr && navigator->pop(result);
}

QWidget *VelkaroBottomSheet::buildDesktopPanelHost(bool isDark, int width, QWidget *parent)
{
    return new DesktopPanelBox(isDark, width, parent);
}

// --- VelkaroBottomSheetScope --------------------------------------------------------------

VelkaroBottomSheetScope::VelkaroBottomSheetScope(bool isDark, QWidget *parent) : QWidget(parent), m_dark(isDark) {}

void VelkaroBottomSheetScope::setDark(bool dark)
{
    if (m_dark == dark)
        return;
    m_dark = dark;
    update();
    emit darkChanged(dark);
}

const VelkaroBottomSheetScope *VelkaroBottomSheetScope::of(const QWidget *context)
{
    for (const QWidget *w = context; w != nullptr; w = w->parentWidget()) {
        if (auto *scope = qobject_cast<const VelkaroBottomSheetScope *>(w))
            return scope;
    }
    return nullptr;
}
