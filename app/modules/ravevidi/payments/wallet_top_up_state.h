// The wallet top-up sheet's state: the amount typed as cents, the fixed amounts, the chosen
// payment method and the top-up request. Amounts are US dollars, the currency the wallet is
// charged in, whatever currency the rest of the application shows.
#pragma once

#include "modules/ravevidi/records/payment_method_record.h"
#include "shared/widgets/text_input_formatter.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class RavevidiAccountPageState;

class WalletTopUpState final : public QObject {
    Q_OBJECT

public:
    // Starts loading the saved payment methods.
    explicit WalletTopUpState(RavevidiAccountPageState &page, QObject *parent = nullptr);

    static constexpr std::array<int, 4> presets{50, 100, 250, 500};
    // "$250": a fixed amount's label.
    static QString presetLabel(int amount);
    // "$12.50" in the number format in effect.
    static QString usd(double amount);

    // The amount field's text; the view keeps it in step through `amountFormatter`.
    QString amountText;
    bool isLoading = false;                       // `topUpState` "loading"
    std::optional<QString> selectedMethodId;      // the tile the merchant tapped
    QList<PaymentMethodRecord> savedMethods;
    bool methodsLoaded = false;

    // The amount field's rule: digits count as cents in the number format in effect; the first
    // edit after a fixed amount starts a new amount.
    std::shared_ptr<TextInputFormatter> amountFormatter();
    // A fixed amount: the field shows it as a whole number.
    void choosePreset(int amount);
    void setAmountText(const QString &text);

    // The tile drawn as selected (the one tapped, else the first) and the id that is sent.
    std::optional<QString> effectiveMethodId() const;
    void selectMethod(const QString &id);

    // The amount of the field; none when it is no number above 0.
    std::optional<double> amount() const;

    struct Result {
        bool success = false;
        QString message;    // the banner
    };
    // `POST /api/wallet/topup-checkout`. On success the page's wallet is brought up to date
    // (and reloaded) before the result arrives. Nothing is sent while a request runs.
    QCoro::Task<std::optional<Result>> payNow();

signals:
    void changed();

private:
    QCoro::Task<void> loadMethods();
    QPointer<RavevidiAccountPageState> m_page;
    QString m_presetText;    // the text a fixed amount put in; empty once edited
    friend class TopUpAmountFormatter;
};
