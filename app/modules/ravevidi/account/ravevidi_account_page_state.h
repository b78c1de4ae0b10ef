// The state of the merchant's account page and of every sheet opened from it: the merchant's
// profile (one map that the sections and sheets share), the followers, the business group, the
// earnings, payouts, wallet and payment methods, and which large sheet is open. It loads the
// profile and the registered loaders of the later sections (account_page_loaders.h) together,
// saves profile changes through one request, and uploads and removes the business logo.
//
// The profile's data is shown only when it came from the backend: a failed first load leaves
// `_userData` empty with `_loadError` set (the page offers to try again); a failed reload keeps
// the profile on screen. A request refused for the session (401 or 403 on the profile load or
// the logo upload) ends the session and reports `sessionExpired`.
//
// Banners go out as `notice`; the page shows them while it exists.
#pragma once

#include "modules/ravevidi/account/account_page_loaders.h"
#include "modules/ravevidi/records/ravevidi_account_data_record.h"
#include "platform/image_picker.h"
#include "shared/services/single_flight.h"
#include "shared/widgets/top_notification_state.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// The outcome of a profile change, as its banner said it.
struct ProfileUpdateOutcome {
    bool ok = false;
    QString message;
};

// The outcome of sending the logo.
struct LogoUploadResult {
    bool success = false;
    QString imageUrl;
    QString error;
    bool needsLogin = false;   // refused for the session (401 or 403)
};

class RavevidiAccountPageState final : public QObject {
    Q_OBJECT

public:
    // Starts the profile load and the registered loaders at once.
    explicit RavevidiAccountPageState(QObject *parent = nullptr);
    // The same with `loaders` in place of the registered ones (tests).
    RavevidiAccountPageState(QList<AccountLoader> loaders, QObject *parent);
    ~RavevidiAccountPageState() override;

    // --- the merchant and the page ---
    std::optional<RavevidiAccountDataRecord> _userData;
    bool _isLoading = true;            // a load runs while there is no profile yet
    bool _isInitialLoad = true;        // no profile load has ended yet
    QString _loadError;                // why the last profile load failed; empty when it did not
    bool _isRefreshing = false;        // a refresh runs (the refresh control shows it)
    // The four large sheets; while one is open the profile summary leaves the page.
    bool _isAppSettingsOpen = false;
    bool _isPersonalEditOpen = false;
    bool _isPaymentSettingsOpen = false;
    bool _isSecuritySettingsOpen = false;
    // A payment setup is known to exist: in the profile, or as a saved payment method.
    bool _hasPaymentSetup = false;
    bool _isChangingLogo = false;      // a logo upload or removal runs

    // --- community and business group (filled by their loaders) ---
    QList<QJsonObject> _followers;
    QJsonObject _followerStats{{QStringLiteral("followers_count"), 0}, {QStringLiteral("following_count"), 0}};
    std::optional<QJsonObject> _currentGroup;

    // --- earnings, payouts, wallet, payment methods (filled by their loaders and sheets) ---
    QJsonObject _earningsData{{QStringLiteral("totalEarnings"), 0.0},
                              {QStringLiteral("availableBalance"), 0.0},
                              {QStringLiteral("totalPayouts"), 0.0},
                              {QStringLiteral("totalWaitingCharges"), 0.0},
                              {QStringLiteral("lastUpdated"), QJsonValue::Null}};
    std::optional<QJsonObject> _groupEarnings;
    QList<QJsonObject> _recentPayouts;
    QList<QJsonObject> _earningsHistory;
    QList<QJsonObject> _waitingChargeDeductions;
    double _walletBalance = 0.0;
    QList<QJsonObject> _walletTransactions;
    QList<QJsonObject> _pendingShippingPayments;
    bool _walletLoaded = false;
    QString _defaultPaymentShipping = QStringLiteral("wallet");
    QList<QJsonObject> _savedPaymentMethods;
    // One run at a time of each action that moves money or payment details, and the sheet open
    // for it (keys below); a second tap or confirmation sends nothing.
    SingleFlight _moneyActions;
    static inline const QString instantPayoutKey = QStringLiteral("instantPayout");
    static inline const QString walletTopUpKey = QStringLiteral("walletTopUp");
    static inline const QString paymentMethodSaveKey = QStringLiteral("paymentMethodSave");
    static QString walletShippingKey(const QString &orderId) { return QStringLiteral("walletShipping:") + orderId; }

