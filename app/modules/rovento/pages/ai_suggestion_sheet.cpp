/*
 * Builds the widget trees of both suggestion sheets from one `SuggestionTexts` and wires up their
 * buttons. The helpers in the unnamed namespace make the texts, stop rows and cards, so the route
 * looks alike on both sheets. The offer is laid out once in its constructor, and its outcome
 * leaves through the result passed to `VelkaroBottomSheet::close` or through `onEnterBid`. The
 * keypad sheet keeps state in `m_bid`: a key press changes it, `refresh()` redraws the amount and
 * re-arms the submit button, and `submit()` closes the sheet before it hands the amount over.
 */
#include "modules/rovento/pages/ai_suggestion_sheet.h"

#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;
using SuggestionRules::SuggestionTexts;

namespace {

using AccentColors::blue;
using AccentColors::green;
using AccentColors::red400;

// Material glyphs of the two sheets.
constexpr VelkaroIcon autoAwesomeGlyph{0xe65f};
constexpr VelkaroIcon gavelGlyph{0xe90e};
constexpr VelkaroIcon routeDotGlyph{0xe061};
constexpr VelkaroIcon nearMeGlyph{0xe569};
constexpr VelkaroIcon timelineGlyph{0xe922};
constexpr VelkaroIcon backspaceGlyph{0xe14a};

// Text at `size` and `weight` in `colour`, else the ink of its place at `opacity`.
VelkaroText *suggestionText(const QString &content, qreal size, int weight, std::optional<QColor> colour = std::nullopt,
                            qreal opacity = 1, qreal letterSpacing = 0)
{
    // The style is a callback, so the ink is looked up from the widget it is asked about and not
    // fixed here. It captures by value because the parameters are gone by the time it runs. A
    // given `colour` wins outright, and `opacity` then has no effect.
    auto *label = new VelkaroText(content, [=](const QWidget *context) {
        return VelkaroTextStyle{size, weight, letterSpacing, colour ? *colour : VelkaroTheme::inkAt(context, opacity)};
    });
    // Wrapping is the default for both sheets; amounts and distances that must stay on one line
    // switch it off after the call.
    label->setWordWrap(true);
    return label;
}

// The ink is laid on at 0.04 in light mode and 0.08 in dark mode. Cards and untinted chips share
// this ground, so a change here shows on both.
QColor faintGround(bool isLightMode)
{
    return VelkaroTheme::withAlpha(VelkaroTheme::ink(isLightMode), isLightMode ? 0.04 : 0.08);
}

QWidget *routeDot(QColor colour)
{
    auto *dot = new VelkaroIconView(routeDotGlyph, 12);
    dot->setColor(colour);
    dot->setFixedSize(12, 12);
    return dot;
}

QString formattedDistance(double metres)
{
    // Distances arrive in metres while `formatDistance` is given kilometres: 2500 becomes 2.5.
    // Passing metres straight through would show a figure a thousand times too large.
    return AppSettings::instance().formatDistance(metres / 1000.0);
}

// One stop of the route card: its dot, a caption over the address, and the distance at the end.
QWidget *suggestionStopRow(QColor colour, const QString &caption, const QString &address, double metres,
                           const QString &name)
{
    auto *box = new QWidget;
    // `name` is also the prefix for the two texts inside: "aiPickup" yields "aiPickupAddress" and
    // "aiPickupDistance". It has to differ between rows for the texts to be found by name.
    box->setObjectName(name);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(routeDot(colour), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    // The keypad sheet passes an empty caption. Without this check an empty label would still take
    // its line and push the address down from the dot.
    if (!caption.isEmpty())
        column->addWidget(suggestionText(caption, 11, 700, std::nullopt, 0.5, 0.8));
    VelkaroText *line = suggestionText(address, 14, 600);
    line->setObjectName(name + u"Address"_s);
    line->setMaxLines(2);
    column->addWidget(line);
    // Stretch 1 gives the address all the width that the dot and the distance leave over, so a
    // long address wraps to its two lines instead of squeezing the distance.
    row->addLayout(column, 1);
    VelkaroText *distance = suggestionText(formattedDistance(metres), 13, 600, std::nullopt, 0.6);
    distance->setObjectName(name + u"Distance"_s);
    distance->setWordWrap(false);
    row->addWidget(distance, 0, Qt::AlignTop);
    return box;
}

VelkaroCard *suggestionCard(QWidget *content, bool isLightMode)
{
    auto *card = new VelkaroCard(content);
    // The colour is worked out once and captured by value; the background callback ignores the
    // widget it is given. The ground therefore follows the `isLightMode` of the moment the card
    // was built.
    const QColor ground = faintGround(isLightMode);
    card->setBackground([ground](const QWidget *) { return ground; });
    card->setBorderRadius(VelkaroTheme::borderRadiusLarge);
    return card;
}

} // namespace

namespace AiSuggestionSheets {

// `colour` decides three things together: the glyph, the value text, and the ground, which takes
// the same colour at 0.12. Without it the glyph keeps its own default, the value uses the ink and
// the ground is the faint one. The inner names "chipValue" and "chipLabel" repeat in each chip, so
// look them up below a particular chip; callers name the returned card itself.
QWidget *_buildAiInfoChip(VelkaroIcon icon, bool isLightMode, const QString &value, const QString &label,
                          std::optional<QColor> colour)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *glyph = new VelkaroIconView(icon, 18);
    if (colour)
        glyph->setColor(*colour);
    column->addWidget(glyph, 0, Qt::AlignLeft);
    VelkaroText *valueText = suggestionText(value, 14, 700, colour);
    valueText->setObjectName(u"chipValue"_s);
    valueText->setMaxLines(1);
    column->addWidget(valueText);
    VelkaroText *labelText = suggestionText(label, 11, 500, std::nullopt, 0.55);
    labelText->setObjectName(u"chipLabel"_s);
    labelText->setMaxLines(1);
    column->addWidget(labelText);
    auto *card = new VelkaroCard(box);
    const QColor ground = colour ? VelkaroTheme::withAlpha(*colour, 0.12) : faintGround(isLightMode);
    card->setBackground([ground](const QWidget *) { return ground; });
    card->setBorderRadius(14);
    card->setPadding(QMarginsF(12, 10, 12, 10));
    return card;
}

} // namespace AiSuggestionSheets

