/*
 * Builds the seller's part of an order's details, either as a summary of the recorded data or as a
 * form still to be filled in. The form has no store of its own: its inputs start from state->form
 * and write each change back there, so the save button only has to call saveSellerInfo. The two
 * dates cannot be typed; a tap opens pickDate, whose result is put into both the form and the
 * input. The callbacks hold the state through a QPointer, as the widgets may outlive it.
 */
#include "modules/ravevidi/orders/seller_info_form.h"

#include "modules/ravevidi/orders/order_details_state.h"
#include "modules/ravevidi/orders/order_icons.h"
#include "modules/ravevidi/orders/order_rules.h"
#include "modules/ravevidi/orders/order_sections.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"
#include "shared/widgets/velkaro_calendar.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using namespace OrderSections;

namespace {

using AccentColors::green;
using AccentColors::orange;

// A label row and its field below.
QWidget *labelled(const QString &label, VelkaroIcon icon, QWidget *field)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(new VelkaroIconView(icon, 18));
    row->addWidget(text(label, 14, 600), 1);
    column->addLayout(row);
    column->addWidget(field);
    return box;
}

// The returned input has no parent yet and is owned once it is placed in a layout or wrapper.
// onChanged may be empty, as it is for the date inputs.
VelkaroTextField *field(const QString &value, int lines, std::function<void(const QString &)> onChanged,
                        bool readOnly = false)
{
    VelkaroTextField::Options options;
    options.text = value;
    options.maxLines = lines;
    // With several lines the minimum equals the maximum, so the notes input asks for its 3 lines
    // from the start; a single line sets no minimum.
    options.minLines = lines > 1 ? std::optional(lines) : std::nullopt;
    options.onChanged = std::move(onChanged);
    options.readOnly = readOnly;
    return new VelkaroTextField(options);
}

// The date picker sheet: a month calendar within 2020 … 2030 and "Confirm". Closes with the
// chosen date; closed any other way, with none.
void pickDate(QWidget *context, const QString &label, QDate start, std::function<void(QDate)> onPicked)
{
    auto *sheet = new QWidget;
    sheet->setObjectName(u"datePicker"_s);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(20);
    column->addWidget(new DragHandle(sheet));
    auto *head = new QHBoxLayout;
    head->addWidget(new VelkaroIconView(VelkaroIcons::calendarToday, 22));
    head->addWidget(text(label, 22, 700, std::nullopt, 1, -0.4), 1);
    column->addLayout(head);
    auto *calendar = new VelkaroCalendar;
    calendar->setObjectName(u"calendar"_s);
    calendar->setDateRange(QDate(2020, 1, 1), QDate(2030, 12, 31));
    calendar->setSelectedDate(start);
    column->addWidget(calendar);
    auto *confirm = new VelkaroButton(localizedText(u"confirm", u"Confirm"_s));
    confirm->setObjectName(u"confirmDate"_s);
    confirm->setButtonWidth(VelkaroButton::fullWidth);
    // The date travels as the result of closing the sheet, so the confirm button needs no access
    // to the form.
    confirm->setOnPressed([sheet, calendar] { VelkaroBottomSheet::close(sheet, calendar->selectedDate()); });
    column->addWidget(confirm);
    QPointer<QWidget> guard(context);
    VelkaroBottomSheet::show(context, sheet).then(context, [onPicked](const QVariant &value) {
        // Both tests matter. A sheet dismissed without a result gives an empty variant, which does
        // not convert, while a variant can be convertible and still yield an invalid date. In
        // either case onPicked is not called and the old date stays.
        if (value.canConvert<QDate>() && value.toDate().isValid())
            onPicked(value.toDate());
    });
}

// A field that only the picker fills.
QWidget *dateField(OrderDetailsState *state, const QString &label, VelkaroIcon icon, QString SellerForm::*member)
{
    VelkaroTextField *input = field(state->form.*member, 1, {}, true);
    // Mouse events pass through the input to the tap area around it, and without focus it cannot
    // be reached by keyboard either. Without this the input would take the click and the picker
    // would not open.
    input->setAttribute(Qt::WA_TransparentForMouseEvents);
    input->setFocusPolicy(Qt::NoFocus);
    auto *tap = new VelkaroTap(input);
    QPointer<OrderDetailsState> guard(state);
    tap->setOnTap([tap, input, guard, label, member] {
        if (!guard)
            return;
        // Read at the moment of the tap and not when the form is built, so parsing uses the format
        // then in force. The form keeps the date as display text; if that is empty or cannot be
        // parsed, the calendar starts at today.
        const QString format = AppSettings::instance().effectiveDateFormat();
        const QDate start = OrderRules::parseSellerDate(guard->form.*member, format)
                                .value_or(QDate::currentDate());
        pickDate(tap, label, start, [guard, input, member](QDate date) {
            // Checked a second time because the picker answers later, and the state may have gone
            // while it was open.
            if (!guard)
                return;
            // Noon stands in for the missing time of day. Midnight does not exist on some days in
            // zones that change their clocks at that hour, while noon keeps the chosen date.
            guard->form.*member = AppSettings::instance().formatDate(QDateTime(date, QTime(12, 0)));
            // The input shows the text just stored, so the two cannot differ. It was built without
            // a change callback, which is why the form is written here directly.
            input->setText(guard->form.*member);
        });
    });
    return labelled(label, icon, tap);
}

