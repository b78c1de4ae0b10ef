// The state of the merchant registration: four pages (account, company, review, e-mail
// verification), the live availability checks of user name and e-mail, the registration and
// the verification that starts the new merchant's session. No widgets: the view shows the
// page `_currentPage` names and forwards the user's typing and presses.
#pragma once

#include "auth/pages/register_form.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

class RegisterPageState final : public QObject {
    Q_OBJECT

public:
    enum Page { AccountPage = 0, CompanyPage = 1, ReviewPage = 2, VerificationPage = 3 };
    static constexpr int pageCount = 4;

    explicit RegisterPageState(QObject *parent = nullptr);

    int _currentPage = AccountPage;

    // Page 0. The setters keep what the fields keep (see RegisterForm's filters).
    QString _username;
    QString _firstName;
    QString _lastName;
    QString _email;
    QString _password;
    QString _birthdate;                   // "YYYY-MM-DD", set by the picker
    std::optional<bool> _usernameAvailable;   // nothing: unknown
    bool _checkingUsername = false;
    std::optional<bool> _emailAvailable;
    bool _checkingEmail = false;

    // Page 1.
    QString _companyName;
    QString _description;
    QString _street;
    QString _houseNumber;
    QString _zip;
    QString _city;
    QString _region;
    QString _phone;                       // grouped by `_phoneCountry`
    QString _website;
    QString _ein;
    RegisterCountry _phoneCountry = RegisterForm::defaultCountry();
    QString _ravevidiCountry = RegisterForm::defaultCountry().name;
    QString _ravevidiSize = RegisterForm::businessSizes().first();

    // Page 2.
    bool _termsAccepted = false;
    bool _isSubmitting = false;

    // Page 3.
    QString _code;                        // digits only, at most eight
    bool _isVerifying = false;
    bool _isResending = false;
    QString _registeredUsername;
    QString _registeredEmail;

    enum class Field { Username, FirstName, LastName, Email, Password, CompanyName, Description, Street,
                       HouseNumber, Zip, City, Region, Phone, Website, Ein, Code };
    // The user typed: the field's new text. Returns what the field keeps (the view shows that).
    QString setText(Field field, const QString &text);
    QString text(Field field) const;

    void setBirthdate(const QDate &date);
    void setPhoneCountry(const RegisterCountry &country);
    void setRavevidiCountry(const RegisterCountry &country);
    void setRavevidiSize(const QString &size);
    // The business-country picker marks the country of that name, else the phone country.
    RegisterCountry ravevidiCountryPickerSelection() const;
    void toggleTerms();
    // The terms and privacy pages, in the browser.
    void openTerms();
    void openPrivacy();

    // The bottom button: `_next` on pages 0 and 1, `_submit` on 2, `_verifyCode` on 3.
    void _next();
    void _back();
    QCoro::Task<void> _submit();
    QCoro::Task<void> _verifyCode();
    QCoro::Task<void> _resendCode();
    void press();

    QString _buildRavevidiAddress() const;
    QString _fullPhoneWithCountry() const;

signals:
    void changed();
    void errorShown(const QString &text);
    void successShown(const QString &text);
    // Back from the first page: the screen closes.
    void closeRequested();
    // The new merchant is signed in: this screen's route becomes "/main".
    void mainRequested();
    // The code field takes the focus (after the verification page has come).
    void codeFocusRequested();

private:
    void _onUsernameChanged();
    void _onEmailChanged();
    void _onPhoneChanged();
    QCoro::Task<void> _checkUsername(QString username, quint64 check);
    QCoro::Task<void> _checkEmail(QString email, quint64 check);
    void goToPage(int page);
    QString *fieldText(Field field);

    QTimer _usernameDebounce;
    QTimer _emailDebounce;
    QString m_pendingUsername;
    QString m_pendingEmail;
    // Only the answer to the latest check counts: an older one arriving late changes nothing.
    quint64 m_usernameCheck = 0;
    quint64 m_emailCheck = 0;
};
