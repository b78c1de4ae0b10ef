/*
 * Builds the bid sheets' widgets in their constructors and hands the driver's choice back through
 * callbacks. The capacity, section and split sheets are snapshots: they read the page state or the
 * bid once and do not follow later changes. The price sheet is live: typing, the slider and the
 * mode buttons all write the same amount in cents, and refresh() then redraws what depends on it.
 * Amounts stay whole cents throughout, with BidRules converting to and from text and slider values
 * and deciding whether a bid is valid.
 */
#include "modules/rovento/pages/bid_sheets.h"

#include "core/json/json_fields.h"
#include "modules/rovento/bidding/bid_rules.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"
#include "shared/widgets/velkaro_value_slider.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using AccentColors::systemGreen;
using AccentColors::systemOrange;
using AccentColors::systemRed;

namespace {

// Accent shared by the price sheet's parts: the pickup to delivery line, the slider, the computed
// total and the selected mode button.
const QColor bidIndigo{0x63, 0x66, 0xF1};

// A style here is a function that is run later with the widget it applies to, so the ink colour is
// worked out at that time. An invalid colour, the default, keeps the ink; a valid one replaces the
// colour alone and leaves size and weight as they were.
VelkaroText::Style bidSheetStyle(qreal size, int weight, const QColor &colour = {})
{
    VelkaroText::Style base = VelkaroText::inkStyle(size, weight);
    if (!colour.isValid())
        return base;
    // Both values are captured by copy because the returned function outlives this call.
    return [base, colour](const QWidget *context) {
        VelkaroTextStyle style = base(context);
        style.color = colour;
        return style;
    };
}

// The parent is passed apart from the layout because some callers fill a nested layout that is not
// attached to a widget yet. The label is returned so that a caller can go on to align it, as the
// split sheet does.
VelkaroText *bidSheetText(QBoxLayout *into, QWidget *parent, const QString &text, qreal size, int weight,
                          const QColor &colour = {})
{
    auto *label = new VelkaroText(text, bidSheetStyle(size, weight, colour), parent);
    label->setWordWrap(true);
    into->addWidget(label);
    return label;
}

QString bidQuantityText(const LoadUnits::Quantity &quantity)
{
    return RoventoMapsPageState::_formatQuantity(quantity.value) + u' ' + quantity.unit;
}

// Walks the object tree, nested widgets included. Hidden labels are therefore listed too, and the
// order is that of the child lists, not of positions on screen.
QStringList bidSheetTexts(const QWidget *sheet)
{
    QStringList texts;
    for (const VelkaroText *text : sheet->findChildren<VelkaroText *>())
        texts << text->text();
    return texts;
}

} // namespace

// --- cents fields -----------------------------------------------------------------------------------

TextEditingValue CentsInputFormatter::formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue)
{
    // The result depends on the new text alone: the old value and the caret that came with the
    // edit are ignored, and the caret is placed where formatCentsEdit puts it.
    const BidRules::CentsText formatted = BidRules::formatCentsEdit(newValue.text);
    return {formatted.text, formatted.caret};
}

// The field starts with the formatted amount and sends its edits through _handleInput, which turns
// the text back into cents. The callback may be empty; edits then update cents() without telling
// anyone.
PriceInputField::PriceInputField(qint64 cents, qreal fontSize, std::function<void(qint64)> onChanged, QWidget *parent)
    : QWidget(parent), _currentCents(cents), m_onChanged(std::move(onChanged))
{
    VelkaroTextField::Options options;
    options.text = BidRules::formatCents(cents);
    options.hint = u"0.00"_s;
    options.keyboardType = VelkaroTextField::KeyboardType::SignedDecimal;
    options.inputFormatters = {std::make_shared<CentsInputFormatter>()};
    options.textInputAction = VelkaroTextField::InputAction::Done;
    options.filled = false;
    options.style = VelkaroText::inkStyle(fontSize, 700);
    options.onChanged = [this](const QString &text) { _handleInput(text); };
    m_field = new VelkaroTextField(options, this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_field);
}

