/*
 * Shows a banner across the top of the caller's area and slides it out again. A call fills a
 * `Request` and passes it to the one process-wide `TopNotificationState`, which works through
 * `OverlayBannerHost` to create, time and remove banners by entry id. While it is constructed, the
 * widget registers its exit with the state; later its `dismissed` signal and its destruction
 * report back under the same id. Inside the widget two animations drive `m_slide` and `m_opacity`,
 * which `place` and the paint handlers read. Heights come from `m_lines`, so the message must be
 * wrapped before the banner is measured.
 */
#include "shared/widgets/top_notification.h"

#include "platform/clock.h"
#include "platform/platform.h"
#include "shared/navigation/navigator.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/box_shadow.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_theme.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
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
// `fromRgba` keeps the alpha byte, here 0x33 or 51 of 255, a fifth. `QColor(QRgb)` ignores alpha
// and would give opaque black.
const QColor shadowColour = QColor::fromRgba(0x33000000u);
constexpr QPointF shadowOffset(0, 4);
constexpr qreal shadowBlur = 20;

// Picks the widget that becomes the banner's parent: the context itself if it is a navigator, else
// what `Navigator::of` finds, else the window. Null comes back for a null context, and
// `insertEntry` turns that into a refusal.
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
    // `QTextLayout` breaks a line at a line separator, not at '\n'. One character replaces one
    // character, so line offsets still index into `text`.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    // A single word wider than the column, such as a long path, is broken inside the word instead
    // of running past the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // The separator that ended a line counts as part of it, so it is removed before the line
        // is painted on its own.
        lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator);
        // On the last allowed line, everything from that line's start is joined with spaces and
        // elided as one string. With three lines, "a\nb\nc\nd" gives "a", "b" and "c d": the
        // remainder fits the width, so no "…" appears.
        if (i == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.last() = QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
        }
    }
    layout.endLayout();
    // The list is never returned empty, so `rowHeight` counts at least one message line.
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
        // The slide and the fade tick separately; an unchanged opacity costs no repaint.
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
        // The box is placed above this widget's own top edge, from -height to 0, where the banner
        // stands. The widget therefore shows just the part of the shadow that falls below the
        // banner.
        paintBoxShadow(painter, QRectF(0, -m_boxHeight, width(), m_boxHeight), 0, shadowColour, shadowOffset, shadowBlur);
    }

private:
    qreal m_opacity = 0;
    int m_boxHeight = 0;
};

// Carries out what the banner state asks for with real widgets and timers. Banners are known to
// the state by entry id, never by pointer.
class OverlayBannerHost final : public TopNotificationState::Host {
public:
    bool insertEntry(TopNotificationState::EntryId entry, const TopNotificationState::Request &request) override;
    void removeEntry(TopNotificationState::EntryId entry) override
    {
        // `take` empties the slot before the widget dies, so the `destroyed` handler later finds
        // nothing to remove. An unknown id or a banner that has already gone gives null and is
        // skipped.
        if (QPointer<TopNotificationWidget> banner = m_banners.take(entry)) {
            banner->hide();
            // A click on the banner may be what removes it: let that handler return first.
            banner->deleteLater();
        }
    }
    void startTimer(std::chrono::milliseconds period, std::function<void()> fire) override
    {
        // The shot is bound to `qApp`, not to a banner, so it still fires after a banner has gone,
        // and this host offers no way to call it off.
        QTimer::singleShot(Platform::clock().scaled(period), qApp, std::move(fire));
    }

    // Guarded pointers, because the overlay owns the banners as children and can destroy them at
    // any moment. `currentBanner` reads this map directly.
    QHash<TopNotificationState::EntryId, QPointer<TopNotificationWidget>> m_banners;
};

OverlayBannerHost &bannerHost()
{
    static OverlayBannerHost host;
    return host;
}

// Building the state calls `bannerHost()` first, so the host is complete before the state refers
// to it and is destroyed after it.
TopNotificationState &bannerState()
{
    static TopNotificationState state(bannerHost());
    return state;
}

