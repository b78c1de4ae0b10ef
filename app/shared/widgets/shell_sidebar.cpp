#include "shared/widgets/shell_sidebar.h"

#include "shared/widgets/penvira_desktop_layout.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEasingCurve>
#include <QEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPixmapCache>
#include <QSignalBlocker>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

namespace {

constexpr int sidebarPadding = 12;
constexpr int logoHeightExpanded = 110;
constexpr int logoHeightCompact = 48;
constexpr int itemHeight = 44;
constexpr int itemGap = 4;
constexpr int itemRadius = 10;
constexpr int sidebarIconSize = 22;
constexpr int cardHeight = 58;

QPixmap cachedPixmap(const QString &path)
{
    QPixmap pixmap;
    if (!QPixmapCache::find(path, &pixmap) && pixmap.load(path))
        QPixmapCache::insert(path, pixmap);
    return pixmap;
}

// The picture at `path` drawn in one colour, kept like the picture itself: tinted anew on
// every paint it cost a fresh picture and a fill of it each time the sidebar was drawn.
QPixmap tintedPixmap(const QString &path, const QColor &colour)
{
    const QString key = path + u'#' + colour.name(QColor::HexArgb);
    QPixmap out;
    if (QPixmapCache::find(key, &out))
        return out;
    const QPixmap source = cachedPixmap(path);
    if (source.isNull())
        return source;
    out = QPixmap(source.size());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.drawPixmap(0, 0, source);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(out.rect(), colour);
    painter.end();
    QPixmapCache::insert(key, out);
    return out;
}

// The logo `pixmap` scaled smoothly into `target` (its offset within a whole pixel) on a clear
// layer, kept in the pixmap cache: drawn over the sidebar at a whole pixel it gives the pixels
// the scaled logo drawn there directly gives, without scaling it again at every paint.
QPixmap logoLayer(const QPixmap &pixmap, const QRectF &target, qreal dpr, bool expanded, bool light)
{
    const QString key = QStringLiteral("sidebar-logo:%1:%2:%3:%4:%5:%6:%7")
                            .arg(expanded)
                            .arg(light)
                            .arg(target.x())
                            .arg(target.y())
                            .arg(target.width())
                            .arg(target.height())
                            .arg(dpr);
    QPixmap layer;
    if (QPixmapCache::find(key, &layer))
        return layer;
    const QSizeF logical(std::ceil(target.right()), std::ceil(target.bottom()));
    layer = QPixmap((logical * dpr).toSize());
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
    painter.end();
    QPixmapCache::insert(key, layer);
    return layer;
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// Whether the sidebar's own paint (its background, logo and user card, behind the entries) is
// the same for both looks: a new selection alone repaints only the entries.
bool samePaintBehindItems(const SidebarLook &a, const SidebarLook &b)
{
    return a.isLight == b.isLight && a.expanded == b.expanded && a.handle == b.handle
           && a.businessName == b.businessName && a.initial == b.initial && a.avatarSize == b.avatarSize
           && a.avatar.cacheKey() == b.avatar.cacheKey();
}

// Whether every entry draws the same in both looks but for which one is selected: a new
// selection then repaints only the entries it moves between.
bool sameEntries(const SidebarLook &a, const SidebarLook &b)
{
    return a.isLight == b.isLight && a.expanded == b.expanded && a.selectedLabelWeight == b.selectedLabelWeight
           && a.items == b.items;
}

} // namespace

// One item as drawn; the tap around it takes the presses.
class ShellSidebar::ItemFace final : public QWidget {
public:
    ItemFace(ShellSidebar *sidebar, int index) : QWidget(sidebar), m_sidebar(sidebar), m_index(index) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        m_sidebar->paintItem(painter, m_index, QRectF(rect()));
    }
    void enterEvent(QEnterEvent *) override { m_sidebar->setHovered(m_index); }
    void leaveEvent(QEvent *) override
    {
        if (m_sidebar->m_hovered == m_index)
            m_sidebar->setHovered(-1);
    }

private:
    ShellSidebar *m_sidebar;
    int m_index;
};

