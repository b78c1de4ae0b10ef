/*
 * Builds the small pieces that the payment sheets are put together from, and runs the waiting
 * sheet of a flow. The helper functions return widgets without a parent, so the caller has to
 * place them in a layout or give them an owner. Object names are set on the parts that show text,
 * so they can be found from outside. The waiting sheet is tied to the life of a `FlowLoadingSheet`
 * object: its constructor opens the sheet, and `close` or the destructor takes it down.
 */
#include "modules/ravevidi/payments/payment_sheet_widgets.h"

#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/payments/payment_icons.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/penvira_spinner.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using OrderSections::text;

namespace PaymentSheetWidgets {

// The result is for display only; a caller that shows a deduction puts the minus sign in front
// itself.
QString formatCurrency(double usd)
{
    return AppSettings::instance().formatCurrency(usd);
}

QWidget *sectionHeading(VelkaroIcon icon, const QString &title, const QString &line, std::optional<QColor> iconColour,
                        QWidget *trailing)
{
    auto *box = new QWidget;
    box->setObjectName(u"sectionHeading"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 4);
    column->setSpacing(4);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    auto *glyph = new VelkaroIconView(icon, 22, box);
    // A given colour is fixed, whereas the default is a function of the widget, so the ink is
    // taken from where the icon stands.
    if (iconColour)
        glyph->setColor(*iconColour);
    else
        glyph->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 1); });
    titleRow->addWidget(glyph);
    VelkaroText *heading = text(title, 22, 700);
    heading->setObjectName(u"sectionTitle"_s);
    // The title takes all spare width, which pushes the trailing widget to the right edge.
    titleRow->addWidget(heading, 1);
    if (trailing)
        titleRow->addWidget(trailing);
    column->addLayout(titleRow);
    // Without a line no label is added, so no empty row or extra spacing stays below the title.
    if (!line.isEmpty()) {
        VelkaroText *below = text(line, 14, 400, std::nullopt, 0.5);
        below->setObjectName(u"sectionLine"_s);
        column->addWidget(below);
    }
    return box;
}

QWidget *emptyState(const QString &title, const QString &subtitle)
{
    auto *box = new QWidget;
    box->setObjectName(u"emptyState"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 40, 0, 40);
    column->setSpacing(8);
    auto *tray = new VelkaroIconView(PaymentIcons::inbox, 48, box);
    tray->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.3); });
    column->addWidget(tray, 0, Qt::AlignHCenter);
    VelkaroText *heading = text(title, 16, 700, std::nullopt, 0.5);
    heading->setAlignment(Qt::AlignCenter);
    column->addWidget(heading);
    VelkaroText *below = text(subtitle, 13, 400, std::nullopt, 0.35);
    below->setAlignment(Qt::AlignCenter);
    column->addWidget(below);
    return box;
}

QWidget *minimalStat(const QString &label, const QString &value, const QString &valueName)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(text(label, 13, 500, std::nullopt, 0.5));
    VelkaroText *figure = text(value, 22, 700);
    // The name goes on the figure, not the box, so that the value can be looked up; it is empty
    // unless the caller gives one.
    figure->setObjectName(valueName);
    column->addWidget(figure);
    return box;
}

} // namespace PaymentSheetWidgets

FlowLoadingSheet::FlowLoadingSheet(const QWidget *context, const QString &line, qreal spinnerSize)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"flowLoadingSheet"_s, &column);
    auto *spinnerBox = new QWidget(content);
    // Leaves 4 pixels more than the spinner's whole size: the default 20 gives a box of 24.
    const int box = int(spinnerSize) + 4;
    spinnerBox->setFixedSize(box, box);
    auto *spinner = new PenviraLoadingIndicator(spinnerSize, spinnerBox);
    // The spinner is in no layout, so it is centred by hand from its size hint; a hint of 20 in a
    // box of 24 puts it at 2, 2.
    spinner->move((box - spinner->sizeHint().width()) / 2, (box - spinner->sizeHint().height()) / 2);
    column->addWidget(spinnerBox, 0, Qt::AlignHCenter);
    VelkaroText *label = text(line, 15, 500, std::nullopt, 0.7);
    label->setObjectName(u"flowLoadingText"_s);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    m_content = content;
    SheetOptions options;
    // Neither a tap outside nor a drag may end the sheet, so the owning flow has to.
    options.isDismissible = false;
    options.enableDrag = false;
    VelkaroBottomSheet::show(context, content, options);
}

FlowLoadingSheet::~FlowLoadingSheet()
{
    close();
}

void FlowLoadingSheet::close()
{
    // The flag is set before anything is closed, so the destructor after an explicit `close`
    // returns here.
    if (std::exchange(m_closed, true))
        return;
    // The pointer clears itself when the content is destroyed first, for instance along with its
    // window.
    if (m_content)
        VelkaroBottomSheet::close(m_content);
}
