// The vehicle wizard's sheet, as tall as the window: the header (the step's badge, title and
// subtitle, the four progress dots and "Step n of 4") scrolling with the step's content, and
// over the lower edge the action bar ("Back" from step 2 on, then "Continue" or, on step 4,
// "Add Vehicle" / "Update Vehicle"). Its values live in an `AddVehicleModalState`; the make,
// model, type and unit choosers and the load-section sheets open over it.
//
// Step 2's licence plate block (region, plate, state or country, plate photos) and step 4's
// document tiles are built by `buildLicensePlateBlock` and `buildVehicleDocumentsStep`, each
// in a file of its own; they read and write the same state.
#pragma once

#include <QColor>
#include <QJsonObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text_field.h"

class AddVehicleModalState;
class QScrollArea;
class QStackedLayout;
class VelkaroButton;
class VelkaroText;

class AddVehicleModal final : public QWidget {
    Q_OBJECT

public:
    using SaveCallback = std::function<void(const QJsonObject &vehicle)>;

    // `existingVehicle` none: a new vehicle. `onSave` receives the vehicle map once the submit
    // has closed the sheet; it is not called when the sheet is dismissed.
    AddVehicleModal(bool isLight, std::optional<QJsonObject> existingVehicle, std::optional<QJsonObject> userData,
                    SaveCallback onSave, QWidget *parent = nullptr);
    ~AddVehicleModal() override;

    bool isLight() const { return m_isLight; }
    AddVehicleModalState *state() const { return m_state; }
    VelkaroButton *primaryButton() const { return m_primary; }
    VelkaroButton *backButton() const { return m_back; }

    // --- the choosers (sheets over the wizard) ---
    void _showMakeSelector();
    void _showModelSelector();
    void _showVehicleTypeSelector();
    void _showUnitSelector(std::function<void(const QString &)> onSelected, const QStringList &units,
                           const QString &currentUnit, const QString &title);

    // --- the field builders the steps share ---
    QWidget *_buildSectionHeader(const QString &title, QWidget *parent);
    struct TextFieldOptions {
        VelkaroTextField::KeyboardType keyboardType = VelkaroTextField::KeyboardType::Default;
        std::optional<int> maxLength;
        VelkaroTextField::Capitalization textCapitalization = VelkaroTextField::Capitalization::None;
        std::function<std::optional<QString>(const QString &)> validator;
        TextInputFormatters inputFormatters;
    };
    // A field on one of the state's editable texts (`text` points into the state).
    QWidget *_buildModernTextField(QString *text, VelkaroIcon icon, const QString &label, const QString &objectName,
                                   const TextFieldOptions &options, QWidget *parent);
    // A selector field: the value, or "Select <label>" when none is chosen; inert without onTap.
    QWidget *_buildModernDropdown(VelkaroIcon icon, const QString &label, std::function<std::optional<QString>()> value,
                                  std::function<void()> onTap, const QString &objectName, QWidget *parent);
    QWidget *_buildUnitChip(std::function<QString()> unit, std::function<void()> onTap, const QString &objectName,
                            QWidget *parent);
    // A selectable row of the choosers: the label, bolder and on the primary colour when selected.
    QWidget *_buildSettingsStyleOption(bool selected, std::function<void()> onPressed, const QString &label,
                                       QWidget *parent);

    // --- load sections and the temperature range ---
    QWidget *_buildVehicleSectionsUI(QWidget *parent);
    // The truck drawing and one row per section (tap: edit; long press or swipe: delete).
    QWidget *_buildTruckWithSections(QWidget *parent);
    QWidget *_buildTemperatureRangeWidget(QWidget *parent);
    void _showAddSectionModal();
    void _editSection(qsizetype index);
    void _confirmDeleteSection(qsizetype index);

    // A text from the lookup of the sheet's place.
    QString text(QStringView key) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

signals:
    // The state's fields changed: every part of the sheet that shows them refreshes.
    void refreshed();

private:
    QWidget *buildIdentityStep();
    QWidget *buildDetailsStep();
    QWidget *buildCapacityStep();
    QWidget *buildDocumentsStep();
    QWidget *buildConfirmationRow(const QString &objectName, std::function<bool()> isSet, std::function<void()> toggle,
                                  QWidget *content, QWidget *parent);
    // The add and edit sheets: amount, its share (red with "Exceeds capacity" when `over`),
    // name, and the button that hands share and name to `confirm` and closes the sheet.
    QWidget *buildSectionSheet(const QString &objectName, const QString &title, const QString &line,
                               const QString &amountText, bool focusAmount, const QString &nameText,
                               const QString &nameHint, const QString &confirmLabel,
                               std::function<bool(double share)> over, QColor shareColour,
                               std::function<void(double share, const QString &name)> confirm);
    void refresh();
    void submit(const QJsonObject &vehicle);

    bool m_isLight;
    AddVehicleModalState *m_state;
    SaveCallback m_onSave;
    QScrollArea *m_scroll = nullptr;
    QStackedLayout *m_steps = nullptr;
    VelkaroText *m_badge = nullptr;
    VelkaroText *m_title = nullptr;
    VelkaroText *m_subtitle = nullptr;
    VelkaroText *m_stepLabel = nullptr;
    QWidget *m_dots = nullptr;
    VelkaroButton *m_back = nullptr;
    VelkaroButton *m_primary = nullptr;
    int m_shownStep = 0;
};

// Step 2's licence plate field: the region chips, the plate face with the plate number, the
// state or country tile, and the front and rear plate photos.
QWidget *buildLicensePlateBlock(AddVehicleModal &modal, QWidget *parent);
// Step 4's document tiles: the vehicle registration and the insurance proof, with their
// section headers.
QWidget *buildVehicleDocumentsStep(AddVehicleModal &modal, QWidget *parent);