QLineEdit *PriceInputField::lineEdit() const
{
    return m_field->lineEdit();
}

void PriceInputField::_handleInput(const QString &text)
{
    // Stored before the report, so a listener that calls cents() sees the new amount, and one that
    // answers with setCents() of the same amount returns at once instead of rewriting the text
    // under the caret.
    _currentCents = BidRules::centsOfText(text);
    if (m_onChanged)
        m_onChanged(_currentCents);
}

void PriceInputField::setCents(qint64 cents)
{
    // Compares amounts, not texts. When the driver's own typing comes back from the parent, the
    // field and its caret are left alone.
    if (cents == _currentCents)
        return;
    _currentCents = cents;
    const QString text = BidRules::formatCents(cents);
    if (m_field->text() != text) {
        // Set by the parent: no report back.
        const auto onChanged = std::exchange(m_onChanged, {});
        // If this triggers the field's change handler, _handleInput still runs and takes
        // _currentCents from the text, with nobody to notify. formatCents and centsOfText must
        // therefore agree, or the stored amount would differ from the one passed in. The callback
        // has to be put back afterwards, or later typing would no longer reach the parent.
        m_field->setText(text);
        m_onChanged = onChanged;
        if (QLineEdit *line = m_field->lineEdit())
            line->setCursorPosition(int(line->text().size()));
    }
}

// --- capacity confirmation -------------------------------------------------------------------------

CapacitySheet::CapacitySheet(RoventoMapsPageState *state, std::function<void()> onContinue,
                             std::function<void()> onOtherSection, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"capacitySheet"_s);
    // Taken once: the texts, colours and button captions below all come from this one result, so
    // they cannot disagree with each other while the sheet is open.
    const CapacityRules::Check check = state->capacityCheck();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(8);
    column->addWidget(new DragHandle(this), 0, Qt::AlignHCenter);
    bidSheetText(column, this, localizedText(u"confirmCapacity", u"Confirm Capacity"_s), 20, 800);
    // A section without a name falls back to the generic word: an empty name with a share of 40
    // reads "Section (40%)".
    const QString section = check.sectionName.isEmpty() ? localizedText(u"section", u"Section"_s) : check.sectionName;
    bidSheetText(column, this, section + u" ("_s + QString::number(check.share) + u"%)"_s, 14, 500);
    auto *cards = new QHBoxLayout();
    auto *orderCard = new QVBoxLayout();
    bidSheetText(orderCard, this, localizedText(u"order", u"Order"_s), 12, 600);
    bidSheetText(orderCard, this, bidQuantityText(check.order), 16, 700);
    auto *sectionCard = new QVBoxLayout();
    bidSheetText(sectionCard, this, localizedText(u"section", u"Section"_s), 12, 600);
    bidSheetText(sectionCard, this, bidQuantityText(check.section), 16, 700);
    cards->addLayout(orderCard);
    cards->addLayout(sectionCard);
    column->addLayout(cards);

    // False for CannotCheck as well as for a load that is too big. Both cases get "Proceed Anyway"
    // and the split orders note, but CannotCheck shows the unit warning in place of a percentage
    // and difference. No verdict blocks the driver from continuing.
    const bool fits = check.verdict == CapacityRules::Verdict::Fits;
    if (check.verdict == CapacityRules::Verdict::CannotCheck) {
        bidSheetText(column, this,
                     localizedText(u"capacityCannotBeChecked", u"The order's unit cannot be compared with this vehicle"_s)
                         + u" ("_s + check.orderUnit + u')',
                     14, 700, systemOrange);
    } else {
        // The percentage is rounded for display only, while colour and wording follow the verdict.
        // A load of 100.4 is shown as 100%, whichever verdict it carries.
        bidSheetText(column, this, u"PembyAI  "_s + QString::number(std::llround(check.loadPercent)) + u'%', 13, 800,
                     fits ? systemGreen : systemRed);
        bidSheetText(column, this, fits ? u"✓ Order fits in this section"_s : u"✗ Order does not fit in this section"_s, 15,
                     700, fits ? systemGreen : systemRed);
        bidSheetText(column, this,
                     bidQuantityText(check.difference) + (fits ? u" remaining capacity"_s : u" over capacity"_s), 13, 500);
    }
    // Information about the measure the order does not use; it has no effect on the verdict or the
    // buttons. With check.volume true the lines speak of the truck's weight, and say that weight
    // cannot be checked without density; with false, of volume. A capacity of zero or less hides
    // both lines.
    if (check.secondaryCapacity > 0) {
        bidSheetText(column, this,
                     u"Truck "_s + (check.volume ? u"Weight"_s : u"Volume"_s) + u" · Info: "_s
                         + bidQuantityText(check.secondary) + u" in this section"_s,
                     12, 500);
        bidSheetText(column, this,
                     u"Order unit is "_s + check.orderUnit + u" — "_s + (check.volume ? u"weight"_s : u"volume"_s)
                         + u" not checkable without density"_s,
                     12, 400);
    }
    column->addStretch(1);
    m_continue = new VelkaroButton(fits ? localizedText(u"yesItFits", u"Yes, it fits"_s) : u"Proceed Anyway"_s, {}, this);
    m_continue->setFixedHeight(48);
    QPointer<CapacitySheet> self(this);
    // The sheet is asked to close first and the callback runs after that. The callback is a copy
    // held by the handler and the sheet is reached through a QPointer, so the handler reads no
    // member of the sheet. The other button follows the same order.
    m_continue->setOnPressed([self, onContinue] {
        Platform::haptics().mediumImpact();
        if (self)
            VelkaroBottomSheet::close(self);
        if (onContinue)
            onContinue();
    });
    column->addWidget(m_continue);
    if (!fits)
        bidSheetText(column, this, u"Split orders are now handled in Orders"_s, 12, 500);
    m_other = new VelkaroButton(localizedText(u"selectDifferentSection", u"Select Different Section"_s), {}, this);
    m_other->setSecondary(true);
    m_other->setFixedHeight(48);
    m_other->setOnPressed([self, onOtherSection] {
        if (self)
            VelkaroBottomSheet::close(self);
        if (onOtherSection)
            onOtherSection();
    });
    column->addWidget(m_other);
}

