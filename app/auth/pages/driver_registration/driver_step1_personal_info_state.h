// The state of the personal information page (step 1): the twelve texts, the country and dial
// code, the thirteen error marks, and the live availability checks of e-mail address and user
// name (800 ms after the last change, on the application clock; an answer counts only while
// the field still holds the text it was asked for and the page still exists). Continue
// validates, settles both availabilities, then merges the twelve step-1 keys into the record
// and calls `onNext`. Built anew whenever the page is shown: it restores from the record, the
// passwords excepted, and starts no check for restored text. Dropping it mid-debounce or
// mid-request writes nothing and shows nothing.
#pragma once

#include "auth/pages/driver_registration/driver_registration_record.h"
#include "auth/pages/driver_registration/driver_step1_rules.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class DriverStep1PersonalInfoState final : public QObject {
    Q_OBJECT

public:
    enum class Field { FirstName, LastName, Birthdate, Email, Phone, Username, Password, Confirmation, Street,
                       StreetNumber, ZipCode, City };

    DriverStep1PersonalInfoState(DriverRegistrationRecord initialData, std::function<void()> onNext,
                                 QObject *parent = nullptr);

    DriverRegistrationRecord initialData;
    std::function<void()> onNext;

    QString text(Field field) const;
    // The view's field changed (after its formatters).
    void setText(Field field, const QString &text);

    std::optional<QString> _selectedCountry;
    QString _selectedDialCode = QStringLiteral("+1");
    QString _selectedIsoCode = QStringLiteral("US");
    DriverPersonalRules::Marks _errors{};

    bool _isCheckingUsername = false;
    std::optional<bool> _isUsernameAvailable;
    QString _lastCheckedUsername;
    bool _isCheckingEmail = false;
    std::optional<bool> _isEmailAvailable;
    QString _lastCheckedEmail;

    // The pickers' choices.
    void setBirthdate(const QDate &date);
    void selectCountry(const QString &name);
    // Sets dial and ISO code and empties the number (its rules follow the dial code).
    void selectDialCode(const DriverCountry &country);

    QCoro::Task<void> _checkUsernameLive(QString text);
    QCoro::Task<void> _checkEmailLive(QString text);
    QCoro::Task<bool> _checkUsernameAvailability(QString username);
    QCoro::Task<void> _validateAndContinue();
    bool isContinuing() const { return m_continuing; }

signals:
    void changed();
    // Only the state writes the number field's text by itself (a new dial code empties it).
    void phoneCleared();
    void errorShown(const QString &text);
    void successShown(const QString &text);
    // The explicit user-name check's sheet: a spinner that cannot be dismissed.
    void loadingSheetShown();
    void loadingSheetClosed();

private:
    void _loadInitialData();
    void _setupUsernameListener();
    void _setupEmailListener();
    void onUsernameChanged();
    void onEmailChanged();

    // The e-mail and the user name are checked live alike: each with its debounce timer, its
    // three fields, its mark, its request and its log lines.
    struct LiveCheck {
        QTimer *timer;
        bool &checking;
        std::optional<bool> &available;
        QString &lastChecked;
        DriverPersonalRules::Mark mark;
        QString path;
        QString key;
        const char *checkingLine;
        const char *statusLine;
    };
    LiveCheck liveCheckOf(Field field);
    // The field changed: its check waits for the debounce when `worthChecking` (and it was not
    // already answered for this text), else it is forgotten.
    void restartLiveCheck(Field field, bool worthChecking);
    QCoro::Task<void> checkLive(Field field, QString value);

    std::array<QString, 12> m_texts;
    QTimer *_usernameCheckTimer;
    QTimer *_emailCheckTimer;
    bool m_listening = false;
    bool m_continuing = false;
};