QWidget *header(bool recorded)
{
    auto *head = new VelkaroSectionHeader(localizedText(u"sellerInformation", u"Seller Information"_s));
    head->setTitleStyle([](const QWidget *c) { return VelkaroTheme::titleSmall(c); });
    if (recorded) {
        head->setIcon(VelkaroIcons::checkCircle);
    } else {
        head->setSubtitle(localizedText(u"completeToProcessOrder", u"Complete to process order"_s));
        head->setIcon(VelkaroIcons::edit);
        VelkaroText *badge = text(localizedText(u"required", u"Required"_s), 11, 700, QColor(Qt::white));
        // Keeps the badge on one line; wrapped text would break the pill shape.
        badge->setWordWrap(false);
        VelkaroCard *pill = tintedCard(badge, orange, 1.0);
        pill->setBorderRadius(20);
        pill->setPadding(QMarginsF(10, 4, 10, 4));
        head->setTrailing(pill);
    }
    return head;
}

} // namespace

QWidget *buildSellerInfoSection(OrderDetailsState *state, const MerchantOrderRecord &order)
{
    // Decides once which of the two variants is built, and a later change of the order does not
    // alter this widget. The section is returned without a parent, so the caller has to place it.
    const bool recorded = order.sellerInfoCompleted();
    auto *section = new QWidget;
    section->setObjectName(recorded ? u"sellerInfoSummary"_s : u"sellerInfoForm"_s);
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header(recorded));

    auto *body = new QWidget;
    auto *rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    if (recorded) {
        // Separates a missing or null field from one that holds text: the first becomes nullopt,
        // while an empty string still counts as present. The lambda refers to the order directly,
        // which is fine because it is used only during this call.
        const auto stored = [&order](QStringView key) -> std::optional<QString> {
            const QJsonValue value = order.value(key);
            return value.isUndefined() || value.isNull() ? std::nullopt : std::optional(order.textOf(key));
        };
        const QString na = localizedText(u"naValue", u"N/A"_s);
        rows->setSpacing(0);
        rows->addWidget(buildInfoDisplayRow(u"Best Before Date (MHD)"_s,
                                            OrderRules::formatOrderDate(stored(u"best_before_date"), na),
                                            VelkaroIcons::calendarToday));
        rows->addWidget(new VelkaroDivider);
        rows->addWidget(buildInfoDisplayRow(localizedText(u"productionDate", u"Production Date"_s),
                                            OrderRules::formatOrderDate(stored(u"production_date"), na),
                                            OrderIcons::business));
        rows->addWidget(new VelkaroDivider);
        rows->addWidget(buildInfoDisplayRow(localizedText(u"batchNumber", u"Batch Number"_s), order.textOf(u"batch_number"),
                                            VelkaroIcons::inventory));
        // The divider belongs to the notes row, so without notes the card ends at the batch number
        // and not with a loose line.
        if (const QString notes = order.textOf(u"seller_notes"); !notes.isEmpty()) {
            rows->addWidget(new VelkaroDivider);
            rows->addWidget(buildInfoDisplayRow(localizedText(u"notes", u"Notes"_s), notes, OrderIcons::notes));
        }
        column->addWidget(tintedCard(body));
        return section;
    }

    rows->setSpacing(16);
    QPointer<OrderDetailsState> guard(state);
    rows->addWidget(dateField(state, localizedText(u"bestBefore", u"Best Before"_s), VelkaroIcons::calendarToday,
                              &SellerForm::bestBefore));
    rows->addWidget(dateField(state, localizedText(u"productionDate", u"Production Date"_s), OrderIcons::business,
                              &SellerForm::productionDate));
    // Each edit goes straight into the state, and the input starts from the same member, so a
    // section built again from this state shows what was already typed.
    VelkaroTextField *batch = field(state->form.batchNumber, 1, [guard](const QString &text) {
        if (guard)
            guard->form.batchNumber = text;
    });
    batch->setObjectName(u"batchNumberField"_s);
    rows->addWidget(labelled(localizedText(u"batchNumber", u"Batch Number"_s), VelkaroIcons::inventory, batch));
    VelkaroTextField *notes = field(state->form.notes, 3, [guard](const QString &text) {
        if (guard)
            guard->form.notes = text;
    });
    notes->setObjectName(u"notesField"_s);
    rows->addWidget(labelled(localizedText(u"notesOptional", u"Notes (Optional)"_s), OrderIcons::notes, notes));
    rows->addSpacing(8);
    auto *save = new VelkaroButton(localizedText(u"saveAndContinue", u"Save & Continue"_s));
    save->setObjectName(u"saveSellerInfo"_s);
    save->setIcon(VelkaroIcons::check, 20);
    save->setBackgroundColor(green);
    save->setForegroundColor(QColor(Qt::white));
    save->setButtonWidth(VelkaroButton::fullWidth);
    // Read once while building, so a save that starts or ends later shows on the button only when
    // the section is built again.
    save->setLoading(state->isSavingSellerInfo());
    save->setOnPressed([guard] {
        if (guard)
            guard->saveSellerInfo();
    });
    rows->addWidget(save);
    column->addWidget(tintedCard(body));
    return section;
}
