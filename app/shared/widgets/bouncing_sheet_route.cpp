#include "shared/widgets/bouncing_sheet_route.h"

#include "core/memory/huge_pages.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/desktop_sheet_content.h"
#include "shared/widgets/sheet_rules.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QtMath>

namespace {

const QColor barrierColour = QColor::fromRgba(0x61000000u);
const QColor panelShadowColour = QColor::fromRgba(0x1F000000u);
constexpr QPointF panelShadowOffset(-6, 0);
constexpr qreal panelShadowBlur = 24;
// Around the floating panel: 8 above and below, 12 to the window's right-hand edge.
constexpr int marginTop = 8, marginRight = 12, marginBottom = 8;

// The last backdrop's picture, kept for the next sheet: a window-sized picture in memory the
// process has not touched yet costs a page fault per 4 KiB on its first fill, tens of
// milliseconds inside one frame of the slide. A fresh one is mapped in huge pages for that
// reason (a handful of faults).
QImage &spareBackdrop()
{
    static QImage *spare = [] {
        static QImage picture;
        // Let go of it with the application, not after it.
        qAddPostRoutine([] { picture = QImage(); });
        return &picture;
    }();
    return *spare;
}

// Sheets open now: while one holds the backdrop's picture, no other is made ready beside it.
int openSheetPages = 0;

// Makes the spare picture ready for `host` ahead of the first sheet, on an idle turn after the
// window has painted: the picture of the host's size and pixel ratio, its pages written once,
// so that the first frame of the first slide draws into memory already faulted in (a fresh
// window-sized picture faults in that frame, tens of milliseconds). A resize lets go of a
// picture of the old size at once, and the next painted frame brings one of the new size.
// The window's update request is watched, not the host's paint: a host covered by an opaque
// page is not painted itself.
class BackdropReserve final : public QObject {
public:
    explicit BackdropReserve(QWidget *host) : QObject(host), m_host(host)
    {
        m_idle.setSingleShot(true);
        connect(&m_idle, &QTimer::timeout, this, [this] {
            if (wanted())
                prepare();
        });
        host->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_host && event->type() == QEvent::Resize && keeper() == this && !fits(spareBackdrop())) {
            spareBackdrop() = QImage();
            // Dragging the window's edge resizes it many times a second: the picture is made
            // once the size has stood a moment, not at every step.
            m_idle.start(resizeSettles);
        } else if (watched == m_host && event->type() == QEvent::Show) {
            watchWindow();
        } else if (watched == m_window && event->type() == QEvent::UpdateRequest && !m_idle.isActive() && wanted()) {
            m_idle.start(0);
        }
        return false;
    }

private:
    QSize pixels() const { return m_host->size() * m_host->devicePixelRatioF(); }
    bool fits(const QImage &picture) const
    {
        return picture.size() == pixels() && picture.devicePixelRatio() == m_host->devicePixelRatioF();
    }
    // The one picture is kept for one host: the outermost one shown last (an inner navigator's
    // sheets take it and give back one of their size, made again on the next idle turn).
    static QPointer<BackdropReserve> &keeper()
    {
        static QPointer<BackdropReserve> reserve;
        return reserve;
    }
    bool wanted() const
    {
        return openSheetPages == 0 && keeper() == this && m_host->isVisible() && !m_host->size().isEmpty()
               && !fits(spareBackdrop());
    }
    void watchWindow()
    {
        if (Navigator::of(m_host) == nullptr)
            keeper() = this;
        QWidget *window = m_host->window();
        if (window == m_window)
            return;
        if (m_window && m_window != m_host)
            m_window->removeEventFilter(this);
        m_window = window;
        if (window != m_host)
            window->installEventFilter(this);
    }
    void prepare()
    {
        spareBackdrop() = QImage();   // one picture at a time
        QImage picture = Memory::opaqueImageOnHugePages(pixels());
        if (picture.isNull())
            return;
        picture.setDevicePixelRatio(m_host->devicePixelRatioF());
        picture.fill(m_host->palette().color(QPalette::Window));
        spareBackdrop() = std::move(picture);
    }

    static constexpr std::chrono::milliseconds resizeSettles{250};

    QWidget *m_host;
    QPointer<QWidget> m_window;   // the host's window, whose update requests paint the host
    QTimer m_idle;
};

