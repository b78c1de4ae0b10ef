// The AI order suggestions of the driver shell: every 120 s (first 15 s after the shell opens)
// the best open delivery near the driver is offered in a sheet, for a bid or an acceptance.
//
// What it holds: the order ids offered within the last 1800 s (`_mutedAiOrderIds`), the start
// of the last check that passed its guards (`_lastAiCheckAt`; at most one check per 90 s), and
// whether a check runs or its sheet is open. A check never shows an error: the guards end it
// silently, unexpected failures are printed. The driver's bid ends in a banner.
//
// Lives as long as the shell view that creates it (its parent); sheets and banners show over
// that view. When the shell goes, its timers go with it, its open sheets close, and a check or
// bid still waiting for an answer ends without showing anything.
#pragma once

#include "modules/rovento/records/last_mile_opportunity_record.h"
#include "modules/rovento/records/vehicle_record.h"
#include "shared/widgets/velkaro_icons.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

class QTimer;

class AiOrderSuggestions final : public QObject {
    Q_OBJECT

public:
    // Starts the 120 s timer and the first check 15 s later.
    explicit AiOrderSuggestions(QWidget *shell);
    ~AiOrderSuggestions() override;

    QSet<qint64> _mutedAiOrderIds;
    std::optional<QDateTime> _lastAiCheckAt;
    bool _aiCheckRunning = false;
    bool _aiSheetVisible = false;
    QTimer *_aiSuggestionTimer;

    // One check; ends at once while another runs or its sheet is open.
    QCoro::Task<void> _checkAiOrderSuggestions();
    static bool _isExpectedAiLocationFailure(const QString &error);
    static double _calcDistanceMeters(double latitude1, double longitude1, double latitude2, double longitude2);

    // The sheet offering `best` (with its distances added); ends when the sheet closes.
    QCoro::Task<void> _showAiOrderSuggestionSheet(LastMileOpportunityRecord best, std::optional<VehicleRecord> vehicle);
    // Opens the keypad for a bid on `best` over whatever is shown; every opening starts at 0.
    void _showAiBidNumpad(bool isLightMode, const LastMileOpportunityRecord &best,
                          const std::optional<VehicleRecord> &vehicle, const QString &pickupAddress,
                          const QString &deliveryAddress, double distanceToPickup, double tripLength,
                          double orderValue);
    // Bids `bidDollars` on the order's open auction, or accepts the order at that price when it
    // has none; reports by a banner. A second call while one runs sends nothing.
    QCoro::Task<void> _submitAiBid(LastMileOpportunityRecord best, std::optional<VehicleRecord> vehicle,
                                   double bidDollars);
    static VelkaroIcon _getVehicleIcon(const QString &vehicleType);

    bool isSubmittingBid() const { return m_bidRunning; }
    // The open sheets, if any.
    QWidget *suggestionSheet() const { return m_suggestionSheet; }
    QWidget *bidKeypad() const { return m_bidKeypad; }

signals:
    // A call of the check has ended, whatever it found or wherever it stopped (also one that
    // found another check running and did nothing).
    void checkFinished();
    // A bid or acceptance has ended and its banner is up.
    void bidFinished();

private:
    // Where a check stopped: clears the running flag and tells.
    void endCheck();
    void unmuteLater(qint64 orderId);

    QPointer<QWidget> m_shell;
    QPointer<QWidget> m_suggestionSheet;
    QPointer<QWidget> m_bidKeypad;
    bool m_bidRunning = false;
};
