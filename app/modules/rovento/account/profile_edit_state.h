// The working values of the driver's profile editor, from the moment its sheet opens until it
// closes: three steps (personal data, address, documents), filled once from the page's user
// map when the sheet opens, and handed back as one result map by a successful save.
//
// - Each step is checked before it is left: "Continue" stays on a step whose fields fail, with
//   the messages in `fieldErrors`; the save checks all three steps and the date of birth, and
//   goes back to the first step that fails.
// - The four document tiles: a pick shows the picture at once and uploads it through the one
//   document client. Only the latest pick of a tile sets its URL when its upload ends; a
//   failed upload returns the tile to what a save would send (the previous URL, or none) and
//   says so. Saving does not wait for uploads still running.
// - Nothing reaches the page before the save; closing the sheet drops everything, and a pick or
//   an upload that ends after that stores nothing and shows nothing.
#pragma once

#include "modules/rovento/account/profile_edit_saving.h"
#include "modules/rovento/account/profile_editor_rules.h"
#include "shared/widgets/top_notification_state.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDate>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class ProfileEditModalState final : public QObject {
    Q_OBJECT

public:
    static constexpr int stepCount = 3;

    enum class DocumentSide { frontId, backId, frontLicense, backLicense };

    // `userData` is the page's user map as it stands when the sheet opens (none: empty).
    explicit ProfileEditModalState(const std::optional<QJsonObject> &userData, QObject *parent = nullptr);

    // Step 1.
    QString firstName;
    QString lastName;
    QString email;
    QString phoneNumber;     // without its prefix
    QString dateOfBirthText; // the date field's text
    // Step 2.
    QString street;
    QString streetNumber;
    QString city;
    QString zipCode;

    QString _selectedPhonePrefix = QString(ProfileEditorRules::defaultPrefix);
    QString _selectedCountry = QString(ProfileEditorRules::defaultCountry);
    std::optional<QDate> _dateOfBirth;
    int _currentStep = 1;
    QString _initialFirstName;
    QString _initialLastName;

    // The picture a tile shows while the editor is open, and the stored URL a save sends.
    QByteArray pictureOf(DocumentSide side) const { return m_pictures.value(side); }
    std::optional<QString> urlOf(DocumentSide side) const;
    // The address a tile's stored URL is fetched from (empty without one).
    QString imageUrlOf(DocumentSide side) const;

    // Titles of the frame.
    QString _getStepTitle() const;
    QString _getStepSubtitle() const;

    // The messages of the current step's fields, by field name ("firstName", "phone", ...);
    // filled when the step is checked and emptied as soon as a value changes.
    const QHash<QString, QString> &fieldErrors() const { return m_fieldErrors; }

    // "Continue" (checks the step first), "Save Profile" on step 3, and "Back".
    void _nextStep();
    void _previousStep();
    // The choices of the selectors and the date sheet.
    void choosePrefix(const QString &prefix);
    void chooseCountry(const QString &country);
    void chooseDate(const QDate &date);
    // A field was typed into: clears the stale messages.
    void touch();

    // Checks every step and the date, then hands the result over (`saved`) and, with a save
    // action, sends it: one at a time; the editor stays open, with the reason, when it fails.
    void _saveProfile();
    using SaveAction = std::function<QCoro::Task<ProfileSaveOutcome>(QJsonObject result, QPointer<QObject> requester)>;
    void setSaveAction(SaveAction action) { m_saveAction = std::move(action); }
    bool isSaving() const { return m_saving; }
    QString saveError() const { return m_saveError; }
    // The result a save hands to the page (see the class comment).
    QJsonObject resultMap() const;

    // A tile's pick (from the photo library) and its upload.
    QCoro::Task<void> _captureIdPhoto(const QString &side);
    QCoro::Task<void> _captureLicensePhoto(const QString &side);

    static QString _countryToFlag(const QString &country) { return ProfileEditorRules::flagForCountry(country); }
    // The uploader's name the document store is told: `user_id`, else `userId`, else `id`.
    QString uploaderName() const { return m_uploader; }
    int uploadsRunning() const { return m_uploadsRunning; }

signals:
    void changed();
    void notice(NotificationType type, const QString &message);
    // A save passed its checks with `result`.
    void saved(const QJsonObject &result);
    // The save went through: the sheet closes.
    void done();

private:
    // The messages of one step's fields; empty when the step passes.
    QHash<QString, QString> errorsOfStep(int step) const;
    QCoro::Task<void> submit(QJsonObject result);
    QCoro::Task<void> capture(DocumentSide side);
    std::optional<QString> &urlField(DocumentSide side);

    QString m_storedPhone;
    QString m_openingCountry;
    bool m_dateWrittenDayFirst = false;
    QString m_uploader;
    QHash<DocumentSide, QByteArray> m_pictures;
    QHash<DocumentSide, int> m_pickGeneration;
    std::optional<QString> _frontIdImageUrl;
    std::optional<QString> _backIdImageUrl;
    std::optional<QString> _frontLicenseImageUrl;
    std::optional<QString> _backLicenseImageUrl;
    QHash<QString, QString> m_fieldErrors;
    int m_uploadsRunning = 0;
    SaveAction m_saveAction;
    bool m_saving = false;
    QString m_saveError;
};

inline size_t qHash(ProfileEditModalState::DocumentSide side, size_t seed = 0)
{
    return ::qHash(int(side), seed);
}