bool OverlayBannerHost::insertEntry(TopNotificationState::EntryId entry, const TopNotificationState::Request &request)
{
    // `qobject_cast` of null is null, so a context without a widget falls through to `return
    // false` and nothing is created.
    QWidget *overlay = overlayFor(qobject_cast<QWidget *>(request.context.data()));
    if (overlay == nullptr)
        return false;
    // The constructor runs the registration callback itself, so the state receives this entry's
    // dismiss function before the banner is in `m_banners`.
    auto *banner = new TopNotificationWidget(
        request.message, request.type, request.title,
        [entry](std::function<void()> dismiss) { bannerState().registerDismiss(entry, std::move(dismiss)); }, overlay);
    QObject::connect(banner, &TopNotificationWidget::dismissed, qApp, [entry] { bannerState().dismissCompleted(entry); });
    // Also covers a banner destroyed along with its overlay, with no exit animation. The handler
    // works from the id alone, since the widget is already being torn down when `destroyed` is
    // emitted.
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
    // The request holds a non-const widget because the overlay found from it becomes the parent of
    // new widgets.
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
    // An id with no banner yields a default, null pointer, which is the "nothing on screen"
    // answer.
    return bannerHost().m_banners.value(bannerState().currentEntry());
}

// --- TopNotificationWidget ----------------------------------------------------------------

QColor TopNotificationWidget::backgroundColorFor(NotificationType type)
{
    // `info` leaves the switch and takes the colour after it, so a value outside the enumerators
    // also gets a defined colour.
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

VelkaroIcon iconFor(NotificationType type)
{
    switch (type) {
    case NotificationType::success:
        return VelkaroIcons::checkCircle;
    case NotificationType::error:
        return VelkaroIcons::error;
    case NotificationType::warning:
        return VelkaroIcons::warning;
    case NotificationType::info:
        break;
    }
    return VelkaroIcons::info;
}

QFont titleFont()
{
    return VelkaroTheme::font(textPixels, 700);
}

QFont messageFont()
{
    return VelkaroTheme::font(textPixels, 600);
}

int textWidthFor(int bannerWidth)
{
    // The fixed parts add up to 16 + 32 + 10 + 30 + 14 = 102, so a 400 px banner leaves 298 px for
    // text. An overlay narrower than that still gives 1, never zero or a negative width. Wrapping
    // and painting both use this function; if they differed, lines would be cut or overrun.
    return std::max(1, bannerWidth - padLeft - badgeSize - gapAfterBadge - closeSize - padRight);
}

// The close glyph inside its own tap.
class CloseGlyph final : public QWidget {
public:
    explicit CloseGlyph(const TopNotificationWidget *banner) : m_banner(banner)
    {
        setFixedSize(closeSize, closeSize);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The glyph is a widget of its own and does not inherit the opacity the face paints with,
        // so it reads the banner's and fades along with it.
        painter.setOpacity(m_banner->opacity());
        paintIcon(painter, rect(), VelkaroIcons::close, closeGlyph, Qt::white);
    }

private:
    const TopNotificationWidget *m_banner;
};

} // namespace

// The box: the kind's colour, the icon badge, the title and message; the close tap on top.
class BannerFace final : public QWidget {
public:
    explicit BannerFace(TopNotificationWidget *banner) : m_banner(banner) {}

    // The tallest of badge, text block and close tap sets the row. With a title height and line
    // spacing of 18 each, three lines take 18 + 2 + 54 = 74, and the banner is 25 + 74 + 14 = 113
    // high. `m_lines` must be current when this is called.
    int rowHeight() const
    {
        const int textHeight = QFontMetrics(titleFont()).height() + titleGap
                               + int(m_banner->m_lines.size()) * QFontMetrics(messageFont()).lineSpacing();
        return std::max({badgeSize, textHeight, closeSize});
    }
    int bannerHeight() const { return padTop + rowHeight() + padBottom; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // In a 400 px banner the tap starts at 400 - 14 - 30 = 356, exactly where the text column
        // ends (58 + 298).
        m_banner->m_closeTap->setGeometry(width() - padRight - closeSize, padTop + (rowHeight() - closeSize) / 2,
                                          closeSize, closeSize);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(m_banner->m_opacity);
        painter.fillRect(rect(), TopNotificationWidget::backgroundColorFor(m_banner->m_type));

        const int row = rowHeight();
        const QRect badge(padLeft, padTop + (row - badgeSize) / 2, badgeSize, badgeSize);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(0x33FFFFFFu));
        painter.drawEllipse(badge);
        paintIcon(painter, badge, iconFor(m_banner->m_type), iconSize, Qt::white);

