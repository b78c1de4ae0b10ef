// The last-mile offer over the navigation map: the order's card and the bid sheet.
//
// The card is rebuilt only when the state offers another order (or none); the sheet takes the
// offer's values when it opens and keeps them, so a later search that replaces the card does
// not change what the driver is bidding on. The sheet closes with the screen.
#include "modules/rovento/pages/navigation_stop_views.h"

#include "modules/rovento/navigation/last_mile_rules.h"
#include "modules/rovento/navigation/navigation_modal_state.h"
#include "modules/rovento/pages/ai_suggestion_sheet.h"
#include "modules/rovento/pages/navigation_modal.h"
#include "modules/rovento/records/last_mile_opportunity_record.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/accent_colors.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QEvent>
#include <QPalette>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace LastMileOffer {

// Material glyphs of the card and the sheet.
constexpr VelkaroIcon sparklesGlyph{0xe65f};
constexpr VelkaroIcon gavelGlyph{0xe90e};
constexpr VelkaroIcon pinGlyph{0xe0c8};
constexpr VelkaroIcon mapGlyph{0xe55b};
constexpr VelkaroIcon coinGlyph{0xe263};
constexpr VelkaroIcon backspaceGlyph{0xe14a};
constexpr VelkaroIcon dotGlyph{0xe061};

// Text at `size` and `weight` in `colour`, else the ink of its place at `opacity`.
VelkaroText *text(const QString &content, qreal size, int weight, std::optional<QColor> colour = std::nullopt,
                  qreal opacity = 1)
{
    // The style is a function so that the ink can be looked up from the label's place. A given
    // `colour` wins and `opacity` is then ignored.
    auto *label = new VelkaroText(content, [=](const QWidget *context) {
        return VelkaroTextStyle{size, weight, 0, colour ? *colour : VelkaroTheme::inkAt(context, opacity)};
    });
    // Wrapping is the default here. Callers that need a single line, such as badges, addresses and
    // keypad digits, switch it off again.
    label->setWordWrap(true);
    return label;
}

// The records hold metres while the formatter takes kilometres: 2500 is passed on as 2.5.
QString distance(double metres)
{
    return AppSettings::instance().formatDistance(metres / 1000.0);
}

// A missing key, a null and a number written as a string all give `fallback`, since none of them
// is a JSON number: 12 is read as 12, but "12" is not.
double number(const QJsonObject &fields, QLatin1StringView key, double fallback)
{
    const QJsonValue value = fields.value(key);
    return value.isDouble() ? value.toDouble() : fallback;
}

QWidget *dot(const QColor &colour)
{
    auto *view = new VelkaroIconView(dotGlyph, 12);
    view->setColor(colour);
    view->setFixedSize(12, 12);
    return view;
}

// The short line that joins the two dots.
QWidget *joiner(bool isLightMode)
{
    auto *line = new QWidget;
    line->setFixedSize(2, 14);
    // A plain QWidget paints no ground of its own. Filling it from the palette's Window colour
    // makes this small widget visible as a line.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, VelkaroTheme::withAlpha(VelkaroTheme::ink(isLightMode), 0.2));
    line->setPalette(palette);
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(5, 0, 0, 0);
    row->addWidget(line, 0, Qt::AlignLeft);
    return box;
}

QWidget *badge(const QString &content, const QColor &colour, const QString &name)
{
    auto *label = text(content, 12, 700, colour);
    // A badge stays on one line, so its card keeps the height of a single line beside the texts
    // next to it.
    label->setWordWrap(false);
    auto *card = new VelkaroCard(label);
    card->setObjectName(name);
    card->setBackground([colour](const QWidget *) { return VelkaroTheme::withAlpha(colour, 0.14); });
    card->setBorderRadius(10);
    card->setPadding(QMarginsF(8, 4, 8, 4));
    return card;
}

// One stop of a route block: the dot, an optional caption over the address, the distance.
QWidget *stopRow(const QColor &colour, const QString &caption, const QString &address, double metres,
                 const QString &name)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(dot(colour), 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    // The bid sheet passes empty captions. Leaving the label out, rather than adding an empty one,
    // keeps its rows at one line of text.
    if (!caption.isEmpty())
        column->addWidget(text(caption, 11, 700, colour));
    VelkaroText *line = text(address, 14, 600);
    // Names are built up from the block's name: "lastMileCard" gives "lastMileCardPickup" for the
    // row, then "lastMileCardPickupAddress" and "lastMileCardPickupDistance" for its parts.
    // Renaming a block renames all of these.
    line->setObjectName(name + u"Address"_s);
    line->setWordWrap(false);
    // A long address is shortened with an ellipsis instead of wrapping, so it cannot change the
    // height of the row or push the distance out of it.
    line->setElide(true);
    column->addWidget(line);
    row->addLayout(column, 1);
    row->addWidget(badge(distance(metres), colour, name + u"Distance"_s), 0, Qt::AlignVCenter);
    return box;
}

