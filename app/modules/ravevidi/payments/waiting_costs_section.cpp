// The payment settings sheet's "Waiting Costs": what drivers' waiting time at the merchant's
// pickups was charged, as a total and one row per deduction, and the invoice of a deduction
// (its driver, the time breakdown and the cost calculation) that a tap on its row opens.
#include "core/json/json_fields.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/ravevidi_account_page_state.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "modules/ravevidi/payments/earnings_records.h"
#include "modules/ravevidi/payments/payment_icons.h"
#include "modules/ravevidi/payments/payment_rules.h"
#include "modules/ravevidi/payments/payment_settings_sheet.h"
#include "modules/ravevidi/payments/payment_sheet_widgets.h"
#include "modules/ravevidi/payments/waiting_invoice.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using OrderSections::text;
using PaymentSheetWidgets::formatCurrency;
using PaymentSheetWidgets::red;

namespace WaitingInvoice {

QString orderLine(const QJsonObject &deduction)
{
    return localizedText(u"orderNumber", u"Order #"_s) + Json::text(deduction, {u"order_id"}).value_or(QString());
}

// With 25 minutes waited and 10 free, the line reads "Driver: <name> • 25 Min (10 Min)": the
// brackets hold the free minutes, not the charged ones.
QString driverLine(const QJsonObject &deduction)
{
    const qint64 minutes = PaymentRules::waitingMinutes(deduction.value("waiting_seconds"_L1));
    return localizedText(u"driverLabel", u"Driver"_s) + u": "_s + displayedDriver(deduction) + u" • "_s
        + QString::number(minutes) + u" Min ("_s + QString::number(PaymentRules::freeMinutes(deduction)) + u" Min)"_s;
}

QString displayedDriver(const QJsonObject &deduction)
{
    const QString name = PaymentRules::driverName(deduction);
    return name.isEmpty() ? localizedText(u"unknownLabel", u"Unknown"_s) : name;
}

// Lists the invoice from top to bottom, in the order in which the sheet adds it: 12 rows at least,
// one more with a username and two more with check-in times, so 15 at most. The minutes are worked
// out once at the top, so the time breakdown and the cost calculation show the same numbers.
QList<Row> rows(const QJsonObject &deduction)
{
    const qint64 waiting = PaymentRules::waitingMinutes(deduction.value("waiting_seconds"_L1));
    const qint64 free = PaymentRules::freeMinutes(deduction);
    const qint64 chargeable = PaymentRules::chargeableMinutes(waiting, free);
    const double rate = PaymentRules::ratePerHour(deduction);
    // Trimmed before the test below, so a username of blanks adds no row with a lone "@".
    const QString username = Json::text(deduction, {u"driver_username"}).value_or(QString()).trimmed();
    const auto minutes = [](qint64 count) { return QString::number(count) + u" Min"_s; };

    QList<Row> rows;
    rows << Row{Row::heading, localizedText(u"driverInformation", u"Driver Information"_s), {}}
         << Row{Row::line, localizedText(u"driverLabel", u"Driver"_s), displayedDriver(deduction)};
    if (!username.isEmpty())
        rows << Row{Row::line, localizedText(u"usernameLabel", u"Username"_s), u"@"_s + username};
    rows << Row{Row::heading, localizedText(u"timeBreakdown", u"Time Breakdown"_s), {}}
         << Row{Row::line, localizedText(u"waitingTimeStart", u"Waiting Start"_s),
                PaymentRules::invoiceTime(deduction.value("waiting_start"_L1))}
         << Row{Row::line, localizedText(u"waitingTimeEnd", u"Waiting End"_s),
                PaymentRules::invoiceTime(deduction.value("waiting_end"_L1))}
         << Row{Row::line, localizedText(u"totalWaitingTime", u"Total Waiting Time"_s), minutes(waiting)}
         << Row{Row::line, localizedText(u"freeMinutes", u"Free Minutes"_s), minutes(free)}
         << Row{Row::highlight, localizedText(u"chargeableTime", u"Chargeable Time"_s), minutes(chargeable)};
    // One valid time is enough for both rows, so the pair stays together; the other value goes
    // through `invoiceTime` whatever it holds.
    if (PaymentRules::isIsoDateTime(deduction.value("check_in"_L1)) || PaymentRules::isIsoDateTime(deduction.value("check_out"_L1)))
        rows << Row{Row::line, u"Check-In"_s, PaymentRules::invoiceTime(deduction.value("check_in"_L1))}
             << Row{Row::line, u"Check-Out"_s, PaymentRules::invoiceTime(deduction.value("check_out"_L1))};
    rows << Row{Row::heading, localizedText(u"costCalculation", u"Cost Calculation"_s), {}}
         << Row{Row::line, localizedText(u"hourlyRate", u"Hourly Rate"_s),
                formatCurrency(rate) + u" "_s + localizedText(u"perHourAbbr", u"/ hr"_s)}
         << Row{Row::line, localizedText(u"freeMinutes", u"Free Minutes"_s),
                QString::number(free) + u" "_s + localizedText(u"minutesFree", u"Min (free)"_s)}
         << Row{Row::line, localizedText(u"calculatedTime", u"Calculated Time"_s), minutes(chargeable)};
    return rows;
}

QString infoText(const QJsonObject &deduction)
{
    // The numbers are put in after the translation, so each language can place {0} and {1} where
    // its sentence needs them. With 15 free minutes the default text says "longer than 15
    // minutes"; a translation without a placeholder simply shows no number.
    QString info = localizedText(u"waitingCostInfoRavevidi",
                                 u"Waiting costs apply when the driver has to wait longer than {0} minutes at pickup. "
                                 "The hourly rate is {1}."_s);
    info.replace(u"{0}"_s, QString::number(PaymentRules::freeMinutes(deduction)));
    info.replace(u"{1}"_s, formatCurrency(PaymentRules::ratePerHour(deduction)));
    return info;
}

} // namespace WaitingInvoice