        const QFont title = titleFont();
        const QFont message = messageFont();
        const int titleHeight = QFontMetrics(title).height();
        const int lineSpacing = QFontMetrics(message).lineSpacing();
        const int textHeight = titleHeight + titleGap + int(m_banner->m_lines.size()) * lineSpacing;
        const int left = padLeft + badgeSize + gapAfterBadge;
        const int width = textWidthFor(this->width());
        // `rowHeight` is at least the text height, so this offset is never negative; a short text
        // is centred against the badge.
        int top = padTop + (row - textHeight) / 2;

        QString titleText = m_banner->titleText();
        // The title has a single line, so its line breaks become spaces before it is elided.
        titleText.replace(QLatin1Char('\n'), QLatin1Char(' '));
        painter.setPen(Qt::white);
        painter.setFont(title);
        painter.drawText(QRect(left, top, width, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         QFontMetrics(title).elidedText(titleText, Qt::ElideRight, width));
        top += titleHeight + titleGap;
        painter.setPen(QColor::fromRgba(0xF2FFFFFFu));
        painter.setFont(message);
        for (const QString &line : m_banner->m_lines) {
            painter.drawText(QRect(left, top, width, lineSpacing), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
            top += lineSpacing;
        }
    }

private:
    TopNotificationWidget *m_banner;
};

// The shadow is a child of the overlay, not of the banner, so the destructor has to delete it. The
// face is created without a parent and handed over by `setChild`, by which time `m_closeTap`, used
// in the face's resize handler, exists.
TopNotificationWidget::TopNotificationWidget(QString message, NotificationType type, std::optional<QString> title,
                                             std::function<void(std::function<void()>)> onRegisterDismiss,
                                             QWidget *overlay)
    : VelkaroTap(nullptr, overlay), m_message(std::move(message)), m_type(type), m_title(std::move(title)),
      m_shadow(new BannerShadow(overlay)), m_face(new BannerFace(this)), m_closeTap(new VelkaroTap(new CloseGlyph(this), m_face)),
      m_slideAnimation(new QVariantAnimation(this)), m_fadeAnimation(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("topNotification"));
    setChild(m_face);
    setAccessibleName(titleText());
    setAccessibleDescription(m_message);
    setOnTap([this] { dismiss(); });
    setOnVerticalDragEnd([this](const DragDetails &drag) {
        if (flingDismissesBanner(drag.velocity))
            dismiss();
    });
    m_closeTap->setObjectName(QStringLiteral("topNotificationClose"));
    m_closeTap->setAccessibleName(QStringLiteral("Close"));
    m_closeTap->setOnTap([this] { dismiss(); });
    // A banner never takes the keyboard from what the user is typing in.
    setFocusPolicy(Qt::NoFocus);
    m_closeTap->setFocusPolicy(Qt::NoFocus);

    m_slideAnimation->setStartValue(0.0);
    m_slideAnimation->setEndValue(1.0);
    m_slideAnimation->setDuration(VelkaroTheme::animationMs(std::chrono::milliseconds(600)));
    m_slideAnimation->setEasingCurve(VelkaroTheme::easeOutQuart());
    connect(m_slideAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_slide = value.toDouble();
        place();
    });
    // The same animation runs the entry and the exit, so `m_leaving` tells which has ended.
    // Stopping it midway does not emit `finished`.
    connect(m_slideAnimation, &QVariantAnimation::finished, this, [this] {
        if (m_leaving)
            emit dismissed();
    });

    m_fadeAnimation->setStartValue(0.0);
    m_fadeAnimation->setEndValue(1.0);
    m_fadeAnimation->setDuration(VelkaroTheme::animationMs(std::chrono::milliseconds(500)));
    m_fadeAnimation->setEasingCurve(VelkaroTheme::easeOutCubic());
    connect(m_fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_opacity = value.toDouble();
        // The header holds the shadow as a plain `QWidget`, since its class is local to this file;
        // the constructor creates nothing else there, which makes the cast valid. It is null once
        // the overlay has deleted the shadow.
        if (auto *shadow = static_cast<BannerShadow *>(m_shadow.data()))
            shadow->setOpacity(m_opacity);
        m_face->update();
        m_closeTap->update();
    });

    overlay->installEventFilter(this);
    // Wraps, sizes and places the banner before it can be seen; with `m_slide` still 0 it stands
    // just above the overlay's top edge.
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
    // Started last, because the value handlers touch the face, the close tap and the shadow.
    m_slideAnimation->start();
    m_fadeAnimation->start();
}

