/*
 * Builds widget trees and hands back the piece a step goes on to fill or show: a page's column, a
 * card or a finished sheet. Ownership runs through Qt parents: a scroll area takes the widget set
 * into it, while the two sheet functions return a sheet without a parent, which the caller must
 * place. DriverStepCard keeps only its layout, fill and tint, and reads the theme again at each
 * paint. The picker wraps such cards in taps that report the choice first and close the sheet
 * after.
 */
#include "auth/pages/driver_registration/driver_step_cards.h"

#include "auth/auth_widgets.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

// The margins lie outside the width limit: with the default look the content reaches its 600 once
// the viewport is 648 wide (24 + 600 + 24), and any further width is shared by the two sides.
// `view` must not have a layout yet, since the outer one is installed on it here.
DriverStepScrollPage driverStepScrollPage(QWidget *view, const DriverStepScrollLook &look)
{
    auto *outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(view);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    if (look.seeThrough)
        scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll);
    auto *holder = new QWidget;
    if (look.seeThrough)
        holder->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(look.margins);
    auto *content = new QWidget(holder);
    content->setMaximumWidth(look.maxWidth);
    centre->addWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(look.spacing);
    // Set only once the holder has its layout: Qt does not show a scrolled widget whose layout is
    // added later. From here on the scroll area owns the holder.
    scroll->setWidget(holder);
    return {scroll, content, column};
}

QVBoxLayout *driverStepScrollColumn(QWidget *view)
{
    return driverStepScrollPage(view, DriverStepScrollLook()).column;
}

// Unlike in driverStepScrollPage, `margins` count inside the 600: with 24 left and right the
// fields get at most 552. The canvas layout also keeps the style's default margins, as none are
// set on it.
QVBoxLayout *driverStepCentredColumn(QWidget *view, QMargins margins, int spacing)
{
    auto *outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(view);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *canvas = new QWidget;
    auto *centre = new QHBoxLayout(canvas);
    auto *column = new QWidget(canvas);
    column->setMaximumWidth(600);
    centre->addStretch();
    // Weight 1 against the stretches' 0 gives the column the width first; the sides grow only once
    // it has reached its 600.
    centre->addWidget(column, 1);
    centre->addStretch();
    scroll->setWidget(canvas);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// Making the layout with `this` installs it on the card, so whatever is added to content() becomes
// a child of the card.
DriverStepCard::DriverStepCard(QWidget *parent) : QWidget(parent), m_content(new QVBoxLayout(this))
{
    m_content->setContentsMargins(16, 16, 16, 16);
    m_content->setSpacing(12);
}

// An unchanged fill returns early and costs no repaint; update() only queues the paint, so several
// changes in a row are drawn together.
void DriverStepCard::setFill(Fill fill)
{
    if (m_fill == fill)
        return;
    m_fill = fill;
    update();
}

// An empty optional takes the tint off again.
void DriverStepCard::setTint(std::optional<QColor> tint)
{
    if (m_tint == tint)
        return;
    m_tint = tint;
    update();
}

// Paints from the bottom up: the base, the outline, then the tint, which has to come last to show
// over a chosen or faint fill as well.
void DriverStepCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 20, 20);
    const bool light = VelkaroTheme::isLight(this);
    QColor base = light ? VelkaroTheme::surfaceColor(this) : QColor(Qt::transparent);
    if (m_fill == Fill::Chosen)
        base = VelkaroTheme::ink(light);
    else if (m_fill == Fill::Faint)
        base = VelkaroTheme::inkAt(this, 0.05);
    painter.fillPath(shape, base);
    // On a dark theme a Surface card has a transparent base, so this thin line is all that marks
    // its edge.
    if (!light && m_fill == Fill::Surface)
        painter.strokePath(shape, QPen(VelkaroTheme::inkAt(this, 0.12), 1));
    if (m_tint)
        painter.fillPath(shape, VelkaroTheme::withAlpha(*m_tint, 0.08));
}

// The label takes the width left by the fixed badge.
QWidget *driverBadgeRow(VelkaroIcon icon, const QString &label, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    auto *badge = new VelkaroIconView(icon, 20, row);
    badge->setFixedSize(36, 36);
    layout->addWidget(badge);
    auto *text = new VelkaroText(label, inkText(16, 600), row);
    text->setObjectName(QStringLiteral("badgeLabel"));
    layout->addWidget(text, 1);
    return row;
}

QWidget *driverSectionHeader(const QString &title, QWidget *parent)
{
    auto *header = new VelkaroText(title, inkText(18, 700), parent);
    header->setObjectName(QStringLiteral("sectionHeader"));
    return header;
}

