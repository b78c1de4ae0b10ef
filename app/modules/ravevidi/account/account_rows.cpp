/*
 * Supplies building blocks for the account sections and sheets: a painted rounded box, ground
 * colours, text and info rows, and the column a sheet starts from. Colours are worked out from a
 * widget, so they suit the theme in force there. The sheet builders nest: titledSheetColumn calls
 * sheetColumn, then adds a sheetTitle beneath the drag handle.
 */
#include "modules/ravevidi/account/account_rows.h"

#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace AccountRows {

// The fill must be callable, since paintEvent calls it without a check.
FilledBox::FilledBox(Color fill, qreal radius, QWidget *parent)
    : QWidget(parent), m_fill(std::move(fill)), m_radius(radius)
{
}

void FilledBox::setFill(Color fill)
{
    m_fill = std::move(fill);
    update();
}

void FilledBox::setIcon(VelkaroIcon icon, qreal size, Color colour)
{
    m_icon = icon;
    m_iconSize = size;
    m_iconColour = std::move(colour);
    update();
}

void FilledBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill(this));
    // A negative radius asks for half the shorter side: a box of 120 by 48 gets 24, which makes
    // its short ends semicircles.
    const qreal radius = m_radius < 0 ? std::min(width(), height()) / 2.0 : m_radius;
    VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), radius, radius);
    // The icon colour is called just when an icon is set, so a plain box needs none.
    if (!m_icon.isNull())
        paintIcon(painter, rect(), m_icon, m_iconSize, m_iconColour(this));
}

QColor logoGround(const QWidget *context)
{
    // QColor built from a QRgb ignores the alpha byte, so both greys are opaque whatever it holds.
    return VelkaroTheme::isLight(context) ? QColor(0xFFF2F2F2u) : QColor(0xFF1F1F1Fu);
}

QColor sheetCardGround(const QWidget *context)
{
    return VelkaroTheme::isLight(context) ? QColor(Qt::white) : QColor(Qt::black);
}

VelkaroListTile *infoRow(const QString &label, const QString &value, VelkaroIcon icon, QWidget *parent)
{
    auto *row = new VelkaroListTile(label, parent);
    row->setIcon(icon, 18);
    // Trimming serves the test alone: a value of two spaces shows "-", while " shop " keeps its
    // spaces.
    row->setSubtitle(value.trimmed().isEmpty() ? QStringLiteral("-") : value);
    row->setPadding(QMarginsF(0, 12, 0, 12));
    return row;
}

VelkaroText *text(const QString &text, qreal size, int weight, qreal opacity, QWidget *parent)
{
    return new VelkaroText(text, [size, weight, opacity](const QWidget *context) {
        return VelkaroTextStyle{size, weight, 0, VelkaroTheme::inkAt(context, opacity)};
    }, parent);
}

QWidget *sheetTitle(VelkaroIcon icon, const QString &title, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("sheetTitle"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(new VelkaroIconView(icon, 22, row));
    VelkaroText *label = text(title, 22, 700, 1, row);
    label->setObjectName(QStringLiteral("sheetTitleText"));
    label->setMinimumWidth(0);
    layout->addWidget(label, 1);
    return row;
}

// The layout pointer must not be null, as it is written without a check. The content has no
// parent, so the caller must pass it on, as the pickers do to VelkaroBottomSheet::show, or delete
// it.
QWidget *sheetColumn(const QString &name, QVBoxLayout **layout)
{
    auto *content = new QWidget;
    content->setObjectName(name);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(new DragHandle(content));
    *layout = column;
    return content;
}

QWidget *titledSheetColumn(const QString &name, VelkaroIcon icon, const QString &title, QVBoxLayout **layout)
{
    QWidget *content = sheetColumn(name, layout);
    (*layout)->addWidget(sheetTitle(icon, title, content));
    return content;
}

} // namespace AccountRows
