// The pickers of the app settings sheets (merchant and driver): one for a setting's fixed list
// of options, and the language sheet with its grouped locales. Each shows through
// `VelkaroBottomSheet::show` on the caller's context and tells how it closed:
//
//     const QVariant result = co_await SettingsPickers::showMappedOptions(this, title, options,
//                                                                        current, setter);
//     switch (SettingsPickers::outcomeOf(result).how) { ... }
//
// A tap on an option gives a light haptic, hands the option's stored value to `onSelect` at
// once (the setter: the settings object holds the new value before the picker has gone) and
// closes the picker with that value; "Cancel" closes it as cancelled; Esc or a click outside
// dismisses it. The language sheet sets the language itself.
#pragma once

#include "shared/navigation/route_result.h"
#include "shared/settings/display_options.h"
#include "shared/widgets/velkaro_tap.h"

#include <functional>
#include <optional>

class VelkaroText;

namespace SettingsPickers {

enum class Closed { chosen, cancelled, dismissed };
struct Outcome {
    Closed how = Closed::dismissed;
    QString value;   // the stored value chosen
};
Outcome outcomeOf(const QVariant &result);

using OnSelect = std::function<void(const QString &value)>;

// The option whose value is "System" carries "Follows device settings" as a second line.
RouteFuture showMappedOptions(const QWidget *context, const QString &title, const SettingOptions &options,
                              const QString &current, OnSelect onSelect);
// Values are their own labels; the one that reads as the text of "System" carries the line.
RouteFuture showOptions(const QWidget *context, const QString &title, const QStringList &options,
                        const QString &current, OnSelect onSelect);
// 75 % of the window high: "System", then North America, the European Union and Russia.
// A choice is stored with `AppSettings::setSelectedLanguage`.
RouteFuture showLanguageOptions(const QWidget *context);

// The header above a group of the language list: the text as given, small, bold and dimmed.
VelkaroText *languageSectionHeader(const QString &text, QWidget *parent = nullptr);

} // namespace SettingsPickers

// One row of a picker: an optional flag, the title over an optional second line, drawn
// inverted with a check mark while selected. A title that reads as the text of "System"
// always shows "Follows device settings" as its second line.
class SettingsOptionTile final : public VelkaroTap {
    Q_OBJECT

public:
    SettingsOptionTile(const QString &title, std::optional<QString> subtitle, bool selected,
                       std::function<void()> onTap, std::optional<QString> flag = std::nullopt,
                       QWidget *parent = nullptr);

    bool isSelected() const { return m_selected; }
    QString title() const;
    std::optional<QString> subtitle() const;

private:
    bool m_selected;
    VelkaroText *m_title;
    VelkaroText *m_subtitle = nullptr;
};
