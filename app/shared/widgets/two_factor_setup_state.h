// The state of the two-factor set-up sheet: the code being typed, whether it shows, and saving.
//
// With the second factor on, the code kept on this device is loaded into the field. The code
// is masked until the user reveals it; a generated code (8 digits from the system's
// cryptographic source) shows at once, so it can be noted down. Saving takes exactly 8 digits
// and goes through the second-factor service. Nothing of the code is ever printed.
#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class TwoFactorSetupState : public QObject {
    Q_OBJECT

public:
    // Where the code comes from and goes to; the second-factor service unless a test says else.
    struct Service {
        std::function<QCoro::Task<std::optional<QString>>()> loadLocalCode;
        std::function<QCoro::Task<bool>(QString)> saveCode;
    };
    static Service defaultService();

    explicit TwoFactorSetupState(bool twoFactorEnabled, QObject *parent = nullptr, Service service = defaultService());

    static constexpr qsizetype codeLength = 8;

    bool twoFactorEnabled() const { return m_twoFactorEnabled; }
    const QString &code() const { return m_code; }
    // The field's text as typed (the field keeps it to digits).
    void setCode(const QString &code);
    bool isRevealed() const { return m_revealed; }
    void setRevealed(bool revealed);
    bool isSaving() const { return m_saving; }
    // Exactly 8 digits, and no save under way.
    bool canSave() const;

    // Fills in a fresh random code and shows it.
    void generate();
    // True once the code is saved. Refused (false, nothing sent) unless `canSave`.
    QCoro::Task<bool> save();

    // 8 digits, each from the system's cryptographic random source, uniformly.
    static QString randomCode();

signals:
    void changed();
    // The code was replaced from outside the field (loaded or generated).
    void codeReplaced(const QString &code);

private:
    QCoro::Task<void> _loadCurrentCode();
    void replaceCode(const QString &code);

    Service m_service;
    bool m_twoFactorEnabled;
    QString m_code;
    bool m_revealed = false;
    bool m_saving = false;
    bool m_edited = false;   // the user typed before the stored code arrived
};
