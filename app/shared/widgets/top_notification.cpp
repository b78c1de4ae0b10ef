#include "shared/widgets/top_notification.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/kit_glyphs.h"
#include "shared/widgets/kit_motion.h"
#include "shared/widgets/kit_palette.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <QTextLayout>
#include <QTimer>
#include <QVariantAnimation>

namespace {

// Box: padding left 16, right 14, top 25, bottom 14; a row of the icon badge (20 + 2 × 6),
// a gap of 10, the text column and the close glyph (22 + 2 × 4).
constexpr int padLeft = 16, padRight = 14, padTop = 25, padBottom = 14;
constexpr int badgeSize = 32, iconSize = 20, gapAfterBadge = 10;
constexpr int closeSize = 30, closeGlyph = 22;
constexpr int titleGap = 2, maxMessageLines = 3;
constexpr qreal textPixels = 15;
const QColor shadowColour = QColor::fromRgba(0x33000000u);
constexpr QPointF shadowOffset(0, 4);
constexpr qreal shadowBlur = 20;

QWidget *overlayFor(const QWidget *context)
{
    if (context == nullptr)
        return nullptr;
    if (auto *navigator = qobject_cast<const Navigator *>(context))
        return const_cast<Navigator *>(navigator);
    if (Navigator *navigator = Navigator::of(context))
        return navigator;
    return context->window();
}

// Wraps `text` into at most `maxLines` lines of `width`, the last one cut with "…" when text
// is left over. Line breaks in the text are kept.
QStringList wrappedLines(QString text, const QFont &font, int width, int maxLines)
{
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
        if (i == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.last() = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
        }
    }
    layout.endLayout();
    if (lines.isEmpty())
        lines << QString();
    return lines;
}

// Paints the banner's shadow below it; it lets every click through to what lies beneath.
class BannerShadow final : public QWidget {
public:
    explicit BannerShadow(QWidget *overlay) : QWidget(overlay)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setOpacity(qreal opacity)
    {
        if (!qFuzzyCompare(m_opacity, opacity)) {
            m_opacity = opacity;
            update();
        }
    }
    void setBoxHeight(int height) { m_boxHeight = height; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        paintBoxShadow(painter, QRectF(0, -m_boxHeight, width(), m_boxHeight), 0, shadowColour, shadowOffset, shadowBlur);
    }

private:
    qreal m_opacity = 0;
    int m_boxHeight = 0;
};

class OverlayBannerHost final : public TopNotificationState::Host {
public:
    bool insertEntry(TopNotificationState::EntryId entry, const TopNotificationState::Request &request) override;
    void removeEntry(TopNotificationState::EntryId entry) override
    {
        if (QPointer<TopNotificationWidget> banner = m_banners.take(entry)) {
            banner->hide();
            // A click on the banner may be what removes it: let that handler return first.
            banner->deleteLater();
        }
    }
    void startTimer(std::chrono::milliseconds period, std::function<void()> fire) override
    {
        QTimer::singleShot(Platform::clock().scaled(period), qApp, std::move(fire));
    }

    QHash<TopNotificationState::EntryId, QPointer<TopNotificationWidget>> m_banners;
};

OverlayBannerHost &bannerHost()
{
    static OverlayBannerHost host;
    return host;
}

TopNotificationState &bannerState()
{
    static TopNotificationState state(bannerHost());
    return state;
}

bool OverlayBannerHost::insertEntry(TopNotificationState::EntryId entry, const TopNotificationState::Request &request)
{
    QWidget *overlay = overlayFor(qobject_cast<QWidget *>(request.context.data()));
    if (overlay == nullptr)
        return false;
    auto *banner = new TopNotificationWidget(
        request.message, request.type, request.title,
        [entry](std::function<void()> dismiss) { bannerState().registerDismiss(entry, std::move(dismiss)); }, overlay);
    QObject::connect(banner, &TopNotificationWidget::dismissed, qApp, [entry] { bannerState().dismissCompleted(entry); });
    QObject::connect(banner, &QObject::destroyed, qApp, [this, entry] {
        m_banners.remove(entry);
        bannerState().entryDestroyed(entry);
    });
    m_banners.insert(entry, banner);
    banner->show();
    return true;
}

} // namespace