// The card and the bid sheet both use this. The two distances are separate legs: `toPickup` stands
// beside the pickup and `trip`, from pickup to delivery, beside the delivery, so the second is not
// a total. An empty address is replaced by a translated placeholder.
VelkaroCard *routeBlock(const QString &pickupCaption, const QString &pickup, double toPickup,
                        const QString &deliveryCaption, const QString &delivery, double trip, bool isLightMode,
                        const QString &name)
{
    auto *route = new QWidget;
    auto *stops = new QVBoxLayout(route);
    stops->setContentsMargins(0, 0, 0, 0);
    stops->setSpacing(2);
    stops->addWidget(stopRow(AccentColors::systemGreen, pickupCaption,
                             pickup.isEmpty() ? localizedText(u"pickupAddress", u"Pickup Address"_s) : pickup,
                             toPickup, name + u"Pickup"_s));
    stops->addWidget(joiner(isLightMode));
    stops->addWidget(stopRow(AccentColors::systemRed, deliveryCaption,
                             delivery.isEmpty() ? localizedText(u"deliveryAddress", u"Delivery Address"_s) : delivery,
                             trip, name + u"Delivery"_s));
    auto *card = new VelkaroCard(route);
    // The colour is worked out now and captured by value, so the block keeps the look it was built
    // for.
    const QColor ground = VelkaroTheme::withAlpha(VelkaroTheme::ink(isLightMode), isLightMode ? 0.04 : 0.08);
    card->setBackground([ground](const QWidget *) { return ground; });
    card->setBorderRadius(14);
    card->setPadding(QMarginsF(12, 10, 12, 10));
    return card;
}

// One chip of the card: the order suggestions' chip, in `color` or the theme's ink.
QWidget *_buildInfoChip(VelkaroIcon icon, bool isLightMode, const QString &value, const QString &label,
                        std::optional<QColor> color = std::nullopt)
{
    return AiSuggestionSheets::_buildAiInfoChip(icon, isLightMode, value, label, color);
}