// The whole area of the navigator while a floating sheet is open.
class SheetRoutePage final : public QWidget {
public:
    SheetRoutePage(DesktopSheetContent *panel, std::optional<double> callerMaxHeight, std::optional<QColor> callerColour)
        : m_panel(panel), m_callerMaxHeight(callerMaxHeight), m_callerColour(callerColour),
          m_previousFocus(QApplication::focusWidget())
    {
        ++openSheetPages;
        setObjectName(QStringLiteral("sheetRoutePage"));
        panel->setParent(this);
        connect(panel, &DesktopSheetContent::panelSizeChanged, this, [this] { layoutPanel(); });
        connect(panel, &DesktopSheetContent::resizeAnimating, this, [this](bool running) {
            m_resizing = running;
            freezeBackdrop(running, m_transition >= 1.0);
        });
    }
    ~SheetRoutePage() override
    {
        --openSheetPages;
        if (!m_backdrop.isNull())
            spareBackdrop() = std::exchange(m_backdrop, QImage());
        // Back to where the keyboard was before the sheet opened.
        if (m_previousFocus && m_previousFocus->isVisible())
            m_previousFocus->setFocus(Qt::OtherFocusReason);
    }

    // The slide is about to run: its frames draw from pictures from now on. A sheet that has
    // not come in at all yet (its first frame: the panel beyond the window's edge, the barrier
    // clear) shows nothing but the window beneath, which then draws itself; its picture is
    // taken at the first frame that covers any of it. The panel's picture is painted as the
    // panel comes into view, each part in the frame that first shows it.
    void prepareTransition()
    {
        freezePanel(true);
        if (m_transition > 0)
            freezeBackdrop(true);
    }