ShellSidebar::ShellSidebar(QWidget *parent)
    : QWidget(parent), m_width(new QVariantAnimation(this)), m_logoEntry(new QVariantAnimation(this)),
      m_itemsEntry(new QVariantAnimation(this)), m_logoSwap(new QVariantAnimation(this)),
      m_selection(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("sidebar"));
    for (auto [animation, ms] : {std::pair{m_logoEntry, 800}, {m_itemsEntry, 600}, {m_logoSwap, 250}, {m_selection, 200}}) {
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(ms);
        // The selection moves between the entries only: they repaint, the rest stays.
        if (animation != m_selection)
            connect(animation, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    m_width->setEasingCurve(VelkaroTheme::easeOutCubic());
    connect(m_width, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { setFixedWidth(qRound(value.toDouble())); });
    connect(m_itemsEntry, &QVariantAnimation::valueChanged, this, &ShellSidebar::placeItems);
    connect(m_logoSwap, &QVariantAnimation::valueChanged, this, &ShellSidebar::updateItems);
    // Only the entry it leaves and the one it comes to change as the selection moves.
    connect(m_selection, &QVariantAnimation::valueChanged, this, [this] {
        updateItem(m_previousSelection);
        updateItem(m_look.selectedIndex);
    });
    // Drawn plainly until the entry starts.
    m_logoEntry->setCurrentTime(800);
    m_itemsEntry->setCurrentTime(600);
    m_logoSwap->setCurrentTime(250);
    m_selection->setCurrentTime(200);
}

void ShellSidebar::setLook(const SidebarLook &look)
{
    // The window hands its look over on every change of its state (each step of a sidebar
    // drag, each page switch): entries that draw the same are not repainted.
    const bool entriesKept = sameEntries(look, m_look) && look.items.size() == m_items.size();
    const int leftSelection = m_previousSelection;
    const int oldSelection = m_look.selectedIndex;
    const bool selectionMoved = look.selectedIndex != m_look.selectedIndex;
    if (selectionMoved) {
        m_previousSelection = m_look.selectedIndex;
        m_selection->stop();
        m_selection->start();
    }
    if (look.expanded != m_look.expanded) {
        m_previousExpanded = m_look.expanded;
        m_logoSwap->stop();
        m_logoSwap->start();
    }
    const bool repaintAll = !samePaintBehindItems(look, m_look) || look.items.size() != m_items.size();
    m_look = look;
    // One tap per entry; the entries of a window do not change, their labels do.
    while (m_items.size() < m_look.items.size()) {
        const int i = int(m_items.size());
        auto *item = new VelkaroTap(new ItemFace(this, i), this);
        item->setObjectName(QStringLiteral("sidebarItem%1").arg(i));
        item->setOnTap([this, i] { emit itemTapped(i); });
        item->show();
        m_items << item;
    }
    while (m_items.size() > m_look.items.size())
        delete m_items.takeLast();
    placeItems();
    if (repaintAll)
        update();
    if (!entriesKept) {
        updateItems();
    } else if (selectionMoved) {
        // The entry a running move was leaving jumps to its end, too.
        for (int index : {leftSelection, oldSelection, m_look.selectedIndex})
            updateItem(index);
    }
}

void ShellSidebar::updateItems()
{
    for (VelkaroTap *item : std::as_const(m_items))
        item->child()->update();
}

void ShellSidebar::updateItem(int index)
{
    if (VelkaroTap *item = m_items.value(index))
        item->child()->update();
}

void ShellSidebar::animateToWidth(int width)
{
    if (!std::exchange(m_widthSet, true)) {
        setFixedWidth(width);
        return;
    }
    if (width == targetWidth())
        return;
    m_width->stop();
    {
        // A stopped animation recomputes its value from the new ends at its old time, which
        // would resize the sidebar to the new end (and back at the start) before it runs: the
        // new ends take effect from the start only, which is the width it has.
        const QSignalBlocker quiet(m_width);
        m_width->setDuration(VelkaroTheme::animationMs(std::chrono::milliseconds(200)));
        m_width->setStartValue(double(minimumWidth()));
        m_width->setEndValue(double(width));
    }
    m_width->start();
}

int ShellSidebar::targetWidth() const
{
    return m_width->state() == QAbstractAnimation::Running ? qRound(m_width->endValue().toDouble()) : minimumWidth();
}

void ShellSidebar::playEntry()
{
    m_logoEntry->stop();
    m_itemsEntry->stop();
    m_logoEntry->start();
    m_itemsEntry->start();
}

QRectF ShellSidebar::logoRect(bool expanded) const
{
    const int height = expanded ? logoHeightExpanded : logoHeightCompact;
    return QRectF(sidebarPadding, sidebarPadding, width() - 2 * sidebarPadding, height);
}

QPixmap ShellSidebar::logoPixmap(bool expanded) const
{
    if (expanded)
        return cachedPixmap(m_look.isLight ? QStringLiteral(":/assets/images/penvira_logo_dark.png")
                                           : QStringLiteral(":/assets/images/penvira_logo_light.png"));
    return tintedPixmap(QStringLiteral(":/assets/images/penvira_logo_mark.png"), m_look.isLight ? Qt::black : Qt::white);
}

QRect ShellSidebar::itemRect(int index) const
{
    const int top = sidebarPadding + logoHeightExpanded + sidebarPadding;
    return QRect(sidebarPadding, top + index * (itemHeight + itemGap), width() - 2 * sidebarPadding, itemHeight);
}

QRect ShellSidebar::userCardRect() const
{
    return QRect(sidebarPadding, height() - sidebarPadding - cardHeight, width() - 2 * sidebarPadding, cardHeight);
}

void ShellSidebar::placeItems()
{
    static const QEasingCurve easeOutCubic = VelkaroTheme::easeOutCubic();
    const qreal entry = m_itemsEntry->currentValue().toDouble();
    for (int i = 0; i < m_items.size(); ++i) {
        const qreal e = easeOutCubic.valueForProgress(std::clamp((entry - 0.1 * i) / 0.4, 0.0, 1.0));
        // A moved or resized entry is repainted by Qt, and the entry animation repaints the
        // whole sidebar: an entry left in place keeps its pixels.
        m_items[i]->setGeometry(itemRect(i).translated(qRound(-20.0 * (1.0 - e)), 0));
    }
}

void ShellSidebar::setHovered(int index)
{
    const int before = std::exchange(m_hovered, index);
    if (before != index) {
        updateItem(before);
        updateItem(index);
    }
}

void ShellSidebar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeItems();
}