QStringList CapacitySheet::shownTexts() const
{
    return bidSheetTexts(this);
}

// --- sections ----------------------------------------------------------------------------------------

SectionSheet::SectionSheet(RoventoMapsPageState *state, std::function<void(int)> onSection, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"sectionSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->addWidget(new DragHandle(this), 0, Qt::AlignHCenter);
    bidSheetText(column, this, localizedText(u"selectSection", u"Select Section"_s), 18, 800);
    // A reference to the page's own list, used only while the rows are built. An empty list gives
    // the notice and no rows.
    const QList<QJsonObject> &sections = state->_vehicleSections;
    if (sections.isEmpty())
        bidSheetText(column, this, localizedText(u"noVehicleSectionsConfigured", u"No vehicle sections configured"_s), 14, 500);
    for (int i = 0; i < sections.size(); ++i) {
        auto *face = new QWidget();
        auto *lines = new QVBoxLayout(face);
        const bool selected = state->_selectedSectionIndex == i;
        // The fallback counts from one while the index counts from zero: the second entry (i = 1),
        // unnamed and selected, reads "2  Section 2  ✓".
        const QString name = Json::text(sections.at(i), {u"name"}).value_or(u"Section "_s + QString::number(i + 1));
        bidSheetText(lines, face, QString::number(i + 1) + u"  "_s + name + (selected ? u"  ✓"_s : QString()), 15, 700,
                     selected ? AccentColors::systemBlue : QColor());
        bidSheetText(lines, face,
                     QString::number(CapacityRules::sectionShare(sections, i)) + u"% "_s
                         + localizedText(u"capacity", u"Capacity"_s),
                     12, 500);
        auto *tap = new VelkaroTap(face, this);
        tap->setPressScale(0.97);
        tap->setPressDuration(std::chrono::milliseconds(100));
        QPointer<SectionSheet> self(this);
        // The row reports its index in the list as it was at build time, not the section itself.
        // If the list were reordered while the sheet is open, the index would point at another
        // section.
        tap->setOnTap([self, onSection, i] {
            Platform::haptics().mediumImpact();
            if (self)
                VelkaroBottomSheet::close(self);
            if (onSection)
                onSection(i);
        });
        column->addWidget(tap);
        m_rows << tap;
    }
    column->addStretch(1);
}