namespace {

// Turns one row into a widget without a parent; the layout it is added to takes it over. A heading
// is a single text, the other kinds are a label and a value.
QWidget *invoiceRow(const WaitingInvoice::Row &row)
{
    if (row.kind == WaitingInvoice::Row::heading) {
        VelkaroText *heading = text(row.label, 17, 700);
        heading->setContentsMargins(0, 8, 0, 2);
        return heading;
    }
    auto *box = new QWidget;
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 10);
    // The stretch of 1 gives the label all spare width, which pushes the values to the right edge
    // of the sheet.
    line->addWidget(text(row.label, 15, 400, std::nullopt, 0.6), 1);
    const bool highlight = row.kind == WaitingInvoice::Row::highlight;
    VelkaroText *value = text(row.value, 15, highlight ? 700 : 500, highlight ? std::optional(red) : std::nullopt);
    value->setAlignment(Qt::AlignRight);
    line->addWidget(value);
    return box;
}

} // namespace

// Builds the whole sheet from `deduction` before it returns and keeps no reference to it, so the
// caller's object only has to last for the call.
void showWaitingChargeInvoice(const QWidget *context, const QJsonObject &deduction)
{
    // Filled in by `sheetColumn` through the pointer; everything below goes into this layout.
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"waitingChargeInvoice"_s, &column);
    column->setSpacing(8);
    column->addWidget(AccountRows::sheetTitle(PaymentIcons::receipt, u"Wartekosten-Rechnung"_s, content));
    column->addWidget(text(WaitingInvoice::orderLine(deduction) + u" • "_s
                               + PaymentRules::invoiceDate(deduction.value("order_date"_L1)),
                           14, 400, std::nullopt, 0.6));
    // The recorded amount, shown at the top and again in the total row. It is not multiplied out
    // from the minutes and the rate listed between them, so a change to those rows leaves the
    // charge as it was.
    const double amount = EarningsRecords::decimalOf(deduction.value("amount"_L1));
    VelkaroText *total = text(u"-"_s + formatCurrency(amount), 44, 700, red);
    total->setObjectName(u"invoiceAmount"_s);
    total->setAlignment(Qt::AlignCenter);
    column->addWidget(total);
    VelkaroText *deducted = text(localizedText(u"deductionFromBalance", u"Deduction from your balance"_s), 14, 400,
                                 std::nullopt, 0.6);
    deducted->setAlignment(Qt::AlignCenter);
    column->addWidget(deducted);
    column->addWidget(new VelkaroDivider);
    for (const WaitingInvoice::Row &row : WaitingInvoice::rows(deduction))
        column->addWidget(invoiceRow(row));
    column->addWidget(new VelkaroDivider);
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(text(localizedText(u"totalAmount", u"Total Amount"_s), 17, 700), 1);
    totalRow->addWidget(text(u"-"_s + formatCurrency(amount), 22, 700, red));
    column->addLayout(totalRow);

    auto *info = new QWidget;
    auto *infoLine = new QHBoxLayout(info);
    infoLine->setContentsMargins(0, 0, 0, 0);
    infoLine->setSpacing(10);
    auto *glyph = new VelkaroIconView(VelkaroIcons::info, 18, info);
    glyph->setColor(PaymentSheetWidgets::blue);
    infoLine->addWidget(glyph, 0, Qt::AlignTop);
    VelkaroText *infoText = text(WaitingInvoice::infoText(deduction), 13, 400, std::nullopt, 0.7);
    infoText->setObjectName(u"waitingCostInfo"_s);
    infoLine->addWidget(infoText, 1);
    column->addWidget(OrderSections::tintedCard(info, PaymentSheetWidgets::blue, 0.08));
    column->addSpacing(40);

    SheetOptions options;
    // Measured on the whole window and not on the widget that opened the sheet: a window 800 high
    // allows 600. Without a context there is no window to measure, and the option keeps its
    // default.
    if (context)
        options.maxHeight = context->window()->height() * 0.75;
    VelkaroBottomSheet::show(context, content, options);
}

