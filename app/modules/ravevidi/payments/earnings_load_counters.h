// Which load of each of the merchant's money figures is the latest, kept with the account
// page's state: an answer for an older load is dropped.
#pragma once

#include <QObject>

class RavevidiAccountPageState;

class EarningsLoadCounters final : public QObject {
    Q_OBJECT

public:
    explicit EarningsLoadCounters(RavevidiAccountPageState &page);

    // Raised by each load when it starts; an answer for an older number is dropped.
    int earningsGeneration = 0;
    int historyGeneration = 0;
    int waitingGeneration = 0;
};