// --- TopNotification ----------------------------------------------------------------------

void TopNotification::show(const QWidget *context, const QString &message, NotificationType type,
                           std::chrono::milliseconds duration, std::optional<QString> title)
{
    TopNotificationState::Request request;
    request.context = const_cast<QWidget *>(context);
    request.message = message;
    request.type = type;
    request.duration = duration;
    request.title = std::move(title);
    bannerState().show(request);
}

void TopNotification::success(const QWidget *context, const QString &message, std::optional<QString> title)
{
    show(context, message, NotificationType::success, defaultDuration, std::move(title));
}

void TopNotification::error(const QWidget *context, const QString &message, std::optional<QString> title)
{
    show(context, message, NotificationType::error, defaultDuration, std::move(title));
}

void TopNotification::warning(const QWidget *context, const QString &message, std::optional<QString> title)
{
    show(context, message, NotificationType::warning, defaultDuration, std::move(title));
}

void TopNotification::info(const QWidget *context, const QString &message)
{
    show(context, message, NotificationType::info);
}

void TopNotification::hide()
{
    bannerState().hide();
}

const TopNotificationState &TopNotification::state()
{
    return bannerState();
}

QWidget *TopNotification::currentBanner()
{
    return bannerHost().m_banners.value(bannerState().currentEntry());
}

// --- TopNotificationWidget ----------------------------------------------------------------

struct TopNotificationWidget::Layout {
    int height = 0;
    QRect badge;
    QRect title;
    QRect message;
    QRect close;
    QFont titleFont;
    QFont messageFont;
};

QColor TopNotificationWidget::backgroundColorFor(NotificationType type)
{
    switch (type) {
    case NotificationType::success:
        return QColor(0xFF2E7D32u);
    case NotificationType::error:
        return QColor(0xFFC62828u);
    case NotificationType::warning:
        return QColor(0xFFEF6C00u);
    case NotificationType::info:
        break;
    }
    return QColor(0xFF1565C0u);
}

namespace {
KitGlyph glyphFor(NotificationType type)
{
    switch (type) {
    case NotificationType::success:
        return KitGlyph::checkCircle;
    case NotificationType::error:
        return KitGlyph::error;
    case NotificationType::warning:
        return KitGlyph::warning;
    case NotificationType::info:
        break;
    }
    return KitGlyph::info;
}
} // namespace

TopNotificationWidget::TopNotificationWidget(QString message, NotificationType type, std::optional<QString> title,
                                             std::function<void(std::function<void()>)> onRegisterDismiss,
                                             QWidget *overlay)
    : QWidget(overlay), m_message(std::move(message)), m_type(type), m_title(std::move(title)),
      m_shadow(new BannerShadow(overlay)), m_slideAnimation(new QVariantAnimation(this)),
      m_fadeAnimation(new QVariantAnimation(this)), m_pressAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("topNotification"));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAccessibleName(titleText());
    setAccessibleDescription(m_message);

    m_slideAnimation->setStartValue(0.0);
    m_slideAnimation->setEndValue(1.0);
    m_slideAnimation->setDuration(int(Platform::clock().scaled(std::chrono::milliseconds(600)).count()));
    m_slideAnimation->setEasingCurve(kitCurves::easeOutQuart());
    connect(m_slideAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_slide = value.toDouble();
        place();
    });
    connect(m_slideAnimation, &QVariantAnimation::finished, this, [this] {
        if (m_leaving)
            emit dismissed();
    });

    m_fadeAnimation->setStartValue(0.0);
    m_fadeAnimation->setEndValue(1.0);
    m_fadeAnimation->setDuration(int(Platform::clock().scaled(std::chrono::milliseconds(500)).count()));
    m_fadeAnimation->setEasingCurve(kitCurves::easeOutCubic());
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        if (auto *shadow = static_cast<BannerShadow *>(m_shadow.data()))
            shadow->setOpacity(m_opacity);
        update();
    });

    m_pressAnimation->setDuration(int(Platform::clock().scaled(std::chrono::milliseconds(100)).count()));
    connect(m_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_pressScale = value.toDouble();
        update();
    });

    overlay->installEventFilter(this);
    relayout();
    m_shadow->stackUnder(this);
    m_shadow->show();
    raise();

    // The banner hands its exit to the banner state; once the banner has gone, the state has
    // already been told (`entryDestroyed`), so a late call finds nothing to do.
    if (onRegisterDismiss) {
        onRegisterDismiss([self = QPointer<TopNotificationWidget>(this)] {
            if (self)
                self->dismiss();
        });
    }
    m_slideAnimation->start();
    m_fadeAnimation->start();
}