// --- price entry ---------------------------------------------------------------------------------------

PriceInputSheet::PriceInputSheet(Inputs inputs, QWidget *parent)
    : QWidget(parent), _priceMode(inputs.initialPriceMode), m_inputs(std::move(inputs))
{
    // _priceMode is declared before m_inputs in the class, so it copies the initial mode before
    // `inputs` is moved from. Swapping the two members would make it read a moved-from string.
    setObjectName(u"priceInputSheet"_s);
    // The starting amount depends on the mode and replaces the default from the header. It must be
    // set before the price field is made, which takes it as its first value.
    _priceCents = BidRules::initialPriceCents(_priceMode);
    const AppSettings &settings = AppSettings::instance();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(10);
    column->addWidget(new DragHandle(this), 0, Qt::AlignHCenter);
    bidSheetText(column, this,
                 localizedText(u"myLocationToPickup", u"My Location → Pickup"_s) + u"   "_s
                     + settings.formatDistance(m_inputs.currentToPickupKm),
                 13, 600);
    bidSheetText(column, this,
                 localizedText(u"pickupToDelivery", u"Pickup → Delivery"_s) + u"   "_s
                     + settings.formatDistance(m_inputs.pickupToDeliveryKm),
                 13, 600, bidIndigo);
    bidSheetText(column, this, localizedText(u"setYourPrice", u"Set Your Price"_s), 20, 800);

    auto *modes = new QHBoxLayout();
    // One distance mode is offered, chosen from the unit in the settings when the sheet opens. Its
    // caption and the mode it sets both come from this value.
    const QString distanceMode = BidRules::perDistanceMode(settings.effectiveDistanceUnit());
    m_totalMode = new VelkaroButton(localizedText(u"totalPrice", u"Total Price"_s), {}, this);
    m_distanceMode = new VelkaroButton(distanceMode == QLatin1StringView(BidRules::perMileMode)
                                           ? localizedText(u"perMile", u"Per mile"_s)
                                           : localizedText(u"perKm", u"Per km"_s),
                                       {}, this);
    m_totalMode->setOnPressed([this] { setMode(QString::fromLatin1(BidRules::totalMode)); });
    m_distanceMode->setOnPressed([this, distanceMode] { setMode(distanceMode); });
    modes->addWidget(m_totalMode);
    modes->addWidget(m_distanceMode);
    column->addLayout(modes);

    auto *amount = new QHBoxLayout();
    amount->addWidget(new VelkaroText(settings.currencySymbol(), VelkaroText::inkStyle(32, 700), this));
    // Typing stores the amount and redraws, which moves the slider and the total along with it.
    m_price = new PriceInputField(_priceCents, 36, [this](qint64 cents) {
        _priceCents = cents;
        refresh();
    }, this);
    amount->addWidget(m_price, 1);
    m_suffix = new VelkaroText(QString(), VelkaroText::inkStyle(18, 600, 0.6), this);
    amount->addWidget(m_suffix);
    column->addLayout(amount);

    m_sliderHolder = new QWidget(this);
    // Constructing a layout with a widget installs it there, so the pointer need not be kept. The
    // holder keeps the slider's place in the column each time setMode() replaces it.
    new QVBoxLayout(m_sliderHolder);
    m_sliderHolder->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_sliderHolder);
    m_total = new VelkaroText(QString(), bidSheetStyle(15, 700, bidIndigo), this);
    column->addWidget(m_total);

    // Without the requirement no cleaning field is made: cleaningField() stays null and the
    // cleaning amount stays 0, which is also what onSubmit then receives.
    if (m_inputs.requiresCleaningCertificate) {
        bidSheetText(column, this, localizedText(u"cleaningCertificateRequired", u"Cleaning Certificate Required"_s), 15, 800,
                     systemOrange);
        bidSheetText(column, this, localizedText(u"buyerRequestsCleaning", u"Buyer requests cleaning certificate"_s), 12, 500);
        auto *cleaning = new QHBoxLayout();
        cleaning->addWidget(new VelkaroText(settings.currencySymbol(), VelkaroText::inkStyle(24, 700), this));
        m_cleaning = new PriceInputField(_cleaningCents, 28, [this](qint64 cents) {
            _cleaningCents = cents;
            refresh();
        }, this);
        cleaning->addWidget(m_cleaning, 1);
        cleaning->addWidget(new VelkaroText(localizedText(u"certificate", u"Certificate"_s), bidSheetStyle(13, 700, systemOrange), this));
        column->addLayout(cleaning);
    }
    column->addStretch(1);
    m_submit = new VelkaroButton(localizedText(u"submitBid", u"Submit Bid"_s), [this] { submit(); }, this);
    m_submit->setFixedHeight(48);
    column->addWidget(m_submit);
    // Has to come last. It creates the slider and calls refresh(), which uses the mode buttons,
    // suffix, total and submit button without testing them for null.
    setMode(_priceMode);
}