// Builds a complete card from the state's present suggestion, or an empty card when there is none.
// `fields` refers into the state, so it serves only while this function runs; the button callbacks
// capture a guarded pointer to the state instead and read nothing from `fields`.
QWidget *_buildLastMileOrderCard(NavigationModalState &state, bool isLightMode)
{
    auto *card = new VelkaroCard;
    card->setObjectName(u"lastMileCard"_s);
    if (!state._lastMileSuggestion)
        return card;
    const QJsonObject &fields = *state._lastMileSuggestion;
    const LastMileOpportunityRecord offer(fields);
    // A distance that is missing counts as 0, while a missing detour becomes NaN. That keeps an
    // unknown detour apart from a real detour of 0 % when the rules choose its text and colour.
    const double toPickup = number(fields, "distanceToPickup"_L1, 0);
    const double trip = number(fields, "pickupToDelivery"_L1, 0);
    // A detour that was no number is left out of the suggestion.
    const double detour = number(fields, "detourPercentage"_L1, std::nan(""));
    const double price = offer.totalPrice().value_or(0);
    // The number is shown when the key is present and its text is not empty; otherwise the line
    // reads "N/A".
    const QString orderId = fields.contains("order_id"_L1) && !offer.orderIdText().isEmpty()
                                ? offer.orderIdText()
                                : localizedText(u"naValue", u"N/A"_s);

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    auto *sparkles = new VelkaroIconView(sparklesGlyph, 20);
    sparkles->setColor(QColor(Qt::white));
    sparkles->setBox(36, 12, [](const QWidget *) { return AccentColors::violet500; });
    sparkles->setFixedSize(36, 36);
    head->addWidget(sparkles);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(text(localizedText(u"aiSuggestion", u"AI Suggestion"_s), 16, 800));
    VelkaroText *orderLine = text(localizedText(u"orderNumber", u"Order #"_s) + orderId, 12, 500, std::nullopt, 0.55);
    orderLine->setObjectName(u"lastMileOrderNumber"_s);
    titles->addWidget(orderLine);
    head->addLayout(titles, 1);
    head->addWidget(badge(AppSettings::instance().formatCurrency(price), AccentColors::systemGreen,
                          u"lastMilePrice"_s),
                    0, Qt::AlignTop);
    column->addLayout(head);

    column->addWidget(routeBlock(localizedText(u"pickup", u"Pickup"_s), LastMileRules::cardPickupText(offer), toPickup,
                                 localizedText(u"delivery", u"Delivery"_s), LastMileRules::cardDeliveryText(offer),
                                 trip, isLightMode, u"lastMileCard"_s));

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    QWidget *pickupChip = _buildInfoChip(pinGlyph, isLightMode, distance(toPickup),
                                         localizedText(u"toPickup", u"to pickup"_s));
    pickupChip->setObjectName(u"lastMileToPickupChip"_s);
    chips->addWidget(pickupChip, 1);
    QWidget *tripChip = _buildInfoChip(VelkaroIcons::inventory, isLightMode, distance(trip),
                                       localizedText(u"pickupToDelivery", u"Pickup → Delivery"_s));
    tripChip->setObjectName(u"lastMileTripChip"_s);
    chips->addWidget(tripChip, 1);
    // The text and the colour are both derived from the same `detour`, including the NaN case, so
    // they cannot disagree about whether it is known.
    QWidget *detourChip = _buildInfoChip(mapGlyph, isLightMode, LastMileRules::detourText(detour),
                                         localizedText(u"detour", u"detour"_s), LastMileRules::detourColour(detour));
    detourChip->setObjectName(u"lastMileDetourChip"_s);
    chips->addWidget(detourChip, 1);
    column->addLayout(chips);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // The card belongs to the map area and not to the state, so a press may come after the state
    // has gone. The pointer is then null and the press does nothing.
    QPointer<NavigationModalState> guard(&state);
    auto *skip = new VelkaroButton(localizedText(u"skip", u"Skip"_s), [guard] {
        if (guard)
            guard->_declineLastMileOrder();
    });
    skip->setObjectName(u"lastMileSkip"_s);
    skip->setSecondary(true);
    skip->setButtonHeight(48);
    skip->setButtonWidth(VelkaroButton::fullWidth);
    buttons->addWidget(skip, 1);
    auto *placeBid = new VelkaroButton(localizedText(u"placeBid", u"Place Bid"_s), [guard] {
        if (guard)
            guard->_showBidBottomSheet();
    });
    placeBid->setObjectName(u"lastMilePlaceBid"_s);
    placeBid->setIcon(gavelGlyph);
    placeBid->setButtonHeight(48);
    placeBid->setButtonWidth(VelkaroButton::fullWidth);
    // Place Bid has twice the stretch of Skip. With 310 available, 10 goes to the spacing, 100 to
    // Skip and 200 to Place Bid, as long as their minimum widths allow it.
    buttons->addWidget(placeBid, 2);
    column->addLayout(buttons);

    card->setContent(content);
    // Over a moving map: nearly opaque, so the text stays readable on any tile.
    card->setBackground([](const QWidget *context) {
        return VelkaroTheme::withAlpha(VelkaroTheme::surfaceColor(context), 0.94);
    });
    card->setBorderRadius(20);
    card->setPadding(QMarginsF(14, 14, 14, 14));
    return card;
}