TopNotificationWidget::~TopNotificationWidget()
{
    delete m_shadow;
}

QString TopNotificationWidget::titleText() const
{
    return m_title ? *m_title : defaultNotificationTitle(m_type, AppLocalizations::of(this));
}

QStringList TopNotificationWidget::messageLines() const
{
    return m_lines;
}

TopNotificationWidget::Layout TopNotificationWidget::layoutFor(int width) const
{
    Layout layout;
    layout.titleFont = kitPalette::font(this, textPixels, 700);
    layout.messageFont = kitPalette::font(this, textPixels, 600);
    const int textLeft = padLeft + badgeSize + gapAfterBadge;
    const int textWidth = std::max(1, width - textLeft - closeSize - padRight);
    const QFontMetrics titleMetrics(layout.titleFont);
    const QFontMetrics messageMetrics(layout.messageFont);
    const int messageHeight = int(m_lines.size()) * messageMetrics.lineSpacing();
    const int textHeight = titleMetrics.height() + titleGap + messageHeight;
    const int rowHeight = std::max({badgeSize, textHeight, closeSize});
    const int rowTop = padTop;
    layout.height = padTop + rowHeight + padBottom;
    layout.badge = QRect(padLeft, rowTop + (rowHeight - badgeSize) / 2, badgeSize, badgeSize);
    const int textTop = rowTop + (rowHeight - textHeight) / 2;
    layout.title = QRect(textLeft, textTop, textWidth, titleMetrics.height());
    layout.message = QRect(textLeft, textTop + titleMetrics.height() + titleGap, textWidth, messageHeight);
    layout.close = QRect(width - padRight - closeSize, rowTop + (rowHeight - closeSize) / 2, closeSize, closeSize);
    return layout;
}

void TopNotificationWidget::relayout()
{
    QWidget *overlay = parentWidget();
    if (overlay == nullptr)
        return;
    const int width = overlay->width();
    const int textWidth = std::max(1, width - padLeft - badgeSize - gapAfterBadge - closeSize - padRight);
    m_lines = wrappedLines(m_message, kitPalette::font(this, textPixels, 600), textWidth, maxMessageLines);
    const Layout layout = layoutFor(width);
    resize(width, layout.height);
    if (auto *shadow = static_cast<BannerShadow *>(m_shadow.data()))
        shadow->setBoxHeight(layout.height);
    place();
    update();
}

void TopNotificationWidget::place()
{
    const int h = height();
    const int y = qRound(-h * (1.0 - m_slide));
    move(0, y);
    const int extent = qCeil(boxShadowExtent(shadowBlur, shadowOffset));
    if (m_shadow)
        m_shadow->setGeometry(0, y + h, width(), extent);
}

QRect TopNotificationWidget::closeButtonRect() const
{
    return layoutFor(width()).close;
}

void TopNotificationWidget::dismiss()
{
    // From where it stands now, whether it is still sliding in or already leaving.
    m_leaving = true;
    m_slideAnimation->stop();
    m_slideAnimation->setStartValue(m_slide);
    m_slideAnimation->setEndValue(0.0);
    m_slideAnimation->setDuration(int(Platform::clock().scaled(std::chrono::milliseconds(400)).count()));
    m_slideAnimation->setEasingCurve(kitCurves::easeInQuart());
    m_slideAnimation->start();
}