AiSuggestionSheet::AiSuggestionSheet(const SuggestionTexts &texts, bool isLightMode, std::function<void()> onEnterBid,
                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"aiSuggestionSheet"_s);
    const AppSettings &settings = AppSettings::instance();
    // Formatted once and shown twice, in the order line and as the green amount, so the two cannot
    // differ.
    const QString value = settings.formatCurrency(texts.orderValue);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(16);
    column->addWidget(new DragHandle);

    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *badge = new VelkaroIconView(autoAwesomeGlyph, 22);
    badge->setColor(QColor(Qt::white));
    badge->setBox(44, 14, [](const QWidget *) { return blue; });
    badge->setFixedSize(44, 44);
    head->addWidget(badge);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(suggestionText(u"AI Order Suggestion"_s, 18, 700));
    VelkaroText *orderLine =
        suggestionText(u"Order #"_s + texts.orderId + u" · "_s + value, 13, 500, std::nullopt, 0.55);
    orderLine->setObjectName(u"aiOrderLine"_s);
    titles->addWidget(orderLine);
    head->addLayout(titles, 1);
    VelkaroText *valueText = suggestionText(value, 18, 800, green);
    valueText->setObjectName(u"aiOrderValue"_s);
    valueText->setWordWrap(false);
    head->addWidget(valueText, 0, Qt::AlignTop);
    column->addLayout(head);

    auto *route = new QWidget;
    auto *stops = new QVBoxLayout(route);
    stops->setContentsMargins(0, 0, 0, 0);
    stops->setSpacing(14);
    // An empty address is replaced by a placeholder, so the row keeps its height and the driver
    // still sees which stop it stands for.
    stops->addWidget(suggestionStopRow(green, u"PICKUP"_s,
                                       texts.pickupAddress.isEmpty() ? u"Pickup Address"_s : texts.pickupAddress,
                                       texts.distanceToPickup, u"aiPickup"_s));
    // The figure beside the delivery is the length of the trip, not the driver's distance to that
    // address. The chips below repeat the same two figures.
    stops->addWidget(suggestionStopRow(red400, u"DELIVERY"_s,
                                       texts.deliveryAddress.isEmpty() ? u"Delivery Address"_s : texts.deliveryAddress,
                                       texts.tripLength, u"aiDelivery"_s));
    column->addWidget(suggestionCard(route, isLightMode));

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    QWidget *toPickup =
        AiSuggestionSheets::_buildAiInfoChip(nearMeGlyph, isLightMode, formattedDistance(texts.distanceToPickup),
                                             localizedText(u"toPickup", u"To Pickup"_s));
    toPickup->setObjectName(u"aiToPickupChip"_s);
    chips->addWidget(toPickup, 1);
    QWidget *trip =
        AiSuggestionSheets::_buildAiInfoChip(timelineGlyph, isLightMode, formattedDistance(texts.tripLength),
                                             localizedText(u"tripDistance", u"Trip Distance"_s));
    trip->setObjectName(u"aiTripChip"_s);
    chips->addWidget(trip, 1);
    // The vehicle chip is optional. Each chip has stretch 1, so two chips take half the row each
    // and three take a third. Its label is the licence plate, or the vehicle type when the plate
    // is empty.
    if (!texts.vehicleName.isEmpty()) {
        QWidget *vehicle = AiSuggestionSheets::_buildAiInfoChip(
            SuggestionRules::vehicleChipIcon(texts.vehicleType), isLightMode, texts.vehicleName,
            texts.licensePlate.isEmpty() ? texts.vehicleType : texts.licensePlate, blue);
        vehicle->setObjectName(u"aiVehicleChip"_s);
        chips->addWidget(vehicle, 1);
    }
    column->addLayout(chips);

    // This only looks like an input: it is a label in a card, and a tap on it calls `onEnterBid`.
    // No amount is typed or kept on this sheet.
    auto *fieldBox = new QWidget;
    auto *fieldRow = new QHBoxLayout(fieldBox);
    fieldRow->setContentsMargins(0, 0, 0, 0);
    fieldRow->setSpacing(10);
    auto *dollar = new VelkaroIconView(VelkaroIcons::attachMoney, 20);
    dollar->setColor(green);
    fieldRow->addWidget(dollar);
    fieldRow->addWidget(suggestionText(u"Tap to enter your bid"_s, 15, 500, std::nullopt, 0.5), 1);
    VelkaroCard *field = suggestionCard(fieldBox, isLightMode);
    // Replaces the larger radius that `suggestionCard` has just set, so it must come after that
    // call.
    field->setBorderRadius(14);
    field->setPadding(QMarginsF(14, 14, 14, 14));
    // `onEnterBid` is moved away here, so nothing further down may use the parameter.
    field->setOnTap(std::move(onEnterBid));
    field->setObjectName(u"aiBidField"_s);
    m_bidField = field;
    column->addWidget(field);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    m_skip = new VelkaroButton(localizedText(u"skip", u"Skip"_s), [this] { VelkaroBottomSheet::close(this); });
    m_skip->setObjectName(u"aiSkipButton"_s);
    m_skip->setSecondary(true);
    m_skip->setButtonWidth(VelkaroButton::fullWidth);
    buttons->addWidget(m_skip, 1);
    m_placeBid = new VelkaroButton(localizedText(u"placeBid", u"Place Bid"_s),
                                   [this] { VelkaroBottomSheet::close(this, placeBidResult); });
    m_placeBid->setObjectName(u"aiPlaceBidButton"_s);
    m_placeBid->setIcon(gavelGlyph);
    m_placeBid->setButtonWidth(VelkaroButton::fullWidth);
    // Stretch 2 against 1 for Skip: of 300 free pixels Place Bid gets 200 and Skip 100.
    buttons->addWidget(m_placeBid, 2);
    column->addLayout(buttons);
}