void ShellSidebar::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), m_look.isLight ? Qt::white : Qt::black);
    painter.fillRect(QRect(width() - 1, 0, 1, height()), PenviraDesktopLayout::hairlineColor(this));
    // Most repaints are of the entries alone (a new selection, a hover): the logo above them
    // (even at its entry's overshoot) and the card below are left out when none of them is
    // in the repainted area, which would clip them away anyway. The card's lines may stand
    // out of it at a large text size: a card's height around it is counted as the card's.
    const QRect dirty = event->rect();
    if (dirty.intersects(QRect(0, 0, width(), itemRect(0).top())))
        paintLogo(painter);
    if (m_look.expanded && dirty.intersects(userCardRect().adjusted(0, -cardHeight, 0, cardHeight)))
        paintUserCard(painter);
}

void ShellSidebar::paintLogo(QPainter &painter)
{
    const qreal entry = m_logoEntry->currentValue().toDouble();
    static const QEasingCurve backOut = VelkaroTheme::cubic(0.175, 0.885, 0.32, 1.275);
    static const QEasingCurve easeOut = VelkaroTheme::easeOut();
    static const QEasingCurve easeIn = VelkaroTheme::cubic(0.42, 0, 1, 1);
    const qreal scale = 0.8 + 0.2 * backOut.valueForProgress(entry);
    const qreal opacity = easeOut.valueForProgress(entry);

    const auto draw = [&](bool expanded, qreal alpha) {
        if (alpha <= 0)
            return;
        const QPixmap pixmap = logoPixmap(expanded);
        if (pixmap.isNull())
            return;
        const QRectF area = logoRect(expanded);
        QSizeF size = QSizeF(pixmap.size()).scaled(area.size(), Qt::KeepAspectRatio);
        // The full logo sits at the left, the mark in the middle.
        QRectF target(QPointF(), size);
        if (expanded)
            target.moveTopLeft(QPointF(area.left(), area.center().y() - size.height() / 2));
        else
            target.moveCenter(area.center());
        // At rest the logo is drawn from a layer made once per size and place (a drag resizes
        // it at every step and comes back through the same widths). A whole pixel of the
        // sidebar must be a whole pixel of the device for the layer to land on the same pixels.
        const qreal dpr = painter.device()->devicePixelRatio();
        if (scale == 1.0 && alpha * opacity >= 1.0 && painter.transform().type() == QTransform::TxNone
            && dpr == std::round(dpr)) {
            const QPointF origin(std::floor(target.left()), std::floor(target.top()));
            const QPixmap layer = logoLayer(pixmap, target.translated(-origin), dpr, expanded, m_look.isLight);
            painter.drawPixmap(origin, layer);
            return;
        }
        painter.save();
        painter.setOpacity(alpha * opacity);
        painter.translate(target.center());
        painter.scale(scale, scale);
        painter.translate(-target.center());
        painter.drawPixmap(target, pixmap, QRectF(pixmap.rect()));
        painter.restore();
    };
    const qreal swap = m_logoSwap->currentValue().toDouble();
    if (swap < 1.0 && m_previousExpanded != m_look.expanded)
        draw(m_previousExpanded, 1.0 - easeIn.valueForProgress(swap));
    draw(m_look.expanded, easeOut.valueForProgress(swap));
}