void TopNotificationWidget::setPressed(bool pressed)
{
    const qreal target = pressed ? 0.97 : 1.0;
    if (qFuzzyCompare(m_pressScale, target) && m_pressAnimation->state() != QAbstractAnimation::Running)
        return;
    m_pressAnimation->stop();
    m_pressAnimation->setStartValue(m_pressScale);
    m_pressAnimation->setEndValue(target);
    m_pressAnimation->start();
}

void TopNotificationWidget::paintEvent(QPaintEvent *)
{
    const Layout layout = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    const QPointF centre = QRectF(rect()).center();
    const bool scaleAll = m_pressScale < 1.0 && !m_pressOnClose;
    if (scaleAll) {
        painter.translate(centre);
        painter.scale(m_pressScale, m_pressScale);
        painter.translate(-centre);
    }
    painter.fillRect(rect(), backgroundColorFor(m_type));

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(0x33FFFFFFu));
    painter.drawEllipse(layout.badge);
    const QRect icon(layout.badge.center() - QPoint(iconSize / 2 - 1, iconSize / 2 - 1), QSize(iconSize, iconSize));
    paintKitGlyph(painter, glyphFor(m_type), icon, Qt::white);

    painter.setPen(Qt::white);
    painter.setFont(layout.titleFont);
    QString title = titleText();
    title.replace(QLatin1Char('\n'), QLatin1Char(' '));
    painter.drawText(layout.title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     QFontMetrics(layout.titleFont).elidedText(title, Qt::ElideRight, layout.title.width()));

    painter.setPen(QColor::fromRgba(0xF2FFFFFFu));
    painter.setFont(layout.messageFont);
    const int lineSpacing = QFontMetrics(layout.messageFont).lineSpacing();
    for (int i = 0; i < m_lines.size(); ++i) {
        const QRect line(layout.message.left(), layout.message.top() + i * lineSpacing, layout.message.width(), lineSpacing);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_lines[i]);
    }

    QRectF glyph = QRectF(layout.close).adjusted(4, 4, -4, -4);
    if (m_pressScale < 1.0 && m_pressOnClose) {
        const QPointF c = glyph.center();
        glyph = QRectF(c - QPointF(closeGlyph, closeGlyph) * m_pressScale / 2, QSizeF(closeGlyph, closeGlyph) * m_pressScale);
    }
    paintKitGlyph(painter, KitGlyph::close, glyph, Qt::white);
}

void TopNotificationWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    m_dragging = false;
    m_pressPos = event->position();
    m_pressOnClose = closeButtonRect().contains(event->position().toPoint());
    m_dragSamples = {{event->position().y(), qint64(event->timestamp())}};
    setPressed(true);
    event->accept();
}

void TopNotificationWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed)
        return;
    m_dragSamples.push_back({event->position().y(), qint64(event->timestamp())});
    if (!m_dragging && (event->position() - m_pressPos).manhattanLength() > QApplication::startDragDistance()) {
        m_dragging = true;   // a drag is no tap: the banner stops looking pressed
        setPressed(false);
    }
}

void TopNotificationWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    setPressed(false);
    if ((event->position() - m_pressPos).manhattanLength() > QApplication::startDragDistance())
        m_dragging = true;
    if (m_dragging) {
        m_dragSamples.push_back({event->position().y(), qint64(event->timestamp())});
        if (flingDismissesBanner(verticalDragVelocity(m_dragSamples)))
            dismiss();
    } else if (rect().contains(event->position().toPoint())) {
        dismiss();   // a click anywhere, the close glyph included
    }
    m_dragSamples.clear();
}

bool TopNotificationWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            relayout();
        } else if (event->type() == QEvent::ChildAdded) {
            // Whatever the overlay shows next (a page, a sheet) stays below the banner.
            QTimer::singleShot(0, this, [this] {
                if (m_shadow)
                    m_shadow->raise();
                raise();
            });
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TopNotificationWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        relayout();
    else if (event->type() == QEvent::LanguageChange)
    {
        setAccessibleName(titleText());
        update();
    }
    QWidget::changeEvent(event);
}
