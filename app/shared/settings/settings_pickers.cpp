/*
 * Builds the bottom sheets in which a setting or the language is chosen, and reads back how such a
 * sheet closed. `pickerColumn` makes the common frame and hands out an inner layout, which the
 * show functions fill with `SettingsOptionTile` rows before passing the sheet to
 * `VelkaroBottomSheet::show`. The type of the closing result carries the meaning: a row closes
 * with a string, the cancel button with a bool, and `outcomeOf` tells them apart. New ways of
 * closing a picker must keep to that convention.
 */
#include "shared/settings/settings_pickers.h"

#include "shared/services/app_localizations.h"
#include "shared/services/app_settings.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr VelkaroIcon listIcon{0xe896};

// The rounded box of an option row: the ink when selected (so it reads inverted), else a
// faint wash of it; colours follow the theme at every paint.
class OptionBox final : public QWidget {
public:
    OptionBox(bool selected, QWidget *parent)
        : QWidget(parent), m_selected(selected)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        box.addRoundedRect(QRectF(rect()), 20, 20);
        painter.fillPath(box, m_selected ? VelkaroTheme::inkAt(this, 1) : VelkaroTheme::inkAt(this, 0.05));
    }

private:
    // Set once at construction: a tap on a row closes the picker, so the mark never has to move to
    // another row.
    bool m_selected;
};

// Ink, or the ground colour on an inverted row.
VelkaroText::Style rowStyle(bool selected, qreal size, int weight, qreal opacity)
{
    // Captures by value, because the returned function is kept by the text and called after this
    // one has returned.
    return [=](const QWidget *context) {
        const QColor colour = selected ? VelkaroTheme::surfaceColor(context) : VelkaroTheme::destructiveColor(context);
        return VelkaroTextStyle{size, weight, 0, VelkaroTheme::withAlpha(colour, opacity)};
    };
}

// `showOptions` and the tile constructor recognise the System row by comparing with this text, so
// both must take it from here.
QString systemText() { return localizedText(u"system", u"System"_s); }

// The picker's column: drag handle, title row, then what the caller adds; "Cancel" last.
QWidget *pickerColumn(const QString &name, VelkaroIcon icon, const QString &title, QVBoxLayout **rows)
{
    // Created without a parent; the show functions hand it to the bottom sheet once the rows are
    // in.
    auto *content = new QWidget;
    content->setObjectName(name);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);
    column->addWidget(new DragHandle(content));
    auto *header = new QWidget(content);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 8, 0, 0);
    headerRow->setSpacing(10);
    headerRow->addWidget(new VelkaroIconView(icon, 22, header));
    auto *titleText = new VelkaroText(title, [](const QWidget *context) {
        return VelkaroTextStyle{22, 700, 0, VelkaroTheme::inkAt(context, 1)};
    }, header);
    titleText->setObjectName(u"pickerTitle"_s);
    titleText->setMinimumWidth(0);
    headerRow->addWidget(titleText, 1);
    column->addWidget(header);
    column->addSpacing(24);
    // The rows get a nested layout, placed in the column before the cancel button. What the caller
    // adds later therefore still lands above that button.
    auto *list = new QVBoxLayout;
    list->setSpacing(10);
    column->addLayout(list);
    column->addSpacing(8);
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), {}, content);
    cancel->setObjectName(u"pickerCancel"_s);
    cancel->setSecondary(true);
    cancel->setButtonHeight(50);
    cancel->setButtonWidth(VelkaroButton::fullWidth);
    // The bool is what `outcomeOf` reads as cancelled; a string here would count as a choice.
    cancel->setOnPressed([content] { VelkaroBottomSheet::close(content, false); });
    column->addWidget(cancel);
    *rows = list;
    return content;
}

// A row that hands `value` on and closes the picker with it.
SettingsOptionTile *optionRow(QWidget *picker, const QString &value, const QString &label, bool system, bool selected,
                              const SettingsPickers::OnSelect &onSelect)
{
    // The caller decides what counts as the System row, as one picker compares stored values and
    // the other compares displayed text.
    const std::optional<QString> followsDevice =
        system ? std::optional(localizedText(u"followsDeviceSettings", u"Follows device settings"_s)) : std::nullopt;
    // The handler runs long after this function has returned, so it holds its own copies of the
    // value and the callback. An empty callback is skipped, since calling an empty `std::function`
    // throws; the picker still closes with the value.
    auto *row = new SettingsOptionTile(label, followsDevice, selected, [picker, value, onSelect] {
        if (onSelect)
            onSelect(value);
        VelkaroBottomSheet::close(picker, value);
    }, std::nullopt, picker);
    // Named after the value rather than the label, so for mapped options the name is the same in
    // each language.
    row->setObjectName(u"option_"_s + value);
    return row;
}

} // namespace

// --- SettingsOptionTile ---------------------------------------------------------------------