// The keypad: four rows of three keys; each key hands the new amount to `onChanged`.
QWidget *_buildBidNumpad(qint64 cents, bool isLightMode, std::function<void(qint64)> onChanged)
{
    // `cents` is the starting amount, copied once. From then on the keys change their own cell and
    // report each result through `onChanged`; nothing carries a later change of the sheet's amount
    // back into the keypad.
    auto *pad = new QWidget;
    pad->setObjectName(u"lastMileNumpad"_s);
    auto *rows = new QVBoxLayout(pad);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // The amount lives in the sheet; the keys read it through this shared cell.
    auto amount = std::make_shared<qint64>(cents);
    // The reference captures are good only while the pad is being built, as this helper is called
    // nowhere else. What must last, the tap action, is moved into the key.
    const auto buildKey = [&](const QString &label, bool isWide, std::function<void()> onTap) {
        const bool erase = label == u"⌫";
        QWidget *face;
        if (erase) {
            auto *icon = new VelkaroIconView(backspaceGlyph, 22);
            icon->setColor(VelkaroTheme::ink(isLightMode));
            face = icon;
        } else {
            VelkaroText *digits = text(label, 22, 600);
            digits->setWordWrap(false);
            digits->setAlignment(Qt::AlignCenter);
            face = digits;
        }
        auto *body = new VelkaroCard(face);
        const QColor ground = VelkaroTheme::withAlpha(VelkaroTheme::ink(isLightMode), erase ? 0.03 : 0.06);
        body->setBackground([ground](const QWidget *) { return ground; });
        body->setBorderRadius(14);
        body->setPadding(QMarginsF(0, 0, 0, 0));
        body->setFixedHeight(52);
        auto *key = new VelkaroTap(body);
        // The label is part of the name, so the key "7" is found as "lastMileKey-7".
        key->setObjectName(u"lastMileKey-"_s + label);
        key->setPressScale(0.97);
        key->setPressDuration(std::chrono::milliseconds(100));
        key->setOnTap(std::move(onTap));
        key->setContentsMargins(4, 4, 4, 4);
        return std::pair<QWidget *, int>{key, isWide ? 2 : 1};
    };
    const QStringList keys = LastMileRules::keypadKeys();
    // Keys are taken three at a time in the order of the list: 12 keys make rows starting at 0, 3,
    // 6 and 9. The second bound in the inner loop lets the last row be shorter if the count is no
    // multiple of three.
    for (qsizetype rowStart = 0; rowStart < keys.size(); rowStart += 3) {
        auto *row = new QHBoxLayout;
        row->setSpacing(0);
        for (qsizetype i = rowStart; i < rowStart + 3 && i < keys.size(); ++i) {
            const QString label = keys.at(i);
            const auto [key, share] = buildKey(label, false, [amount, label, onChanged] {
                // The order matters after this: the cell takes the new amount first and the sheet
                // is told second, so the next press starts from the amount on display.
                Platform::haptics().lightImpact();
                *amount = LastMileRules::pressKey(*amount, label);
                if (onChanged)
                    onChanged(*amount);
            });
            row->addWidget(key, share);
        }
        rows->addLayout(row);
    }
    return pad;
}

// The bid sheet: the route, the order value, the typed amount, the keypad and Submit Bid.
class LastMileBidSheet final : public QWidget {
public:
    // The sheet keeps its own copy of the suggestion and builds everything from it. The state is
    // held by a guarded pointer because it can go while the sheet is open.
    LastMileBidSheet(QPointer<NavigationModalState> state, QJsonObject suggestion, bool isLightMode)
        : m_state(std::move(state)), m_suggestion(std::move(suggestion))
    {
        setObjectName(u"lastMileBidSheet"_s);
        // Read from the member, not from the parameter, which has been moved from by now.
        const LastMileOpportunityRecord offer(m_suggestion);
        // The order value is for display only. The bid does not start from it but from 0.
        const double orderValue = offer.totalPrice().value_or(0);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 8, 20, 20);
        column->setSpacing(14);
        column->addWidget(new DragHandle);

        auto *title = new QHBoxLayout;
        title->setSpacing(10);
        auto *coin = new VelkaroIconView(coinGlyph, 26);
        coin->setColor(AccentColors::systemGreen);
        title->addWidget(coin);
        title->addWidget(text(localizedText(u"placeBid", u"Place Bid"_s) + u'?', 20, 800), 1);
        column->addLayout(title);

        column->addWidget(routeBlock(QString(), LastMileRules::sheetPickupText(offer),
                                     number(m_suggestion, "distanceToPickup"_L1, 0), QString(),
                                     LastMileRules::sheetDeliveryText(offer),
                                     number(m_suggestion, "pickupToDelivery"_L1, 0), isLightMode,
                                     u"lastMileSheet"_s));

        auto *valueRow = new QWidget;
        auto *values = new QHBoxLayout(valueRow);
        values->setContentsMargins(0, 0, 0, 0);
        values->addWidget(text(localizedText(u"orderValue", u"Order Value"_s), 14, 500, std::nullopt, 0.6), 1);
        VelkaroText *value = text(AppSettings::instance().formatCurrency(orderValue), 16, 700);
        value->setObjectName(u"lastMileSheetOrderValue"_s);
        value->setWordWrap(false);
        values->addWidget(value);
        auto *valueCard = new VelkaroCard(valueRow);
        const QColor ground = VelkaroTheme::withAlpha(VelkaroTheme::ink(isLightMode), isLightMode ? 0.04 : 0.08);
        valueCard->setBackground([ground](const QWidget *) { return ground; });
        valueCard->setBorderRadius(14);
        valueCard->setPadding(QMarginsF(14, 12, 14, 12));
        column->addWidget(valueCard);