AiBidKeypadSheet::AiBidKeypadSheet(const SuggestionTexts &texts, bool isLightMode,
                                   std::function<void(double bidDollars)> onSubmit, QWidget *parent)
    : QWidget(parent), m_onSubmit(std::move(onSubmit))
{
    setObjectName(u"aiBidKeypad"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(16);
    column->addWidget(new DragHandle);

    auto *route = new QWidget;
    auto *stops = new QVBoxLayout(route);
    stops->setContentsMargins(0, 0, 0, 0);
    stops->setSpacing(10);
    stops->addWidget(suggestionStopRow(green, QString(),
                                       texts.pickupAddress.isEmpty() ? u"Pickup"_s : texts.pickupAddress,
                                       texts.distanceToPickup, u"aiKeypadPickup"_s));
    stops->addWidget(suggestionStopRow(red400, QString(),
                                       texts.deliveryAddress.isEmpty() ? u"Delivery"_s : texts.deliveryAddress,
                                       texts.tripLength, u"aiKeypadDelivery"_s));
    column->addWidget(suggestionCard(route, isLightMode));

    // The colour depends on `m_bid` and is read whenever the style is asked for, so the amount
    // turns green once the bid can be submitted. Nothing here watches `m_bid`; `refresh()` has to
    // ask for the repaint.
    m_display = new VelkaroText(QString(), [this](const QWidget *context) {
        return VelkaroTextStyle{40, 800, -1, m_bid.canSubmit() ? green : VelkaroTheme::inkAt(context, 0.3)};
    });
    m_display->setObjectName(u"aiBidDisplay"_s);
    m_display->setAlignment(Qt::AlignCenter);
    column->addWidget(m_display);
    VelkaroText *caption = suggestionText(u"Your Bid  ·  Order value "_s
                                              + AppSettings::instance().formatCurrency(texts.orderValue),
                                          13, 500, std::nullopt, 0.55);
    caption->setAlignment(Qt::AlignCenter);
    column->addWidget(caption);

    auto *grid = new QGridLayout;
    grid->setSpacing(10);
    // Each call appends to `m_keys`, so the order of calls fixes the indexes that `key()` relies
    // on: digits at 0 to 9, backspace at 10. A new key has to be made after these.
    const auto makeKey = [this](const QString &label, std::function<void()> press, const QString &name) {
        auto *key = new VelkaroButton(label, std::move(press));
        key->setObjectName(name);
        key->setSecondary(true);
        key->setButtonWidth(VelkaroButton::fullWidth);
        key->setButtonHeight(56);
        m_keys.append(key);
        return key;
    };
    // 1 to 9 fill three rows from the top left: 5 gives row 4 / 3 = 1 and column 4 % 3 = 1, the
    // middle. 0 would give a negative column by that formula, so it is placed by hand under the 8.
    for (int digit = 0; digit <= 9; ++digit) {
        VelkaroButton *key = makeKey(QString::number(digit), [this, digit] { pressDigit(digit); },
                                     u"aiKey"_s + QString::number(digit));
        if (digit == 0)
            grid->addWidget(key, 3, 1);
        else
            grid->addWidget(key, (digit - 1) / 3, (digit - 1) % 3);
    }
    VelkaroButton *backspace = makeKey(QString(), [this] { pressBackspace(); }, u"aiKeyBackspace"_s);
    backspace->setIcon(backspaceGlyph, 22);
    // The key has an icon and no label, so it needs an accessible name of its own for screen
    // readers.
    backspace->setAccessibleName(u"⌫"_s);
    grid->addWidget(backspace, 3, 2);
    column->addLayout(grid);

    // Made without label or handler; `refresh()` supplies both.
    m_submit = new VelkaroButton;
    m_submit->setObjectName(u"aiSubmitBidButton"_s);
    m_submit->setButtonWidth(VelkaroButton::fullWidth);
    m_submit->setBackgroundColor(green);
    m_submit->setForegroundColor(QColor(Qt::white));
    column->addWidget(m_submit);
    // Must stay last: it writes to `m_display` and `m_submit`, which have to exist by then.
    refresh();
}

// Every negative `digit` returns the backspace key. `QList::value` returns a null pointer for an
// index past the end instead of asserting.
VelkaroButton *AiBidKeypadSheet::key(int digit) const
{
    if (digit < 0)
        return m_keys.value(10);
    return m_keys.value(digit);
}

void AiBidKeypadSheet::pressDigit(int digit)
{
    // `m_bid` decides whether the digit is taken; a refused one leaves the display as it was.
    if (m_bid.pressDigit(digit))
        refresh();
}

void AiBidKeypadSheet::pressBackspace()
{
    m_bid.pressBackspace();
    refresh();
}

void AiBidKeypadSheet::submit()
{
    // The sheet is on its way out after the first press: a second one sends nothing.
    if (m_submitted || !m_bid.canSubmit())
        return;
    // Set before the sheet closes, so a press that arrives while it is closing stops at the check
    // above. The amount and the callback are then copied into locals, so the last step no longer
    // reads members of a sheet that has been told to close.
    m_submitted = true;
    const double dollars = m_bid.dollars();
    const auto onSubmit = m_onSubmit;
    VelkaroBottomSheet::close(this);
    if (onSubmit)
        onSubmit(dollars);
}

void AiBidKeypadSheet::refresh()
{
    // One formatted string serves both the display and the button label, which keeps the amount
    // the driver reads equal to the one on the button.
    const QString formatted = AppSettings::instance().formatCurrency(m_bid.dollars());
    m_display->setText(formatted);
    // Asked for separately from the text because the style's colour may have changed with `m_bid`.
    m_display->update();
    if (m_bid.canSubmit()) {
        m_submit->setLabel(localizedText(u"submitBid", u"Submit Bid"_s) + u' ' + formatted);
        m_submit->setOnPressed([this] { submit(); });
    } else {
        m_submit->setLabel(localizedText(u"enterBidAmount", u"Enter bid amount"_s));
        // An empty handler leaves the button without an action until the bid is valid. `submit()`
        // checks `canSubmit()` again all the same.
        m_submit->setOnPressed({});
    }
}
