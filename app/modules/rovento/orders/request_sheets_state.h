// The states of the two small sheets of the orders page: "Request Settings" (the transport
// price per kilometre or mile and the cleaning certificate price, typed from the right) and
// "Join Order" (one security code). Each lives as long as its sheet; what a request answers
// after its sheet closed touches nothing of the sheet. They ask the page state for the
// requests, so tests drive them without a window.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

class RoventoOrdersPageState;

class RequestPricingSheetState final : public QObject {
    Q_OBJECT

public:
    // Takes the page's prices as they stand: the transport price in the user's distance unit.
    explicit RequestPricingSheetState(RoventoOrdersPageState *page, QObject *parent = nullptr);

    const bool miles;               // fixed when the sheet opens
    const double initialPrice;      // the per-km price in the selected unit
    QString unitWord() const;       // "mile" or "kilometer"
    const QString &priceText() const { return m_priceText; }
    const QString &cleaningText() const { return m_cleaningText; }
    bool isSaving() const { return m_saving; }

    QString priceHint() const;      // "Price per kilometer ($)"
    QString cleaningHint() const;   // "Cleaning certificate price ($)"
    // What the typed price is stored as: "Shown & Stored: 1.20 $/km", or per mile and per km.
    QString conversionLine() const;

    // The fields' texts as the formatters left them; the price redraws the sheet, the cleaning
    // price does not.
    void setPriceText(const QString &text);
    void setCleaningText(const QString &text);

    // Checks both values, saves them and closes the sheet; a refusal keeps what was typed.
    // A field left as it opened saves the page's stored value, not its rounded text.
    QCoro::Task<void> save();

signals:
    void changed();
    void closeRequested();

private:
    QPointer<RoventoOrdersPageState> m_page;
    const double m_storedPricePerKm;
    const double m_storedCleaningPrice;
    const QString m_initialPriceText;
    const QString m_initialCleaningText;
    QString m_priceText;
    QString m_cleaningText;
    bool m_saving = false;
};

class JoinOrderSheetState final : public QObject {
    Q_OBJECT

public:
    explicit JoinOrderSheetState(RoventoOrdersPageState *page, QObject *parent = nullptr);

    const QString &code() const { return m_code; }
    void setCode(const QString &code) { m_code = code; }
    bool isJoining() const { return m_isJoining; }

    // Join: a blank code only warns; otherwise the page sends it, both buttons idle meanwhile.
    QCoro::Task<void> join();
    // Cancel: closes the sheet unless a join runs.
    void cancel();
    // Closes the sheet (the page, once a join succeeded).
    void close() { emit closeRequested(); }

signals:
    void changed();
    void closeRequested();

private:
    QPointer<RoventoOrdersPageState> m_page;
    QString m_code;
    bool m_isJoining = false;
};