namespace {

// The section in the settings sheet: a fixed frame with heading and total, built once, and below
// it one row per deduction, rebuilt by `refresh` when the page's list differs from the one shown.
class WaitingCostsSection final : public PaymentSheetSectionView {
public:
    explicit WaitingCostsSection(PaymentSettingsSheet &sheet)
        : PaymentSheetSectionView(sheet)
    {
        setObjectName(u"waitingCostsSection"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);
        // Both texts are the same in every language.
        column->addWidget(PaymentSheetWidgets::sectionHeading(PaymentIcons::timer, u"Waiting Costs"_s,
                                                              u"Deductions for waiting time at pickup"_s, red));
        auto *totalBox = new QWidget;
        auto *totalRow = new QHBoxLayout(totalBox);
        totalRow->setContentsMargins(0, 0, 0, 0);
        m_totalLabel = text(QString(), 15, 600, red);
        totalRow->addWidget(m_totalLabel, 1);
        m_total = text(QString(), 20, 700, red);
        m_total->setObjectName(u"waitingTotal"_s);
        m_total->setWordWrap(false);
        totalRow->addWidget(m_total);
        column->addWidget(OrderSections::tintedCard(totalBox, red, 0.08));
        m_rows = new QVBoxLayout;
        m_rows->setSpacing(10);
        column->addLayout(m_rows);
        // Has to come last, because `refresh` writes to the two labels and the row layout, which
        // hold no valid pointer until they are assigned above. The class is final, so the call
        // from the constructor reaches the override below.
        refresh();
    }

private:
    void refresh() override
    {
        const RavevidiAccountPageState *page = pageState();
        // Without a page state the section keeps what it shows.
        if (!page)
            return;
        m_totalLabel->setText(localizedText(u"totalDeducted", u"Total deducted"_s));
        // The total comes from the earnings and not from adding up the rows. It is therefore
        // written before the comparison below, which may return although the total has changed.
        m_total->setText(u"-"_s + formatCurrency(page->_earningsData.value("totalWaitingCharges"_L1).toDouble()));
        // Spares the rows a rebuild when nothing changed. On the first call `m_shown` is empty, so
        // a page without deductions also leaves here, with no rows.
        if (page->_waitingChargeDeductions == m_shown)
            return;
        m_shown = page->_waitingChargeDeductions;
        // `takeAt` hands the layout item over, so it is deleted here, but the widget remains a
        // child of the section and has to go separately. `deleteLater` waits for the event loop,
        // which lets a tap handler that is still running finish, and `hide` keeps the old row from
        // showing until then. `widget()` is not null, because only widgets are added to this
        // layout.
        while (QLayoutItem *item = m_rows->takeAt(0)) {
            item->widget()->hide();
            item->widget()->deleteLater();
            delete item;
        }
        // `as_const` makes the loop use the const iterators, so the list, which shares its data
        // with the page's, is not copied just to be read.
        for (const QJsonObject &deduction : std::as_const(m_shown))
            m_rows->addWidget(row(deduction));
    }

