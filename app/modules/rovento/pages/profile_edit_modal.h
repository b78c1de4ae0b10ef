// The driver's profile editor sheet: the step's title and subtitle with the three step marks,
// the step's content (personal data, address, documents), and "Back" with "Continue" or
// "Save Profile". Its values live in a `ProfileEditModalState`; the prefix, country, date and
// source sheets open over it. A save sends through the page and closes the sheet once the
// backend has taken it; a failed one keeps everything typed and shows why.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>
#include <optional>

class ProfileEditModalState;
class QStackedLayout;
class RoventoAccountPage;
class VelkaroButton;
class VelkaroText;
class VelkaroTextField;

class ProfileEditModal final : public QWidget {
    Q_OBJECT

public:
    // The editor of `userData` (the page's data as it stands when the sheet opens).
    explicit ProfileEditModal(const std::optional<QJsonObject> &userData, bool isLight, QWidget *parent = nullptr);

    ProfileEditModalState *state() const { return m_state; }
    VelkaroButton *primaryButton() const { return m_primary; }
    VelkaroButton *backButton() const { return m_back; }
    // The text field of a step's field ("firstName", "phone", "street", ...).
    VelkaroTextField *field(const QString &name) const { return m_fields.value(name); }

    // Opens the editor on `page` (the page sheet convention: the header hidden while it is open).
    static ProfileEditModal *_showProfileEditModal(RoventoAccountPage &page);

    // The selectors and sheets opened over the editor.
    void _showPhonePrefixSelector();
    void _showCountrySelector();
    void _selectDateIOS();
    void chooseDocumentSource(int side);

private:
    QWidget *_buildPersonalInfoStep();
    QWidget *_buildAddressStep();
    QWidget *_buildDocumentsStep();
    QWidget *_buildTextField(const QString &name, const QString &label, QString *value, QWidget *parent);
    QWidget *tapField(const QString &name, QWidget *parent, std::function<void()> onTap, VelkaroText **text);
    QWidget *_buildDocumentCard(const QString &title, const QString &subtitle, int firstSide, QWidget *parent);
    void refresh();

    bool m_isLight;
    ProfileEditModalState *m_state;
    VelkaroText *m_title;
    VelkaroText *m_subtitle;
    QWidget *m_marks;
    QStackedLayout *m_steps;
    QHash<QString, VelkaroTextField *> m_fields;
    QHash<QString, VelkaroText *> m_errors;
    VelkaroText *m_prefixText = nullptr;
    VelkaroText *m_dateText = nullptr;
    VelkaroText *m_countryText = nullptr;
    QList<QWidget *> m_tiles;
    VelkaroText *m_saveError;
    VelkaroButton *m_back;
    VelkaroButton *m_primary;
};