        // The style reads `m_cents` each time it is asked: faint ink while the amount is 0, green
        // once it is not. It captures `this`, so the label must not outlive the sheet.
        m_display = new VelkaroText(QString(), [this](const QWidget *context) {
            return VelkaroTextStyle{40, 800, -1,
                                    m_cents != 0 ? AccentColors::systemGreen : VelkaroTheme::inkAt(context, 0.3)};
        });
        m_display->setObjectName(u"lastMileAmount"_s);
        m_display->setAlignment(Qt::AlignCenter);
        column->addWidget(m_display);
        VelkaroText *caption = text(localizedText(u"yourBid", u"Your Bid"_s), 13, 500, std::nullopt, 0.55);
        caption->setAlignment(Qt::AlignCenter);
        column->addWidget(caption);

        // The callback reaches `m_submit` through refresh(), although the button is created
        // further down. That holds because keys report only when pressed, after the constructor
        // has finished.
        column->addWidget(_buildBidNumpad(m_cents, isLightMode, [this](qint64 cents) {
            m_cents = cents;
            refresh();
        }));

        // Created without an action. The refresh() at the end of the constructor decides whether
        // it gets one.
        m_submit = new VelkaroButton(localizedText(u"submitBid", u"Submit Bid"_s));
        m_submit->setObjectName(u"lastMileSubmitBid"_s);
        m_submit->setIcon(gavelGlyph);
        m_submit->setButtonHeight(48);
        m_submit->setButtonWidth(VelkaroButton::fullWidth);
        column->addWidget(m_submit);
        refresh();
    }

    qint64 cents() const { return m_cents; }

private:
    // Brings the display and the button in line with `m_cents`; it has to run after each change of
    // the amount.
    void refresh()
    {
        m_display->setText(LastMileRules::amountText(m_cents));
        // The amount also decides the colour, so a repaint is asked for here rather than left to
        // the change of text.
        m_display->update();
        // Submit has an action only while the amount is above 0. Erasing back to 0 takes the
        // action away again, and submit() checks the amount once more itself.
        if (m_cents > 0)
            m_submit->setOnPressed([this] { submit(); });
        else
            m_submit->setOnPressed({});
    }

    // Closes the sheet and then hands the amount and the offer it was made for to the state. Both
    // come from the sheet, so a newer offer on the map does not change what is bid on.
    void submit()
    {
        // The sheet is on its way out after the first press: a second one sends nothing.
        if (m_submitted || m_cents <= 0)
            return;
        m_submitted = true;
        // The keypad counts in cents and the state takes whole units: 12550 becomes 125.5.
        const double amount = double(m_cents) / 100.0;
        // These copies are made before closing because closing may end the life of the sheet.
        // Nothing after close() may touch a member.
        const QPointer<NavigationModalState> state = m_state;
        const QJsonObject suggestion = m_suggestion;
        VelkaroBottomSheet::close(this);
        if (state)
            state->_submitAiBid(amount, suggestion);
    }

    QPointer<NavigationModalState> m_state;
    const QJsonObject m_suggestion;
    // Whole cents keep the typed amount exact; the conversion to a fraction happens once, on
    // submitting.
    qint64 m_cents = 0;
    bool m_submitted = false;
    VelkaroText *m_display;
    VelkaroButton *m_submit;
};