SettingsOptionTile::SettingsOptionTile(const QString &title, std::optional<QString> subtitle, bool selected,
                                       std::function<void()> onTap, std::optional<QString> flag, QWidget *parent)
    : VelkaroTap(nullptr, parent), m_selected(selected)
{
    // Replaces whatever subtitle was passed in, which lets the language sheet pass none for its
    // System row.
    if (title == systemText())
        subtitle = localizedText(u"followsDeviceSettings", u"Follows device settings"_s);
    auto *box = new OptionBox(selected, this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    if (flag) {
        auto *flagText = new VelkaroText(*flag, rowStyle(selected, 24, 400, 1), box);
        flagText->setObjectName(u"optionFlag"_s);
        row->addWidget(flagText);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new VelkaroText(title, rowStyle(selected, 16, 600, 1), box);
    m_title->setObjectName(u"optionTitle"_s);
    m_title->setMinimumWidth(0);
    texts->addWidget(m_title);
    // Without a subtitle `m_subtitle` stays null, and `subtitle()` relies on that to answer
    // nothing.
    if (subtitle) {
        m_subtitle = new VelkaroText(*subtitle, rowStyle(selected, 12, 400, 0.6), box);
        m_subtitle->setObjectName(u"optionSubtitle"_s);
        m_subtitle->setMinimumWidth(0);
        texts->addWidget(m_subtitle);
    }
    // The stretch gives the texts all the spare width, which pushes the check mark to the
    // right-hand edge.
    row->addLayout(texts, 1);
    if (selected) {
        auto *check = new VelkaroIconView(VelkaroIcons::checkCircle, 22, box);
        check->setObjectName(u"optionCheck"_s);
        // The check sits on the inverted box, so it takes the surface colour to stand out from it.
        check->setColorRole([](const QWidget *context) { return VelkaroTheme::surfaceColor(context); });
        row->addWidget(check);
    }
    setChild(box);
    setOnTap(std::move(onTap));
}

QString SettingsOptionTile::title() const
{
    return m_title->text();
}

std::optional<QString> SettingsOptionTile::subtitle() const
{
    return m_subtitle ? std::optional(m_subtitle->text()) : std::nullopt;
}

// --- the pickers ----------------------------------------------------------------------------

namespace SettingsPickers {

// Only the type counts: a string holding "Euro" gives chosen with "Euro", an empty string is still
// a choice, and either bool means cancelled. Any other result, an invalid QVariant included, keeps
// the default, dismissed.
Outcome outcomeOf(const QVariant &result)
{
    if (result.typeId() == QMetaType::QString)
        return {Closed::chosen, result.toString()};
    if (result.typeId() == QMetaType::Bool)
        return {Closed::cancelled, {}};
    return {};
}

// The System row is found by its stored value, so it is recognised whatever its label says. If
// `current` matches no option, no row is marked.
RouteFuture showMappedOptions(const QWidget *context, const QString &title, const SettingOptions &options,
                              const QString &current, OnSelect onSelect)
{
    QVBoxLayout *rows = nullptr;
    QWidget *picker = pickerColumn(u"optionPicker"_s, listIcon, title, &rows);
    for (const SettingOption &option : options)
        rows->addWidget(optionRow(picker, option.value, option.label, option.value == DisplayOptions::system,
                                  option.value == current, onSelect));
    return VelkaroBottomSheet::show(context, picker);
}

// The text shown is also the value passed to `onSelect`. The System row is therefore matched
// against the translated word, not the constant `DisplayOptions::system`.
RouteFuture showOptions(const QWidget *context, const QString &title, const QStringList &options,
                        const QString &current, OnSelect onSelect)
{
    QVBoxLayout *rows = nullptr;
    QWidget *picker = pickerColumn(u"optionPicker"_s, listIcon, title, &rows);
    const QString system = systemText();
    for (const QString &option : options)
        rows->addWidget(optionRow(picker, option, option, option == system, option == current, onSelect));
    return VelkaroBottomSheet::show(context, picker);
}

VelkaroText *languageSectionHeader(const QString &text, QWidget *parent)
{
    auto *header = new VelkaroText(text, [](const QWidget *context) {
        return VelkaroTextStyle{11, 700, 1.2, VelkaroTheme::inkAt(context, 0.5)};
    }, parent);
    header->setObjectName(u"languageGroupHeader"_s);
    return header;
}

RouteFuture showLanguageOptions(const QWidget *context)
{
    QVBoxLayout *rows = nullptr;
    QWidget *sheet = pickerColumn(u"languageSheet"_s, VelkaroIcons::language,
                                  localizedText(u"language", u"Language"_s), &rows);
    // Replaces the frame's even spacing of 10, because the gaps here differ between headers and
    // rows and are added by hand.
    rows->setSpacing(0);
    const QString selected = AppSettings::instance().selectedLanguage;
    // Makes one tap handler per code, each with its own copy. The language is stored before the
    // sheet closes, so whoever awaits the result already finds the new setting.
    auto choose = [sheet](const QString &code) {
        return [sheet, code] {
            AppSettings::instance().setSelectedLanguage(code);
            VelkaroBottomSheet::close(sheet, code);
        };
    };
    auto *system = new SettingsOptionTile(systemText(), std::nullopt, selected == DisplayOptions::system,
                                          choose(DisplayOptions::system), u"🌐"_s, sheet);
    system->setObjectName(u"language_System"_s);
    rows->addWidget(system);
    for (const DisplayOptions::LanguageGroup &group : DisplayOptions::languageGroups()) {
        // Each row also leaves 8 below itself, so a header after another group's last row stands 8
        // + 20 = 28 beneath it.
        rows->addSpacing(20);
        rows->addWidget(languageSectionHeader(group.title, sheet));
        rows->addSpacing(10);
        for (const SupportedLocale &entry : group.entries) {
            // Selection compares locale codes, the same strings `choose` stores, and not the
            // language names on display.
            auto *row = new SettingsOptionTile(entry.languageName, entry.countryName, selected == entry.code(),
                                               choose(entry.code()), entry.flag, sheet);
            row->setObjectName(u"language_"_s + entry.code());
            rows->addWidget(row);
            rows->addSpacing(8);
        }
    }
    SheetOptions options;
    // In a window 800 high the sheet may grow to 600. Without a context the limit stays at the
    // default of `SheetOptions`.
    if (const QWidget *window = context ? context->window() : nullptr)
        options.maxHeight = 0.75 * window->height();
    return VelkaroBottomSheet::show(context, sheet, options);
}

} // namespace SettingsPickers
