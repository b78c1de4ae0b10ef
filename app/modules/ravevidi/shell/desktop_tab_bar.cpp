/*
 * Draws the row of tab chips and turns taps, clicks and drags on them into signals that carry tab
 * positions. The bar changes no tab itself: a sync with the model compares a text key of what is
 * shown and builds new chips only when that key differs. Each chip holds a fixed copy of its look,
 * so a new position or state reaches it only through a rebuild. Dragging sends a chip's position
 * as mime data, which the chip under the drop reads back and reports together with its own.
 */
#include "modules/ravevidi/shell/desktop_tab_bar.h"

#include "modules/ravevidi/pages/merchant_pages.h"
#include "modules/ravevidi/shell/desktop_tab_model.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_surface.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr int chipHeight = 36;
constexpr int chipRadius = 12;
constexpr int chipIcon = 16;
constexpr int crossSize = 14;

QColor ink(bool light, qreal alpha = 1.0)
{
    QColor colour = light ? Qt::black : Qt::white;
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

// --- chip -----------------------------------------------------------------------------------

// What the chip shows; the tap around it scales it while pressed.
class DesktopTabChip::Face final : public QWidget {
public:
    explicit Face(DesktopTabChip *chip) : QWidget(chip), m_chip(chip) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The face reads the chip's state at paint time, so whoever changes m_dragging or
        // m_dropHover must also call update() on the face.
        QPainter painter(this);
        // The chip being dragged stays in the bar, faded.
        if (m_chip->m_dragging)
            painter.setOpacity(0.45);
        m_chip->paintChip(painter, m_chip->m_look.active, m_chip->m_dropHover);
    }

private:
    DesktopTabChip *m_chip;
};

DesktopTabChip::DesktopTabChip(const Look &look, QWidget *parent) : VelkaroTap(nullptr, parent), m_look(look)
{
    setObjectName(QStringLiteral("desktopTabChip"));
    m_face = new Face(this);
    setChild(m_face);
    setAcceptDrops(true);
    setFixedHeight(chipHeight);
    // Keeps the layout from squeezing the chip below its full label; when the chips outgrow the
    // bar, the strip scrolls instead.
    setMinimumWidth(sizeHint().width());
    // The tap callback gets no position, so the release point is stored here for it. This needs
    // the tap-up callback to run before the tap callback.
    setOnTapUp([this](const PointerDetails &details) { m_releasedAt = details.position; });
    setOnTap([this] {
        if (closeRect().contains(m_releasedAt.toPoint()))
            emit closeTapped(m_look.position);
        else
            emit tapped(m_look.position);
    });
    setOnDoubleTap([this] { requestActions(); });
    setOnSecondaryTapDown([this](const PointerDetails &) { requestActions(); });
    setOnLongPressStart([this](const LongPressDetails &) { startDrag(); });
}

// Selects the tab first, then asks for its actions. If the first signal leads to a rebuild,
// deleteLater keeps this chip alive for the second one.
void DesktopTabChip::requestActions()
{
    emit tapped(m_look.position);
    emit actionsRequested(m_look.position);
}

QFont DesktopTabChip::labelFont(bool active)
{
    return VelkaroTheme::font(13, active ? 700 : 500);
}

// A closable chip with a 60 pixel label is 12 + 16 + 8 + 60 + 4 + 8 + 14 + 12 = 134 wide; without
// the cross it is 112. The paddings must match those in paintChip and closeRect.
QSize DesktopTabChip::sizeHint() const
{
    const QFontMetrics metrics(labelFont(true));
    const int label = metrics.horizontalAdvance(merchantPageLabel(m_look.page));
    // A little slack: the label is measured bold, and never elided while the bar has room.
    return QSize(12 + chipIcon + 8 + label + 4 + (m_look.closable ? 8 + crossSize : 0) + 12, chipHeight);
}

// The square that takes closing taps, at x 108 and y 11 in a chip 134 by 36. Without a cross the
// rectangle is empty and contains no point, so a tap there selects the tab.
QRect DesktopTabChip::closeRect() const
{
    if (!m_look.closable)
        return {};
    return QRect(width() - 12 - crossSize, (height() - crossSize) / 2, crossSize, crossSize);
}