    // Nests the row from the inside out: the box with its texts goes into a card, the card into
    // the tap area, and that outermost widget is what the layout holds and `refresh` later
    // removes.
    QWidget *row(const QJsonObject &deduction)
    {
        auto *box = new QWidget;
        auto *line = new QHBoxLayout(box);
        line->setContentsMargins(12, 12, 12, 12);
        line->setSpacing(12);
        line->addWidget(OrderSections::iconBox(PaymentIcons::timer, red, 44, 22, 22, true));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(text(WaitingInvoice::orderLine(deduction), 16, 600));
        texts->addWidget(text(WaitingInvoice::driverLine(deduction), 13, 400, std::nullopt, 0.6));
        // Here a missing or unreadable date drops its line, whereas the invoice prints the result
        // of `invoiceDate` in any case.
        if (PaymentRules::isIsoDateTime(deduction.value("order_date"_L1)))
            texts->addWidget(text(PaymentRules::invoiceDate(deduction.value("order_date"_L1)), 12, 400, std::nullopt, 0.45));
        line->addLayout(texts, 1);
        // Read with `decimalOf` as on the invoice, so a row and the sheet it opens show the same
        // amount.
        VelkaroText *amount = text(u"-"_s + formatCurrency(EarningsRecords::decimalOf(deduction.value("amount"_L1))), 18,
                                   700, red);
        amount->setWordWrap(false);
        line->addWidget(amount);
        auto *chevron = new VelkaroIconView(VelkaroIcons::chevronRight, 20, box);
        chevron->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.4); });
        line->addWidget(chevron);
        auto *card = new VelkaroCard(box);
        card->setBackground([](const QWidget *context) { return VelkaroTheme::surfaceColor(context); });
        // No padding on the card, since the box inside already keeps margins of 12; both together
        // would indent the row twice.
        card->setPadding(QMarginsF());
        auto *tap = new VelkaroTap(card);
        tap->setObjectName(u"waitingChargeRow"_s);
        // The deduction is captured by value: the parameter refers to an element of `m_shown`,
        // which a later `refresh` replaces while the handler may still exist. `this` may be
        // captured plainly, as the row is a child of the section and goes with it.
        tap->setOnTap([this, deduction] { showWaitingChargeInvoice(this, deduction); });
        return tap;
    }

    VelkaroText *m_totalLabel;
    VelkaroText *m_total;
    QVBoxLayout *m_rows;
    // The deductions the present rows were built from, kept for the comparison in `refresh`; it
    // has to change together with the rows.
    QList<QJsonObject> m_shown;
};

QWidget *buildWaitingCosts(PaymentSettingsSheet &sheet)
{
    return new WaitingCostsSection(sheet);
}

// An object at namespace scope, so its constructor runs during static initialization and hands the
// builder over under the section's name. Nothing else here refers to `buildWaitingCosts`, so
// without this line the section class would have no user.
const PaymentSheetSectionRegistration waitingCosts(PaymentSheetSection::waitingCosts, buildWaitingCosts);

} // namespace