    // 0 … 1, curved: how far the sheet has come in.
    void setTransition(double value)
    {
        if (value == m_transition)
            return;
        const double before = std::exchange(m_transition, value);
        if (value < 1.0) {
            prepareTransition();
            layoutPanel();
            // The barrier darkens with every frame; nothing to paint while none of it has shown.
            if (value > 0 || before > 0)
                update();
            return;
        }
        // Arrived: the live panel takes its picture's place over the still frozen backdrop,
        // then the backdrop goes live too, which shows the same pixels and so needs no paint.
        freezePanel(false);
        if (!m_backdrop.isNull())
            repaint();
        freezeBackdrop(m_resizing, true);
    }

protected:
    bool event(QEvent *event) override
    {
        // Shown, the page asks to be painted whole on a later turn, which paints the window
        // beneath it again; a sheet that has not come in at all covers nothing of it yet.
        if (event->type() == QEvent::UpdateLater && m_transition <= 0)
            return true;
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        if (!m_backdrop.isNull())
            VelkaroPaint::drawImage(painter, event->rect(), m_backdrop,
                                    QRectF(event->rect().topLeft() * m_backdrop.devicePixelRatio(),
                                           event->rect().size() * m_backdrop.devicePixelRatio()));
        if (m_transition <= 0)
            return;   // nothing of the sheet shows yet
        if (!m_barrierInBackdrop)
            VelkaroPaint::fillRect(painter, event->rect(),
                                   VelkaroTheme::withAlpha(barrierColour, barrierColour.alphaF() * m_transition));
        painter.setOpacity(m_transition);
        paintBoxShadow(painter, m_panelRect, m_panel->config().cornerRadius, panelShadowColour, panelShadowOffset,
                       panelShadowBlur);
        if (!m_panelPicture.isNull())
            painter.drawPixmap(m_panelRect.topLeft(), m_panelPicture);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_panel->setMaxHeight(sheetHeightLimit(m_callerMaxHeight, height()));
        if (!m_backdrop.isNull() && m_backdrop.deviceIndependentSize().toSize() != size()) {
            const bool withBarrier = m_barrierInBackdrop;
            freezeBackdrop(false);
            freezeBackdrop(true, withBarrier);
        }
        layoutPanel();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_outsidePress = event->button() == Qt::LeftButton;
        // The mouse's back button pops a dismissible sheet (the navigator does it) and nothing else.
        if (event->button() == Qt::BackButton && m_panel->config().isDismissible
            && VelkaroBottomSheet::mayDismiss(m_panel->child()))
            event->ignore();
        else
            event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QPoint at = event->position().toPoint();
        const bool click = std::exchange(m_outsidePress, false) && event->button() == Qt::LeftButton
                           && rect().contains(at) && !m_panelRect.contains(at);
        if (click && m_panel->config().isDismissible && VelkaroBottomSheet::mayDismiss(m_panel->child())) {
            if (Navigator *navigator = Navigator::of(this))
                navigator->pop();
        }
        event->accept();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Alt+Left would go back past a sheet that must not be dismissed.
        const bool back = event->key() == Qt::Key_Left && event->modifiers() == Qt::AltModifier;
        if (back && (!m_panel->config().isDismissible || !VelkaroBottomSheet::mayDismiss(m_panel->child())))
            event->accept();
        else
            event->ignore();
    }
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::PaletteChange) {
            const bool dark = !VelkaroTheme::isLight(this);
            m_panel->setDark(dark);
            m_panel->setBackgroundColor(m_callerColour.value_or(defaultSheetPanelColor(dark)));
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
        if (geometry == m_panelRect) {
            pictureShownPanel();
            return;
        }
        const int reach = qCeil(boxShadowExtent(panelShadowBlur, panelShadowOffset));
        // None yet (or forgotten to be set again): no corner of the window to paint for it.
        if (!m_panelRect.isNull())
            update(m_panelRect.adjusted(-reach, -reach, reach, reach));
        m_panelRect = geometry;
        update(geometry.adjusted(-reach, -reach, reach, reach));
        // While its picture slides, the panel itself waits out of sight (it keeps the keyboard).
        m_panel->setGeometry(m_panelFrozen ? geometry.translated(width() + reach, 0) : geometry);
        pictureShownPanel();
    }

    void freezePanel(bool frozen)
    {
        if (frozen == m_panelFrozen)
            return;
        m_panelFrozen = frozen;
        // A new picture is painted part by part as the panel shows (pictureShownPanel); the
        // old one is let go either way.
        m_panelPicture = QPixmap();
        m_panelPictured = QRegion();
        m_panelRect = QRect();
        layoutPanel();
    }

    // Paints into the panel's picture the part of the panel that shows now and is not in it
    // yet. A sheet's panel comes in from the window's edge: the frames before it shows cost
    // nothing of it, and each frame after paints only the strip that came into view, instead
    // of the whole panel (a list's every card in view) in one frame.
    void pictureShownPanel()
    {
        if (!m_panelFrozen || m_panelRect.isEmpty())
            return;
        const QRect shown = m_panelRect.intersected(rect()).translated(-m_panelRect.topLeft());
        if (shown.isEmpty())
            return;
        const qreal ratio = devicePixelRatioF();
        if (m_panelPicture.deviceIndependentSize().toSize() != m_panel->size() || m_panelPicture.devicePixelRatio() != ratio) {
            // A panel that changed its size shows its new size from here on: painted again.
            m_panelPicture = QPixmap(m_panel->size() * ratio);
            m_panelPicture.setDevicePixelRatio(ratio);
            m_panelPicture.fill(Qt::transparent);
            m_panelPictured = QRegion();
        }
        const QRegion missing = QRegion(shown) - m_panelPictured;
        if (missing.isEmpty())
            return;
        // What the panel's children ask of the layout is settled first, so that every part
        // shows the same layout. The panel paints its own rounded ground: without the window's
        // background beneath it, the corners stay clear as they are on the live panel.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        m_panel->render(&m_panelPicture, missing.boundingRect().topLeft(), missing,
                        QWidget::DrawChildren | QWidget::IgnoreMask);
        m_panelPictured += missing;
    }

    // `withBarrier`: the sheet stands (it is changing its size), so the barrier, which does not
    // change meanwhile, goes into the picture as well.
    void freezeBackdrop(bool frozen, bool withBarrier = false)
    {
        const bool barrierInPicture = frozen && withBarrier;
        if (frozen == !m_backdrop.isNull() && barrierInPicture == m_barrierInBackdrop)
            return;
        if (!m_backdrop.isNull())
            spareBackdrop() = std::exchange(m_backdrop, QImage());
        if (frozen)
            m_backdrop = backdropBeneath();
        m_barrierInBackdrop = barrierInPicture && !m_backdrop.isNull();
        if (m_barrierInBackdrop)
            QPainter(&m_backdrop).fillRect(QRect(QPoint(), size()), barrierColour);
        // Opaque while it paints the picture: the widgets beneath are not painted again. Going
        // live needs no repaint: the window shows the same pixels either way.
        setAttribute(Qt::WA_OpaquePaintEvent, !m_backdrop.isNull());
    }

    // The navigator's pages beneath this one, as they look now.
    QImage backdropBeneath() const
    {
        QWidget *parent = parentWidget();
        if (parent == nullptr || size().isEmpty())
            return {};
        const qreal ratio = devicePixelRatioF();
        QImage picture = std::exchange(spareBackdrop(), QImage());
        if (picture.size() != size() * ratio || !picture.isDetached())
            picture = Memory::opaqueImageOnHugePages(size() * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(parent->palette().color(QPalette::Window));
        QPainter painter(&picture);
        for (QObject *object : parent->children()) {
            if (object == this)
                break;   // children are in stacking order: the rest lie above
            auto *sibling = qobject_cast<QWidget *>(object);
            if (sibling != nullptr && !sibling->isWindow() && sibling->isVisible())
                sibling->render(&painter, sibling->pos() - pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
        return picture;
    }

    DesktopSheetContent *m_panel;
    std::optional<double> m_callerMaxHeight;
    std::optional<QColor> m_callerColour;
    QPointer<QWidget> m_previousFocus;
    double m_transition = -1;   // not laid out yet
    QRect m_panelRect;
    bool m_panelFrozen = false;   // the slide runs: its frames draw the panel's picture
    QPixmap m_panelPicture;
    QRegion m_panelPictured;   // the part of the panel its picture holds, in the panel's coordinates
    QImage m_backdrop;
    bool m_barrierInBackdrop = false;
    bool m_resizing = false;
    bool m_outsidePress = false;
};

// A modal route that leaves the window visible behind it.
class BouncingBottomSheetRoute final : public Route {
public:
    explicit BouncingBottomSheetRoute(SheetRoutePage *page) : Route(page, RouteSettings{}), m_page(page) {}

    bool opaque() const override { return false; }
    // The page stays put beneath the barrier; only the panel slides.
    bool movesRouteBelow() const override { return false; }
    std::chrono::milliseconds transitionDuration() const override
    {
        return Platform::clock().scaled(std::chrono::milliseconds(300));
    }
    std::chrono::milliseconds reverseTransitionDuration() const override
    {
        return Platform::clock().scaled(std::chrono::milliseconds(200));
    }
    void transitionStarting(bool) override { m_page->prepareTransition(); }
    void layoutPage(const QRect &area, double progress, double) override
    {
        if (!page())
            return;
        page()->setGeometry(area);
        // Forward or done: ease-out; on the way back: ease-in.
        const bool forward = progress >= m_lastProgress;
        m_lastProgress = progress;
        static const QEasingCurve in = VelkaroTheme::easeOutCubic();
        static const QEasingCurve out = VelkaroTheme::cubic(0.55, 0.055, 0.675, 0.19);   // ease-in-cubic
        const QEasingCurve &curve = forward ? in : out;
        // The ends exactly: a Bézier curve's value at 1 can fall a hair short of 1.
        m_page->setTransition(progress >= 1.0 ? 1.0 : progress <= 0.0 ? 0.0 : curve.valueForProgress(progress));
    }

private:
    SheetRoutePage *m_page;
    double m_lastProgress = 0;
};

} // namespace

QColor defaultSheetPanelColor(bool dark)
{
    return dark ? QColor(0xFF080808u) : QColor(Qt::white);
}

void keepSheetBackdropReady(QWidget *host)
{
    new BackdropReserve(host);
}

const QImage &preparedSheetBackdrop()
{
    return spareBackdrop();
}

std::unique_ptr<Route> makeBouncingBottomSheetRoute(DesktopSheetContent *panel, std::optional<double> callerMaxHeight,
                                                    std::optional<QColor> callerColour)
{
    return std::make_unique<BouncingBottomSheetRoute>(new SheetRoutePage(panel, callerMaxHeight, callerColour));
}