// Switching mode keeps the amount in cents and changes how it is read. The slider is built anew
// because its range and divisions are given at construction and differ by mode.
void PriceInputSheet::setMode(const QString &mode)
{
    Platform::haptics().lightImpact();
    _priceMode = mode;
    const BidRules::SliderRange range = BidRules::sliderRange(mode);
    // Deleting a widget also takes it out of its layout, and deleting null does nothing, which
    // covers the first call from the constructor.
    delete m_slider;
    VelkaroValueSlider::Options options;
    options.min = range.minimum;
    options.max = range.maximum;
    options.divisions = range.divisions;
    options.value = BidRules::sliderValue(_priceCents, mode);
    options.activeColor = bidIndigo;
    options.thumbColor = bidIndigo;
    options.valueFormatter = [](qreal value) { return AppSettings::instance().formatCurrency(value); };
    options.onChanged = [this](qreal value) {
        _priceCents = BidRules::centsOfSlider(value);
        // The field takes the amount without reporting back, so the redraw has to be asked for
        // here.
        m_price->setCents(_priceCents);
        refresh();
    };
    m_slider = new VelkaroValueSlider(options, m_sliderHolder);
    m_sliderHolder->layout()->addWidget(m_slider);
    refresh();
}

// Empty when BidRules gives no total for this mode and distance; refresh() hides the line in that
// case.
QString PriceInputSheet::totalText() const
{
    const std::optional<double> total = BidRules::perDistanceTotal(_priceCents, _priceMode, m_inputs.pickupToDeliveryKm);
    return total ? localizedText(u"total", u"Total"_s) + u": "_s + AppSettings::instance().formatCurrency(*total) : QString();
}

