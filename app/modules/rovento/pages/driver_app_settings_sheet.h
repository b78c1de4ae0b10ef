// The driver's "App Settings" sheet, opened from the account page's Settings section: one
// scrolling list of nine sections — appearance, the driver switches, the waiting time, the
// Motion Dock, the location permission, language and formats, units, clearing the saved
// navigation, and the legal pages with the version.
//
// It draws `DriverAppSettingsState` (the page's switches, permission and waiting settings) and
// `AppSettings` (the display settings), and redraws whenever either changes or the language
// does. Pickers, the language sheet, the waiting edit sheet and the clearing's confirmation
// open above it and close by themselves; this sheet stays open under them. While it is open the
// page's header is hidden and the shell's sheet flag is raised, however it closes.
#pragma once

#include "shared/navigation/route_result.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class DriverAppSettingsState;
class QVBoxLayout;
class RoventoAccountPage;
class VelkaroListTile;

class DriverAppSettingsSheet final : public QWidget {
    Q_OBJECT

public:
    explicit DriverAppSettingsSheet(RoventoAccountPage &page, QWidget *parent = nullptr);

    // Reads the switches (once per page), raises the page's sheet convention and opens the
    // sheet as tall as the window.
    static void _showAppSettingsModal(RoventoAccountPage &page);
    // The edit sheet of one waiting value: "Save" hands the trimmed text to `onSave` and
    // closes, whatever `onSave` makes of it.
    static RouteFuture _showWaitingTimeEditDialog(const QWidget *context, const QString &title, const QString &initialText,
                                                  const QString &suffix, std::function<void(const QString &)> onSave);

protected:
    void changeEvent(QEvent *event) override;

private:
    using Refresher = std::function<void()>;

    void refresh();
    QVBoxLayout *addSection(QVBoxLayout *list, const QString &name, std::function<QString()> header);
    VelkaroListTile *addPickerRow(QVBoxLayout *section, const struct DriverPickerRow &row);

    // The driver's own sections.
    void _settings_buildDriverSection(QVBoxLayout *list);
    void _settings_buildWaitingTimeSection(QVBoxLayout *list);
    void _settings_buildNavigationSection(QVBoxLayout *list);
    void _settings_buildPermissionsSection(QVBoxLayout *list);
    void _settings_buildDataSection(QVBoxLayout *list);
    // The display sections (driver_display_settings.cpp).
    void _settings_buildAppearanceSection(QVBoxLayout *list);
    void _settings_buildLocalizationSection(QVBoxLayout *list);
    void _settings_buildUnitsSection(QVBoxLayout *list);
    void _settings_buildLegalAboutSection(QVBoxLayout *list);

    // The confirmation, then the clearing.
    void _settingsClearNavigationData();

    QPointer<RoventoAccountPage> m_page;
    QPointer<DriverAppSettingsState> m_settings;
    QList<Refresher> m_refreshers;
};