void DesktopTabChip::paintChip(QPainter &painter, bool active, bool dropHover) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    const bool light = m_look.isLight;
    const QColor background = dropHover ? ink(light, 0.18) : active ? ink(light) : ink(light, 0.05);
    const QColor content = active ? ink(!light) : ink(light, 0.75);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), chipRadius, chipRadius);
    const MerchantPageInfo &page = merchantPage(m_look.page);
    paintShellGlyph(painter, m_look.inSplit ? ShellGlyph::splitColumnsFilled : page.selectedIcon,
                    QRectF(12, (height() - chipIcon) / 2.0, chipIcon, chipIcon), content);
    painter.setFont(labelFont(active));
    painter.setPen(content);
    // The label ends 8 pixels before the cross. In a closable chip 134 wide it runs from 36 to
    // 100, which is 64 pixels: a 60 pixel label plus the slack of 4 from sizeHint.
    const int right = m_look.closable ? closeRect().left() - 8 : width() - 12;
    const QRect text(12 + chipIcon + 8, 0, right - (12 + chipIcon + 8), height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(merchantPageLabel(m_look.page), Qt::ElideRight, text.width()));
    // The cross is drawn 2 pixels inside its square, so the area that takes the tap is larger than
    // the mark.
    if (m_look.closable)
        paintShellGlyph(painter, ShellGlyph::cross, QRectF(closeRect()).adjusted(2, 2, -2, -2), content);
}

// Allocated in device pixels but painted in logical ones: at a ratio of 2, a 134 by 36 chip gets a
// 268 by 72 pixmap. The transparent fill keeps the area outside the rounded corners clear.
QPixmap DesktopTabChip::dragImage() const
{
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintChip(painter, true, false);
    return pixmap;
}

void DesktopTabChip::startDrag()
{
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    // The position travels as decimal text, so tab 3 is sent as "3"; carriedPosition parses it
    // back.
    mime->setData(QString::fromLatin1(mimeType), QByteArray::number(m_look.position));
    drag->setMimeData(mime);
    drag->setPixmap(dragImage());
    // Holds the image under the cursor at the point where the chip was grabbed.
    drag->setHotSpot(mapFromGlobal(QCursor::pos()));
    m_dragging = true;
    m_face->update();
    // Blocks in its own event loop until the drag ends, so the faded state is set before it and
    // cleared after it.
    drag->exec(Qt::MoveAction);
    m_dragging = false;
    m_face->update();
    // The drag swallowed the button's release: end the long press, so the next press counts.
    QMouseEvent release(QEvent::MouseButtonRelease, mapFromGlobal(QCursor::pos()).toPointF(), QCursor::pos().toPointF(),
                        Qt::LeftButton, Qt::NoButton, {});
    QCoreApplication::sendEvent(this, &release);
}

namespace {

// Gives none for foreign data or text that is not a number. The optional keeps position 0 apart
// from no position.
std::optional<int> carriedPosition(const QMimeData *mime)
{
    if (!mime || !mime->hasFormat(QString::fromLatin1(DesktopTabChip::mimeType)))
        return std::nullopt;
    bool ok = false;
    const int position = mime->data(QString::fromLatin1(DesktopTabChip::mimeType)).toInt(&ok);
    return ok ? std::optional(position) : std::nullopt;
}

} // namespace

void DesktopTabChip::dragEnterEvent(QDragEnterEvent *event)
{
    // A chip is no drop target for itself.
    const std::optional<int> carried = carriedPosition(event->mimeData());
    // Leaving the event unaccepted also means that Qt delivers no drop here.
    if (!carried || *carried == m_look.position)
        return;
    event->acceptProposedAction();
    m_dropHover = true;
    m_face->update();
}

void DesktopTabChip::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropHover = false;
    m_face->update();
}

void DesktopTabChip::dropEvent(QDropEvent *event)
{
    // A drop arrives in place of a leave event, so the highlight has to be cleared here too,
    // before the early return.
    m_dropHover = false;
    m_face->update();
    const std::optional<int> carried = carriedPosition(event->mimeData());
    if (!carried || *carried == m_look.position)
        return;
    event->acceptProposedAction();
    // Source first, then target. The chips stay as they are until the next sync.
    emit dropped(*carried, m_look.position);
}

