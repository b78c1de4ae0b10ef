#include "modules/ravevidi/shell/desktop_tab_bar.h"

#include "modules/ravevidi/pages/merchant_pages.h"
#include "modules/ravevidi/shell/desktop_tab_model.h"
#include "platform/haptics.h"
#include "platform/platform.h"

#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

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

// The round "+" at the end of the bar.
class AddTabButton final : public QWidget {
public:
    AddTabButton(QWidget *parent, std::function<void()> action) : QWidget(parent), m_action(std::move(action))
    {
        setObjectName(QStringLiteral("addTabButton"));
        setFixedSize(38, 38);
        setCursor(Qt::PointingHandCursor);
    }
    void setLight(bool light)
    {
        m_light = light;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink(m_light, m_pressed ? 0.12 : 0.06));
        painter.drawEllipse(QRectF(rect()));
        paintShellGlyph(painter, ShellGlyph::plus, QRectF(11, 11, 16, 16), ink(m_light));
    }
    void mousePressEvent(QMouseEvent *) override
    {
        m_pressed = true;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_pressed = false;
        update();
        if (rect().contains(event->position().toPoint())) {
            Platform::haptics().lightImpact();
            m_action();
        }
    }

private:
    std::function<void()> m_action;
    bool m_light = true;
    bool m_pressed = false;
};

} // namespace

// --- chip -----------------------------------------------------------------------------------

DesktopTabChip::DesktopTabChip(const Look &look, QWidget *parent)
    : QWidget(parent), m_look(look), m_longPress(new QTimer(this))
{
    setObjectName(QStringLiteral("desktopTabChip"));
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(chipHeight);
    setMinimumWidth(sizeHint().width());
    m_longPress->setSingleShot(true);
    m_longPress->setInterval(500);
    connect(m_longPress, &QTimer::timeout, this, &DesktopTabChip::startDrag);
}

QFont DesktopTabChip::labelFont(bool active) const
{
    QFont font = this->font();
    font.setPixelSize(13);
    font.setWeight(active ? QFont::Bold : QFont::Medium);
    return font;
}

QSize DesktopTabChip::sizeHint() const
{
    const QFontMetrics metrics(labelFont(true));
    const int label = metrics.horizontalAdvance(merchantPageLabel(m_look.page));
    // A little slack: the label is measured bold, and never elided while the bar has room.
    return QSize(12 + chipIcon + 8 + label + 4 + (m_look.closable ? 8 + crossSize : 0) + 12, chipHeight);
}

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
    painter.drawRoundedRect(QRectF(rect()), chipRadius, chipRadius);
    const MerchantPageInfo &page = merchantPage(m_look.page);
    paintShellGlyph(painter, m_look.inSplit ? ShellGlyph::splitColumnsFilled : page.selectedIcon,
                    QRectF(12, (height() - chipIcon) / 2.0, chipIcon, chipIcon), content);
    painter.setFont(labelFont(active));
    painter.setPen(content);
    const int right = m_look.closable ? closeRect().left() - 8 : width() - 12;
    const QRect text(12 + chipIcon + 8, 0, right - (12 + chipIcon + 8), height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     painter.fontMetrics().elidedText(merchantPageLabel(m_look.page), Qt::ElideRight, text.width()));
    if (m_look.closable)
        paintShellGlyph(painter, ShellGlyph::cross, QRectF(closeRect()).adjusted(2, 2, -2, -2), content);
}

void DesktopTabChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The chip being dragged stays in the bar, faded.
    if (m_dragging)
        painter.setOpacity(0.45);
    paintChip(painter, m_look.active, m_dropHover);
}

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

void DesktopTabChip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        emit tapped(m_look.position);
        emit actionsRequested(m_look.position);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_longPress->start();
}

void DesktopTabChip::mouseReleaseEvent(QMouseEvent *event)
{
    m_longPress->stop();
    if (event->button() != Qt::LeftButton || !std::exchange(m_pressed, false))
        return;
    const QPoint at = event->position().toPoint();
    if (!rect().contains(at))
        return;
    Platform::haptics().lightImpact();
    if (closeRect().contains(at))
        emit closeTapped(m_look.position);
    else
        emit tapped(m_look.position);
}