// Keeps the card over the map: small side margins, its top at 35 % of the screen's height.
class CardPlacer final : public QObject {
public:
    // The map area is the parent, so the placer lives as long as the map. The screen is watched as
    // well as the map because the card's top is derived from the screen's height. The closing
    // follow() picks up an offer that was already there before the signal was connected.
    CardPlacer(NavigationModal &screen, NavigationModalState &state, QWidget *mapArea)
        : QObject(mapArea), m_screen(&screen), m_state(&state), m_mapArea(mapArea)
    {
        mapArea->installEventFilter(this);
        screen.installEventFilter(this);
        connect(&state, &NavigationModalState::changed, this, [this] { follow(); });
        follow();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt has already stored the new geometry when these events arrive, so place() reads
        // up-to-date sizes. The event then goes on to its widget as usual. The card itself is not
        // watched, so moving it does not lead back here.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show)
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    // Runs on each change of the state and compares what it shows with what is on the map: no
    // offer removes the card, the same offer leaves it alone, another one replaces it.
    void follow()
    {
        if (!m_state || !m_screen)
            return;
        // Both are needed: the flag says that an offer is to be shown, and the suggestion supplies
        // its contents.
        const bool showing = m_state->_showLastMileSuggestion && m_state->_lastMileSuggestion;
        if (!showing) {
            if (m_card) {
                // deleteLater() waits for the event loop, so hiding makes the card vanish at once.
                // Deleting it directly would be wrong when this change was set off by one of the
                // card's own buttons, whose handler is still running.
                m_card->hide();
                m_card->deleteLater();
            }
            m_card = nullptr;
            // Forgetting the offer along with its card keeps the two in step.
            m_shown.reset();
            return;
        }
        // Same order, same values: the card stays as it is.
        if (m_card && m_shown == m_state->_lastMileSuggestion)
            return;
        // The old card may still be in the middle of a press, so it is deleted later; until then
        // the new one lies above it.
        if (m_card)
            m_card->deleteLater();
        // A copy and not a reference, so that the next change can be compared by value with what
        // the card was built from.
        m_shown = m_state->_lastMileSuggestion;
        m_card = _buildLastMileOrderCard(*m_state, AppSettings::instance().isLightMode(m_screen));
        m_card->setParent(m_mapArea);
        // setParent() leaves a widget hidden, so the card has to be shown after it has been moved
        // into the map area.
        m_card->show();
        m_card->raise();
        place();
    }

    // Sets the card's geometry in the map area's coordinates. It does nothing while there is no
    // card or once the screen or map is gone.
    void place()
    {
        if (!m_card || !m_screen || !m_mapArea)
            return;
        const int margin = 12;
        // A map 390 wide leaves 366 for the card; one narrower than the two margins gives 0
        // instead of a negative width.
        const int width = std::max(0, m_mapArea->width() - 2 * margin);
        // The 35 % is measured on the screen and then moved into the map's coordinates: on a
        // screen 800 high the line is at 280, and with the map starting at 100 the card's top is
        // 180. mapTo() requires the map area to be a descendant of the screen.
        const int top = int(std::lround(m_screen->height() * 0.35)) - m_mapArea->mapTo(m_screen, QPoint()).y();
        // Wrapped texts make the height depend on the width, so it is asked for at the width just
        // worked out; sizeHint() serves when the card has no such dependence.
        const int height = m_card->hasHeightForWidth() ? m_card->heightForWidth(width) : m_card->sizeHint().height();
        m_card->setGeometry(margin, top, width, height);
        m_card->raise();
    }

    QPointer<NavigationModal> m_screen;
    QPointer<NavigationModalState> m_state;
    QPointer<QWidget> m_mapArea;
    QPointer<QWidget> m_card;
    // The offer that `m_card` was built from, empty when no card is shown.
    std::optional<QJsonObject> m_shown;
};

} // namespace LastMileOffer

// Puts the card on the map and gives the state its way to open the bid sheet. Without a map area
// neither is set up.
void NavigationStopViews::installLastMileCard(NavigationModal &screen, NavigationModalState &state, QWidget *mapArea)
{
    if (!mapArea)
        return;
    // The result is not kept because the placer makes itself a child of `mapArea`, which deletes
    // it.
    new LastMileOffer::CardPlacer(screen, state, mapArea);
    QPointer<NavigationModal> guardScreen(&screen);
    QPointer<NavigationModalState> guardState(&state);
    // The state holds this callback, which may be called after the screen has gone, so both are
    // captured as guarded pointers and checked on each call. `suggestion` is copied into the sheet
    // and need not outlast the call.
    state.showLastMileBidSheet = [guardScreen, guardState](const QJsonObject &suggestion) {
        if (!guardScreen || !guardState)
            return;
        auto *sheet = new LastMileOffer::LastMileBidSheet(
            guardState, suggestion, AppSettings::instance().isLightMode(guardScreen));
        // The sheet belongs to this screen: it goes when the screen goes.
        // It closes on a later turn: the screen may be going inside a change of the navigator.
        QObject::connect(guardScreen, &QObject::destroyed, sheet, [sheet] {
            // With the sheet as the context of both the connection and the queued call, neither
            // runs once the sheet has been deleted, for example because the driver closed it
            // first.
            QMetaObject::invokeMethod(sheet, [sheet] { VelkaroBottomSheet::close(sheet); }, Qt::QueuedConnection);
        });
        // Shown after the connection is made, so the sheet is tied to the screen's life from the
        // moment it appears.
        VelkaroBottomSheet::show(guardScreen, sheet);
    };
}