namespace {

QWidget *stepSheetHeader(VelkaroIcon icon, const QString &title, QWidget *parent)
{
    auto *header = new QWidget(parent);
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(12);
    layout->addWidget(new VelkaroIconView(icon, 24, header));
    auto *text = new VelkaroText(title, inkText(22, 700), header);
    text->setObjectName(QStringLiteral("sheetTitle"));
    layout->addWidget(text, 1);
    return header;
}

// One row of the picker as a card. The current row is filled with the theme's ink, so its texts
// take the opposite theme's ink to stay readable.
QWidget *pickerRowCard(const DriverPickerRow &row, bool current, QWidget *parent)
{
    auto *card = new DriverStepCard(parent);
    card->setFill(current ? DriverStepCard::Fill::Chosen : DriverStepCard::Fill::Faint);
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    // Gives a style that asks the widget for its theme when called, instead of fixing a colour
    // here. Size, weight and `current` are copied into it, so it holds no reference to this
    // function's locals.
    const auto style = [current](qreal size, int weight) -> VelkaroText::Style {
        return [=](const QWidget *context) {
            const bool light = VelkaroTheme::isLight(context);
            return textStyle(size, weight, 0, current ? VelkaroTheme::ink(!light) : VelkaroTheme::ink(light));
        };
    };
    if (!row.leading.isEmpty())
        line->addWidget(new VelkaroText(row.leading, style(24, 400), card));
    // The title is 18 bold when a trailing text follows it and 16 medium when it stands alone.
    line->addWidget(new VelkaroText(row.title, style(row.trailing.isEmpty() ? 16 : 18, row.trailing.isEmpty() ? 500 : 700), card));
    if (!row.trailing.isEmpty())
        line->addWidget(new VelkaroText(row.trailing, style(16, 400), card));
    // Pushes the check mark to the right edge.
    line->addStretch(1);
    if (current) {
        auto *mark = new VelkaroIconView(DriverStepIcons::checkCircle, 22, card);
        mark->setObjectName(QStringLiteral("currentMark"));
        line->addWidget(mark);
    }
    card->content()->addLayout(line);
    return card;
}

} // namespace

// A `current` outside the list, such as -1, marks no row. `onChosen` must hold a function, because
// a tap calls it unchecked.
QWidget *driverPickerSheet(const QString &objectName, VelkaroIcon icon, const QString &title,
                           const QList<DriverPickerRow> &rows, int current, bool limitHeight, int windowHeight,
                           std::function<void(int)> onChosen)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(objectName);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new DragHandle(sheet));
    column->addWidget(stepSheetHeader(icon, title, sheet));

    // Has no parent yet: the scroll area or the sheet takes it below, depending on `limitHeight`.
    auto *rowsBox = new QWidget;
    auto *rowsColumn = new QVBoxLayout(rowsBox);
    rowsColumn->setContentsMargins(0, 0, 0, 0);
    rowsColumn->setSpacing(8);
    for (int i = 0; i < rows.size(); ++i) {
        auto *tap = new VelkaroTap(pickerRowCard(rows[i], i == current, nullptr), rowsBox);
        tap->setObjectName(QStringLiteral("row:") + QString::number(i));
        // Each row keeps its own index and its own copy of the callback, both needed long after
        // this function has returned. The choice is reported while the sheet is still open, so
        // `onChosen` must not delete the sheet, which is used once more on the next line.
        tap->setOnTap([sheet, i, onChosen] {
            Platform::haptics().lightImpact();
            onChosen(i);
            VelkaroBottomSheet::close(sheet);
        });
        rowsColumn->addWidget(tap);
    }
    if (limitHeight) {
        auto *scroll = new QScrollArea(sheet);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(rowsBox);
        // Half the window but never under 200: a window 900 high allows 450, one 360 high allows
        // 200 rather than 180.
        scroll->setMaximumHeight(qMax(200, windowHeight / 2));
        column->addWidget(scroll, 1);
    } else {
        rowsBox->setParent(sheet);
        column->addWidget(rowsBox);
    }
    auto *cancel = new VelkaroButton(localizedText(u"cancel", QStringLiteral("Cancel")), [sheet] {
        VelkaroBottomSheet::close(sheet);
    }, sheet);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setSecondary(true);
    cancel->setButtonHeight(48);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(cancel);
    return sheet;
}

// The scroll area takes ownership of `body`, which should have its layout before it is passed in.
QWidget *driverLegalSheetFrame(const QString &objectName, VelkaroIcon icon, const QString &title, QWidget *body,
                               int windowHeight)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(objectName);
    // The fraction is cut off and 320 is the floor: a window 750 high gives 637 (from 637.5), one
    // 300 high gives 320 rather than 255.
    sheet->setFixedHeight(qMax(320, int(windowHeight * 0.85)));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new DragHandle(sheet));
    column->addWidget(stepSheetHeader(icon, title, sheet));
    column->addSpacing(8);
    auto *scroll = new QScrollArea(sheet);
    scroll->setObjectName(QStringLiteral("sheetBody"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(body);
    // The only item with a weight, so it takes the height left over and keeps Close at the bottom
    // however long the text is.
    column->addWidget(scroll, 1);
    auto *close = new VelkaroButton(localizedText(u"close", QStringLiteral("Close")), [sheet] {
        Platform::haptics().lightImpact();
        VelkaroBottomSheet::close(sheet);
    }, sheet);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setSecondary(true);
    close->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(close);
    return sheet;
}
