// The carbon footprint sheet's state: its own copy of the readings (taken when it opens, so a
// page load finishing meanwhile does not reach it), the one row being edited with the texts of
// its two fields, and the certificate. Every save and removal is applied here first and then
// handed to the page's callbacks, which store and send it; the sheet never learns how that went.
//
// A field the driver leaves as it was shown saves the reading as stored, so opening a month in
// miles and saving it again does not move it by rounding.
#pragma once

#include "modules/rovento/account/mileage_rules.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class CarbonFootprintModalState final : public QObject {
    Q_OBJECT

public:
    using SaveAction = std::function<void(const QString &monthKey, double startKm, double endKm)>;
    using DeleteAction = std::function<void(const QString &monthKey)>;

    CarbonFootprintModalState(MileageEntries entries, SaveAction onSave, DeleteAction onDelete,
                              QObject *parent = nullptr);

    MileageEntries _entries;
    std::optional<QString> _editingMonth;
    QString _startText;   // the start field of the edited row
    QString _endText;     // its end field

    QStringList _last12MonthKeys() const;
    QString _currentMonthKey() const;
    static QString _formatMonth(const QString &key) { return MileageRules::formatMonth(key); }
    // CO₂ of the months of the list that have a pair.
    double total12() const;

    void _startEditing(const QString &monthKey, bool useMiles);
    void stopEditing();
    void setFieldTexts(const QString &start, const QString &end);
    // False (with a banner) when a field does not read or the end lies below the start.
    bool _saveMonth(const QString &monthKey, bool useMiles);
    void _deleteMonth(const QString &monthKey);
    // Builds the certificate of the recorded months among the last 12 and hands it to the share
    // facility; a warning banner when there are none.
    QCoro::Task<void> _downloadCertificate();

    // Certificates being built or shared (what a test waits for).
    static int certificatesInFlight() { return s_certificatesInFlight; }

signals:
    void changed();
    void notice(NotificationType type, const QString &message);

private:
    SaveAction m_onSave;
    DeleteAction m_onDelete;
    // What `_startEditing` put in the fields, and the stored kilometres behind it.
    QString m_shownStart;
    QString m_shownEnd;
    std::optional<MileageRules::Reading> m_shownReading;
    static inline int s_certificatesInFlight = 0;
};