void DesktopTabChip::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_longPress->stop();
    m_pressed = false;
    emit tapped(m_look.position);
    emit actionsRequested(m_look.position);
}

void DesktopTabChip::startDrag()
{
    if (!m_pressed)
        return;
    m_pressed = false;
    auto *drag = new QDrag(this);
    auto *mime = new QMimeData;
    mime->setData(QString::fromLatin1(mimeType), QByteArray::number(m_look.position));
    drag->setMimeData(mime);
    drag->setPixmap(dragImage());
    drag->setHotSpot(mapFromGlobal(QCursor::pos()));
    m_dragging = true;
    update();
    drag->exec(Qt::MoveAction);
    m_dragging = false;
    update();
}

namespace {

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
    if (!carried || *carried == m_look.position)
        return;
    event->acceptProposedAction();
    m_dropHover = true;
    update();
}

void DesktopTabChip::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropHover = false;
    update();
}

void DesktopTabChip::dropEvent(QDropEvent *event)
{
    m_dropHover = false;
    update();
    const std::optional<int> carried = carriedPosition(event->mimeData());
    if (!carried || *carried == m_look.position)
        return;
    event->acceptProposedAction();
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
    m_chips->addStretch();
    m_scroll->setWidget(m_strip);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(chipHeight);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_strip->setAutoFillBackground(false);
    row->addWidget(m_scroll, 1);

    auto *badge = new QLabel(QStringLiteral("Split"), this);
    badge->setObjectName(QStringLiteral("splitBadge"));
    badge->setContentsMargins(10, 4, 10, 4);
    QFont bold = badge->font();
    bold.setBold(true);
    badge->setFont(bold);
    badge->hide();
    m_badge = badge;
    row->addWidget(m_badge);

    m_add = new AddTabButton(this, [this] { emit addTapped(); });
    row->addWidget(m_add);
}

QList<DesktopTabChip *> DesktopTabBar::chips() const
{
    return m_chipList;
}

void DesktopTabBar::sync(const DesktopTabModel &model, bool isLight)
{
    m_badge->setVisible(model._isDesktopSplit);
    m_badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 8px; color: %2; }")
                               .arg(ink(isLight, 0.06).name(QColor::HexArgb), ink(isLight).name(QColor::HexArgb)));
    static_cast<AddTabButton *>(m_add)->setLight(isLight);

    QString shown = QString::number(isLight) + QString::number(model._activeDesktopTab);
    for (int i = 0; i < model.tabCount(); ++i)
        shown += u',' + QString::number(model.pageOf(i)) + (model.isInSplit(i) ? u's' : u'-');
    if (shown == m_shown)
        return;
    m_shown = shown;

    // Later: the chip may be the one whose tap led here.
    for (DesktopTabChip *chip : std::exchange(m_chipList, {})) {
        chip->hide();
        chip->deleteLater();
    }
    for (int i = 0; i < model.tabCount(); ++i) {
        DesktopTabChip::Look look;
        look.position = i;
        look.page = model.pageOf(i);
        look.active = i == model._activeDesktopTab;
        look.inSplit = model.isInSplit(i);
        look.closable = model.tabCount() > 1;
        look.isLight = isLight;
        auto *chip = new DesktopTabChip(look, m_strip);
        connect(chip, &DesktopTabChip::tapped, this, &DesktopTabBar::tabTapped);
        connect(chip, &DesktopTabChip::closeTapped, this, &DesktopTabBar::tabCloseTapped);
        connect(chip, &DesktopTabChip::actionsRequested, this, &DesktopTabBar::tabActionsRequested);
        connect(chip, &DesktopTabChip::dropped, this, &DesktopTabBar::tabDropped);
        m_chips->insertWidget(i, chip);
        m_chipList << chip;
    }
}