// Brings the widgets in line with the mode and the two amounts. Code that changes one of these has
// to call it afterwards. It leaves the price field's text alone, which setCents() or typing keeps
// up to date.
void PriceInputSheet::refresh()
{
    const bool total = _priceMode == QLatin1StringView(BidRules::totalMode);
    m_totalMode->setBackgroundColor(total ? std::optional(bidIndigo) : std::nullopt);
    m_totalMode->setSecondary(!total);
    m_distanceMode->setBackgroundColor(!total ? std::optional(bidIndigo) : std::nullopt);
    m_distanceMode->setSecondary(total);
    if (m_slider)
        m_slider->setValue(BidRules::sliderValue(_priceCents, _priceMode));
    m_suffix->setText(BidRules::modeSuffix(_priceMode));
    m_suffix->setVisible(!total);
    const QString shownTotal = totalText();
    m_total->setText(shownTotal);
    m_total->setVisible(!shownTotal.isEmpty());
    const bool valid = BidRules::checkPrice(_priceCents, _cleaningCents, m_inputs.requiresCleaningCertificate)
        == BidRules::PriceCheck::Valid;
    // The colour is only a hint. The button still accepts presses when grey, so that submit() can
    // tell the driver what is missing; both use the same checkPrice call.
    m_submit->setBackgroundColor(valid ? std::optional(systemGreen) : std::optional(QColor(0xE0, 0xE0, 0xE0)));
}

void PriceInputSheet::submit()
{
    Platform::haptics().heavyImpact();
    // A rejected input returns before m_submitted is set, so the driver can correct the amount and
    // press again.
    switch (BidRules::checkPrice(_priceCents, _cleaningCents, m_inputs.requiresCleaningCertificate)) {
    case BidRules::PriceCheck::MissingPrice:
        TopNotification::error(this, localizedText(u"pleaseEnterDeliveryPrice", u"Please enter a delivery price"_s));
        return;
    case BidRules::PriceCheck::MissingCleaningPrice:
        TopNotification::error(this, localizedText(u"pleaseEnterCleaningCertPrice", u"Please enter a cleaning certificate price"_s));
        return;
    case BidRules::PriceCheck::Valid:
        break;
    }
    // One Submit per sheet: a second tap while it closes sends nothing more.
    if (m_submitted)
        return;
    // Set before the callback, so a press that arrives while onSubmit is running is ignored too.
    m_submitted = true;
    // Here the callback runs before the sheet closes, the reverse of the capacity and section
    // sheets. It must not delete the sheet, because close() still needs it afterwards.
    if (m_inputs.onSubmit)
        m_inputs.onSubmit(_priceCents, _cleaningCents, _priceMode);
    VelkaroBottomSheet::close(this);
}

// --- split order -----------------------------------------------------------------------------------------

SplitBidSheet::SplitBidSheet(const RoventoMapsPageState::SplitBid &bid, QWidget *parent)
    : QWidget(parent), m_title(BidRules::splitSheetTitle(bid.overflowAuctionId, bid.overflowOrderId))
{
    // The bid is read only during construction and not kept, apart from the title, which is stored
    // so that title() returns exactly what is shown.
    setObjectName(u"splitBidSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(10);
    column->addWidget(new DragHandle(this), 0, Qt::AlignHCenter);
    bidSheetText(column, this, u"✓"_s, 32, 800, systemGreen)->setAlignment(Qt::AlignHCenter);
    bidSheetText(column, this, u"Split successful!"_s, 20, 800)->setAlignment(Qt::AlignHCenter);
    bidSheetText(column, this,
                 u"🎯 Bid of "_s + AppSettings::instance().formatCurrency(bid.bidAmount) + u" submitted for your portion."_s, 14,
                 500)
        ->setAlignment(Qt::AlignHCenter);
    bidSheetText(column, this, m_title, 15, 700, AccentColors::systemBlue);
    // This is the part left over for others, while the amount above belongs to the driver's own
    // portion. Quantity and unit are separate fields here, so they are joined by hand instead of
    // through bidQuantityText.
    bidSheetText(column, this,
                 RoventoMapsPageState::_formatQuantity(bid.overflowQuantity) + u' ' + bid.quantityUnit
                     + u" · Available for other drivers"_s,
                 13, 500);
    column->addStretch(1);
    auto *close = new VelkaroButton(u"Close"_s, {}, this);
    close->setFixedHeight(48);
    QPointer<SplitBidSheet> self(this);
    close->setOnPressed([self] {
        if (self)
            VelkaroBottomSheet::close(self);
    });
    column->addWidget(close);
}

QString SplitBidSheet::title() const
{
    return m_title;
}