void ShellSidebar::paintItem(QPainter &painter, int i, const QRectF &box)
{
    const QColor ink = m_look.isLight ? Qt::black : Qt::white;
    const QColor surface = m_look.isLight ? Qt::white : Qt::black;
    const QColor muted = withAlpha(ink, m_look.isLight ? 0.62 : 0.72);
    static const QEasingCurve easeOutCubic = VelkaroTheme::easeOutCubic();
    const qreal entry = m_itemsEntry->currentValue().toDouble();
    const qreal selection = easeOutCubic.valueForProgress(m_selection->currentValue().toDouble());
    if (i >= m_look.items.size())
        return;
    const NavItem &item = m_look.items.at(i);
    painter.setOpacity(easeOutCubic.valueForProgress(std::clamp((entry - 0.1 * i) / 0.4, 0.0, 1.0)));
    // How far this item has moved into the selected look (1 selected, 0 not).
    qreal selected = i == m_look.selectedIndex ? selection : 0.0;
    if (i == m_previousSelection && i != m_look.selectedIndex)
        selected = 1.0 - selection;
    if (selected > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(ink, selected));
        VelkaroPaint::drawRoundedRect(painter, box, itemRadius, itemRadius);
    } else if (i == m_hovered) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(ink, 0.05));
        VelkaroPaint::drawRoundedRect(painter, box, itemRadius, itemRadius);
    }
    const QColor content = selected >= 0.5 ? surface : muted;
    const qreal iconLeft = m_look.expanded ? box.left() + 12 : box.center().x() - sidebarIconSize / 2.0;
    const QRectF iconBox(iconLeft, box.center().y() - sidebarIconSize / 2.0, sidebarIconSize, sidebarIconSize);
    paintShellGlyph(painter, selected >= 0.5 ? item.activeIcon : item.icon, iconBox, content);
    if (!m_look.expanded)
        return;
    painter.setFont(i == m_look.selectedIndex ? VelkaroTheme::font(14, m_look.selectedLabelWeight) : itemLabelFont(false));
    painter.setPen(content);
    const QRectF textBox(iconBox.right() + 12, box.top(), box.right() - iconBox.right() - 24, box.height());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(item.label, Qt::ElideRight, int(textBox.width())));
}

void ShellSidebar::paintUserCard(QPainter &painter)
{
    const QColor ink = m_look.isLight ? Qt::black : Qt::white;
    const QColor surface = m_look.isLight ? Qt::white : Qt::black;
    const QRectF card = userCardRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(ink, 0.05));
    VelkaroPaint::drawRoundedRect(painter, card, 14, 14);

    const qreal avatarSize = m_look.avatarSize;
    const QRectF avatar(card.left() + 12, card.center().y() - avatarSize / 2.0, avatarSize, avatarSize);
    QPainterPath circle;
    circle.addEllipse(avatar);
    painter.setBrush(ink);
    painter.drawPath(circle);
    if (!m_look.avatar.isNull()) {
        painter.save();
        painter.setClipPath(circle);
        const QImage &image = m_look.avatar;
        // Covering the circle: the middle square of the image.
        const int side = std::min(image.width(), image.height());
        const QRect source((image.width() - side) / 2, (image.height() - side) / 2, side, side);
        painter.drawImage(avatar, image, source);
        painter.restore();
    } else {
        painter.setFont(initialFont());
        painter.setPen(surface);
        painter.drawText(avatar, Qt::AlignCenter, m_look.initial);
    }

    const qreal textLeft = avatar.right() + 10;
    const qreal textWidth = card.right() - 32 - textLeft;
    // The two lines are as high as their fonts, around the card's middle, so a larger text
    // size is not cut off.
    const QFont first = handleFont();
    const QFont second = businessNameFont();
    const qreal firstHeight = QFontMetricsF(first).height();
    const qreal secondHeight = QFontMetricsF(second).height();
    const qreal linesTop = card.center().y() - (firstHeight + secondHeight) / 2.0;
    painter.setFont(first);
    painter.setPen(ink);
    const QRectF top(textLeft, linesTop, textWidth, firstHeight);
    painter.drawText(top, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_look.handle, Qt::ElideRight, int(textWidth)));
    painter.setFont(second);
    painter.setPen(withAlpha(ink, 0.5));
    const QRectF bottom(textLeft, top.bottom(), textWidth, secondHeight);
    painter.drawText(bottom, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_look.businessName, Qt::ElideRight, int(textWidth)));
    paintShellGlyph(painter, ShellGlyph::chevronRight, QRectF(card.right() - 28, card.center().y() - 8, 16, 16),
                    withAlpha(ink, 0.4));
}

QFont ShellSidebar::itemLabelFont(bool selected)
{
    return VelkaroTheme::font(14, selected ? 700 : 500);
}

QFont ShellSidebar::initialFont()
{
    return VelkaroTheme::font(15, 600);
}

QFont ShellSidebar::handleFont()
{
    return VelkaroTheme::font(13, 600);
}

QFont ShellSidebar::businessNameFont()
{
    return VelkaroTheme::font(12);
}

void ShellSidebar::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange) {
        update();
        updateItems();
    }
    QWidget::changeEvent(event);
}