    // The profile as a map for the checks; nullptr without one.
    const QJsonObject *userMap() const { return _userData ? &_userData->json() : nullptr; }
    // Whether the profile summary shows: no large sheet is open.
    bool showsProfileSummary() const;
    enum class Sheet { appSettings, personalEdit, paymentSettings, securitySettings };
    // A large sheet opened or closed: sets its flag and redraws.
    void setSheetOpen(Sheet sheet, bool open);

    // --- loading ---
    // Every loader at once (the profile first); ends when all of them have ended.
    QCoro::Task<void> _refreshData();
    // The profile: `GET /api/users/profile`, then the after-profile steps and the payment
    // setup status. A later load supersedes the answer of one still running.
    QCoro::Task<void> _loadUserData();
    // A profile load (with its follow-up steps) runs.
    bool isProfileLoadRunning() const { return m_profileLoadsRunning > 0; }
    // The stored `auth_token` (the session's token when the keyring cannot be read); nothing
    // when there is none.
    QCoro::Task<std::optional<QString>> _getStoredToken();
    // A fresh token from `POST /api/auth/refresh-token`, kept as `auth_token` in the secure
    // store only; nothing on any failure (the stored token stays).
    QCoro::Task<std::optional<QString>> _refreshToken();
    // `_hasPaymentSetup` from the profile, else from the saved payment methods.
    QCoro::Task<void> _refreshPaymentSetupStatus();
    // The backend refused the session for good: signs out (`AppSettings::logout`) and reports
    // `sessionExpired`, once per page; the session ends even when the page goes meanwhile.
    QCoro::Task<void> endSession();

    // --- changes ---
    // Sends `fields` with `PUT /api/ravevidi/profile` and puts them into the profile once the
    // backend confirms. The merchant is the session's (a `userId` among the fields is ignored);
    // the second-factor code is never sent. Shows its banner: the success banner only when
    // `announceSuccess`.
    QCoro::Task<ProfileUpdateOutcome> _updateUserData(ProfileFields fields, bool announceSuccess = true);

    // A picture from the picker, checked (at most 5 MB, a JPEG, PNG, GIF or WebP file) and
    // uploaded; the profile is reloaded after. One logo change at a time.
    QCoro::Task<void> _uploadProfilePicture(ImageSource source);
    // Sends `picture` as the business logo; never fails.
    QCoro::Task<LogoUploadResult> _uploadImageToServer(QByteArray picture);
    // Clears `profilePic` and reloads the profile.
    QCoro::Task<void> _removeProfilePicture();

    // Sign-out has begun: the page shows no profile.
    void _clearForSignOut();

    // The helper object of type T that a later section keeps its own fields in: found, or made
    // with this state (`T(RavevidiAccountPageState &)`) and owned by it.
    template<typename T>
    T &part()
    {
        if (T *found = findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
            return *found;
        return *new T(*this);
    }

    // The largest logo accepted, in bytes.
    static constexpr qint64 maxLogoBytes = 5 * 1048576;
    // The media subtype of an image file by its content: "jpeg", "png", "gif" or "webp";
    // empty for anything else.
    static QByteArray imageSubtype(const QByteArray &picture);
    // The `userId` a profile change is sent for: the session's user id, else the profile's
    // user name, else its e-mail (blank values count as missing).
    std::optional<QString> profileIdentity() const;

signals:
    void changed();
    // A banner for the page.
    void notice(NotificationType type, const QString &message);
    // The session was refused and has been ended: the page shows the session-expired sheet.
    void sessionExpired();

private:
    // Starts the profile load and every other loader; the tasks end when they have.
    std::vector<QCoro::Task<void>> startLoaders();
    void announce(NotificationType type, const QString &message);

    QList<AccountLoader> m_loaders;
    int m_profileGeneration = 0;
    int m_profileLoadsRunning = 0;
    bool m_sessionEnded = false;
};