// --- bar ------------------------------------------------------------------------------------

DesktopTabBar::DesktopTabBar(QWidget *parent)
    : QWidget(parent), m_scroll(new QScrollArea(this)), m_strip(new QWidget), m_chips(new QHBoxLayout(m_strip))
{
    setObjectName(QStringLiteral("desktopTabBar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    m_chips->setContentsMargins(0, 0, 0, 0);
    m_chips->setSpacing(6);
    // The trailing stretch takes the spare width and so keeps the chips at the left; sync inserts
    // them ahead of it.
    m_chips->addStretch();
    m_scroll->setWidget(m_strip);
    // Lets the strip fill the viewport, yet grow past it once the chips' minimum widths need more
    // room.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(chipHeight);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_strip->setAutoFillBackground(false);
    row->addWidget(m_scroll, 1);

    // Bold on a faint rounded background, in the ink of the page's appearance.
    auto *badge = new VelkaroSurface(this);
    badge->setObjectName(QStringLiteral("splitBadge"));
    badge->setContent(new VelkaroText(QStringLiteral("Split"), [](const QWidget *context) {
        return VelkaroTextStyle{13, 700, 0, VelkaroTheme::inkAt(context, 1.0)};
    }, badge));
    badge->setBackground([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.06); });
    badge->setCornerRadius(8);
    badge->setPadding(QMarginsF(10, 4, 10, 4));
    badge->hide();
    m_badge = badge;
    row->addWidget(m_badge);

    m_add = VelkaroButton::icon(VelkaroIcons::add, [this] { emit addTapped(); }, this, /*isSecondary=*/true, 38);
    m_add->setObjectName(QStringLiteral("addTabButton"));
    row->addWidget(m_add);
}

QList<DesktopTabChip *> DesktopTabBar::chips() const
{
    return m_chipList;
}

void DesktopTabBar::sync(const DesktopTabModel &model, bool isLight)
{
    m_badge->setVisible(model._isDesktopSplit);

    // The key must cover whatever a chip's look depends on, or a change would leave old chips
    // standing. In light mode with tab 1 active, and pages 4 and 2 of which the second is in the
    // split, it reads "11,4-,2s".
    QString shown = QString::number(isLight) + QString::number(model._activeDesktopTab);
    for (int i = 0; i < model.tabCount(); ++i)
        shown += u',' + QString::number(model.pageOf(i)) + (model.isInSplit(i) ? u's' : u'-');
    if (shown == m_shown) {
        // The same tabs, perhaps in another language or text size: labels keep their room.
        for (DesktopTabChip *chip : std::as_const(m_chipList)) {
            chip->setMinimumWidth(chip->sizeHint().width());
            chip->update();
        }
        return;
    }
    m_shown = shown;

    // Later: the chip may be the one whose tap led here.
    for (DesktopTabChip *chip : std::exchange(m_chipList, {})) {
        // Hidden at once, because deletion waits for the event loop and the old chips would
        // otherwise show beside the new ones.
        chip->hide();
        chip->deleteLater();
    }
    for (int i = 0; i < model.tabCount(); ++i) {
        DesktopTabChip::Look look;
        look.position = i;
        look.page = model.pageOf(i);
        look.active = i == model._activeDesktopTab;
        look.inSplit = model.isInSplit(i);
        // The last remaining tab gets no cross.
        look.closable = model.tabCount() > 1;
        look.isLight = isLight;
        auto *chip = new DesktopTabChip(look, m_strip);
        connect(chip, &DesktopTabChip::tapped, this, &DesktopTabBar::tabTapped);
        connect(chip, &DesktopTabChip::closeTapped, this, &DesktopTabBar::tabCloseTapped);
        connect(chip, &DesktopTabChip::actionsRequested, this, &DesktopTabBar::tabActionsRequested);
        connect(chip, &DesktopTabChip::dropped, this, &DesktopTabBar::tabDropped);
        // Old chips may still sit in the layout, but counting from the front puts the new ones
        // before them and before the stretch.
        m_chips->insertWidget(i, chip);
        m_chipList << chip;
    }
}
