// The two sheets of an AI order suggestion: the offer itself (route, distances, vehicle, a bid
// field and Skip / Place Bid) and the keypad on which the driver types the bid in cents.
// Both draw what they are given and hand the driver's choice back; the suggestions' state
// decides what happens next.
#pragma once

#include "modules/rovento/shell/suggestion_rules.h"
#include "shared/widgets/velkaro_icons.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>

class VelkaroButton;
class VelkaroText;

namespace AiSuggestionSheets {

// A chip of the offer: the icon, the value in bold and a small label under it, tinted in
// `colour` (none: the faint ink of the light or dark theme).
QWidget *_buildAiInfoChip(VelkaroIcon icon, bool isLightMode, const QString &value, const QString &label,
                          std::optional<QColor> colour = std::nullopt);

} // namespace AiSuggestionSheets

class AiSuggestionSheet final : public QWidget {
    Q_OBJECT

public:
    // The value the sheet closes with when the driver chooses "Place Bid"; "Skip" closes it
    // with none.
    static inline const QString placeBidResult = QStringLiteral("placeBid");

    // `onEnterBid` runs when the driver clicks the bid field (the sheet stays open).
    AiSuggestionSheet(const SuggestionRules::SuggestionTexts &texts, bool isLightMode,
                      std::function<void()> onEnterBid, QWidget *parent = nullptr);

    QWidget *bidField() const { return m_bidField; }
    VelkaroButton *skipButton() const { return m_skip; }
    VelkaroButton *placeBidButton() const { return m_placeBid; }

private:
    QWidget *m_bidField;
    VelkaroButton *m_skip;
    VelkaroButton *m_placeBid;
};

class AiBidKeypadSheet final : public QWidget {
    Q_OBJECT

public:
    // `onSubmit` gets the bid in US dollars, once: the sheet closes as it hands it over.
    AiBidKeypadSheet(const SuggestionRules::SuggestionTexts &texts, bool isLightMode,
                     std::function<void(double bidDollars)> onSubmit, QWidget *parent = nullptr);

    const SuggestionRules::BidCents &bid() const { return m_bid; }
    // The key for `digit` (0 to 9), or the backspace key for -1.
    VelkaroButton *key(int digit) const;
    VelkaroButton *submitButton() const { return m_submit; }
    VelkaroText *bidDisplay() const { return m_display; }

private:
    void pressDigit(int digit);
    void pressBackspace();
    void submit();
    void refresh();

    SuggestionRules::BidCents m_bid;
    std::function<void(double)> m_onSubmit;
    bool m_submitted = false;
    VelkaroText *m_display;
    VelkaroButton *m_submit;
    QList<VelkaroButton *> m_keys;   // 0 to 9, then backspace
};