TopNotificationWidget::~TopNotificationWidget()
{
    // The overlay may have deleted the shadow already; the guarded pointer is then null and the
    // delete does nothing.
    delete m_shadow.data();
}

QString TopNotificationWidget::titleText() const
{
    // A title that was passed wins even when it is empty; the default is looked up anew on each
    // call, so it follows the current language.
    return m_title ? *m_title : defaultNotificationTitle(m_type, AppLocalizations::of(this));
}

// The order matters: the width gives the lines, the lines give the height, and the shadow and
// `place` need that height.
void TopNotificationWidget::relayout()
{
    QWidget *overlay = parentWidget();
    if (overlay == nullptr)
        return;
    const int width = overlay->width();
    m_lines = wrappedLines(m_message, messageFont(), textWidthFor(width), maxMessageLines);
    const int height = static_cast<BannerFace *>(m_face)->bannerHeight();
    resize(width, height);
    if (auto *shadow = static_cast<BannerShadow *>(m_shadow.data()))
        shadow->setBoxHeight(height);
    place();
    m_face->update();
}

void TopNotificationWidget::place()
{
    const int h = height();
    // With a height of 100 and a slide of 0.25, y is -75 and the lower 25 px show; the shadow then
    // starts at y + h = 25.
    const int y = qRound(-h * (1.0 - m_slide));
    move(0, y);
    // Rounded up so that a fractional extent does not cut off the shadow's last row.
    const int extent = qCeil(boxShadowExtent(shadowBlur, shadowOffset));
    if (m_shadow)
        m_shadow->setGeometry(0, y + h, width(), extent);
}

void TopNotificationWidget::dismiss()
{
    // From where it stands now, whether it is still sliding in or already leaving.
    m_leaving = true;
    m_slideAnimation->stop();
    // Starting from the current value avoids a jump: a banner dismissed at 0.4 runs from 0.4 to 0,
    // still over the full exit duration. The fade is left alone, so a banner dismissed early may
    // go on growing more opaque as it leaves.
    m_slideAnimation->setStartValue(m_slide);
    m_slideAnimation->setEndValue(0.0);
    m_slideAnimation->setDuration(VelkaroTheme::animationMs(std::chrono::milliseconds(400)));
    m_slideAnimation->setEasingCurve(VelkaroTheme::easeInQuart());
    m_slideAnimation->start();
}

void TopNotificationWidget::showStanding()
{
    m_slideAnimation->stop();
    m_fadeAnimation->stop();
    // Cancels an exit under way; the stopped animation will not emit `finished`, so `dismissed` is
    // not sent for it.
    m_leaving = false;
    // A stopped animation delivers no more values, so the end state is written by hand and applied
    // below.
    m_slide = 1;
    m_opacity = 1;
    if (auto *shadow = static_cast<BannerShadow *>(m_shadow.data()))
        shadow->setOpacity(1);
    place();
    m_face->update();
    m_closeTap->update();
}

bool TopNotificationWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) {
            // A new width can change the number of lines and so the height, which is why the whole
            // layout is redone.
            relayout();
        } else if (event->type() == QEvent::ChildAdded) {
            // Whatever the overlay shows next (a page, a sheet) stays below the banner.
            QTimer::singleShot(0, this, [this] {
                // Runs a turn later because `ChildAdded` can arrive while the new child is still
                // being constructed. The shadow is raised first so that the banner ends up above
                // it. Raising adds no child, so this does not set itself off again.
                if (m_shadow)
                    m_shadow->raise();
                raise();
            });
        }
    }
    return VelkaroTap::eventFilter(watched, event);
}

void TopNotificationWidget::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange) {
        // Other font metrics move the line breaks and the line height, so wrapping and sizing
        // start over.
        relayout();
    } else if (event->type() == QEvent::LanguageChange) {
        // Just the default title depends on the language, and it stays on one line, so a repaint
        // is enough without a new layout.
        setAccessibleName(titleText());
        m_face->update();
    }
    VelkaroTap::changeEvent(event);
}
