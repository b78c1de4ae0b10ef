/*
 * Builds the personal editor's choice sheets and its calendar sheet. The three list pickers turn a
 * table from PersonalInfo into Choice records, choiceSheet makes a tappable row of each, and
 * present shows the result. A tap on a row or on Done closes the sheet with a string, which
 * reaches the continuation in present and from there onPicked. The current choice is marked once,
 * while the sheet is built, as a tap ends the sheet rather than moving the mark.
 */
#include "modules/ravevidi/account/account_pickers.h"

#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/personal_info_rules.h"
#include "platform/clock.h"
#include "platform/haptics.h"
#include "platform/platform.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_calendar.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_tap.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace AccountPickers {

namespace {

// One choice of a picker: a rounded card with an optional leading view and the text, drawn
// inverted with a check mark when it is the current choice.
class PickerRow final : public QWidget {
public:
    // The leading text and the icon are alternatives: the country and dial-code lists pass a flag
    // and a null icon, the size list an icon and an empty text. The missing one gets no widget, so
    // it leaves no gap.
    PickerRow(const QString &leading, VelkaroIcon icon, const QString &text, bool selected, QWidget *parent)
        : QWidget(parent), m_selected(selected)
    {
        setObjectName(u"pickerRow"_s);
        setProperty("choice", text);
        setProperty("selected", selected);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(16);
        if (!leading.isEmpty())
            row->addWidget(new VelkaroText(leading, [](const QWidget *) { return VelkaroTextStyle{28, 400, 0, QColor()}; }, this));
        if (!icon.isNull()) {
            auto *glyph = new VelkaroIconView(icon, 22, this);
            // A function rather than a fixed colour, so the ink can be worked out from the widget
            // it is drawn in. Capturing this holds because the glyph is a child of the row and
            // goes with it.
            glyph->setColorRole([this](const QWidget *context) { return inkFor(context, 0.6); });
            row->addWidget(glyph);
        }
        row->addWidget(new VelkaroText(text, [this](const QWidget *context) {
            return VelkaroTextStyle{16, m_selected ? 600 : 500, 0, inkFor(context, 1)};
        }, this), 1);
        if (selected) {
            auto *check = new VelkaroIconView(VelkaroIcons::checkCircle, 22, this);
            check->setColorRole([this](const QWidget *context) { return inkFor(context, 1); });
            row->addWidget(check);
        }
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // A selected row is filled with full ink, the others with a 5 % tint. inkFor must flip
        // together with this, or the text of a selected row would vanish into its ground.
        painter.setBrush(m_selected ? VelkaroTheme::inkAt(this, 1) : VelkaroTheme::inkAt(this, 0.05));
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 20, 20);
    }

private:
    // Inverted rows draw in the surface colour.
    QColor inkFor(const QWidget *context, qreal opacity) const
    {
        return m_selected ? VelkaroTheme::withAlpha(VelkaroTheme::surfaceColor(context), opacity)
                          : VelkaroTheme::inkAt(context, opacity);
    }

    bool m_selected;
};

// A picker's sheet: its title and one row per choice; a tap closes the sheet with the choice.
struct Choice {
    QString leading;
    VelkaroIcon icon;
    QString text;
    // What onPicked receives, while text is what the row shows. They differ for dial codes, where
    // the text also carries the country.
    QString value;
    bool selected = false;
};

QWidget *choiceSheet(const QString &name, VelkaroIcon titleIcon, const QString &title, const QList<Choice> &choices,
                     bool haptic)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(name, &column);
    column->setSpacing(12);
    column->addWidget(AccountRows::sheetTitle(titleIcon, title, content));
    for (const Choice &choice : choices) {
        auto *tap = new VelkaroTap(new PickerRow(choice.leading, choice.icon, choice.text, choice.selected, nullptr),
                                   content);
        tap->setObjectName(u"pickerChoice"_s);
        tap->setProperty("choice", choice.value);
        // The value is copied into the closure because the list of choices belongs to the caller
        // and is gone by the time a row is tapped.
        tap->setOnTap([content, value = choice.value, haptic] {
            if (haptic)
                Platform::haptics().lightImpact();
            VelkaroBottomSheet::close(content, value);
        });
        column->addWidget(tap);
    }
    column->addStretch();
    return content;
}

SheetOptions heightShare(const QWidget *context, double share)
{
    SheetOptions options;
    if (context && context->window())
        options.maxHeight = share * context->window()->height();
    return options;
}

// Shows `content` over `context` and hands a chosen text to `onPicked`.
void present(QWidget *context, QWidget *content, const SheetOptions &options, bool hidesNavigation, OnPicked onPicked)
{
    if (hidesNavigation)
        NavigationVisibility::hide();
    // The caller's widget may be destroyed while the sheet is open; the guard then turns null and
    // the choice is dropped.
    QPointer<QWidget> target(context);
    // The continuation hangs on the NavigationVisibility instance, not on context, so a navigation
    // hidden above is shown again even if context has gone.
    VelkaroBottomSheet::show(context, content, options)
        .then(&NavigationVisibility::instance(), [target, hidesNavigation, onPicked](const QVariant &chosen) {
            if (hidesNavigation)
                NavigationVisibility::show();
            // A close without a value, as from Cancel, carries no string, so onPicked is not
            // called.
            if (target && chosen.typeId() == QMetaType::QString)
                onPicked(chosen.toString());
        });
}

} // namespace

void showSizePicker(QWidget *context, const QString &current, OnPicked onPicked)
{
    // Paired with businessSizes() by position through the counter, so a sixth size would read past
    // the array; extend both together.
    constexpr VelkaroIcon icons[] = {AccountIcons::store, AccountIcons::business, AccountIcons::domain,
                                     AccountIcons::corporateFare, AccountIcons::apartment};
    QList<Choice> choices;
    int at = 0;
    for (QLatin1StringView size : PersonalInfo::businessSizes())
        choices.append({{}, icons[at++], QString(size), QString(size), size == current});
    QWidget *sheet = choiceSheet(u"sizePicker"_s, AccountIcons::business,
                                 localizedText(u"selectRavevidiSize", u"Select Ravevidi Size"_s), choices, true);
    present(context, sheet, heightShare(context, 0.5), true, std::move(onPicked));
}

void showCountryPicker(QWidget *context, const QString &current, OnPicked onPicked)
{
    QList<Choice> choices;
    // The name serves as both text and value, and the code just yields the flag. A current text
    // that is not in the table marks no row.
    for (const PersonalInfo::Country &country : PersonalInfo::countries())
        choices.append({PersonalInfo::flagOf(QString(country.code)), {}, QString(country.name), QString(country.name),
                        country.name == current});
    QWidget *sheet = choiceSheet(u"countryPicker"_s, AccountIcons::publicGlobe,
                                 localizedText(u"selectCountry", u"Select Country"_s), choices, true);
    present(context, sheet, heightShare(context, 0.4), true, std::move(onPicked));
}

void showDialCodePicker(QWidget *context, const QString &current, OnPicked onPicked)
{
    QList<Choice> choices;
    // Rows that share a code return the same value, so onPicked cannot tell which country was
    // tapped.
    for (const PersonalInfo::DialCode &row : PersonalInfo::dialCodes())
        choices.append({PersonalInfo::flagOf(QString(row.country)), {}, QString(row.country) + u"   "_s + row.code,
                        QString(row.code), row.code == current});
    QWidget *sheet = choiceSheet(u"dialCodePicker"_s, AccountIcons::phone,
                                 localizedText(u"selectCountryCode", u"Select Country Code"_s), choices, false);
    present(context, sheet, heightShare(context, 0.6), false, std::move(onPicked));
}

void showBirthdatePicker(QWidget *context, const QString &field, OnPicked onPicked)
{
    QVBoxLayout *column = nullptr;
    QWidget *content = AccountRows::sheetColumn(u"birthdatePicker"_s, &column);
    auto *calendar = new VelkaroCalendar(content);
    calendar->setObjectName(u"birthdateCalendar"_s);
    // One reading of the clock serves both the end of the range and the start date, so the two
    // agree even around midnight.
    const QDate today = Platform::clock().now().date();
    calendar->setDateRange(PersonalInfo::earliestBirthdate(), today);
    calendar->setSelectedDate(PersonalInfo::birthdatePickerStart(field, today));

    auto *bar = new QHBoxLayout;
    auto *cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [content] { VelkaroBottomSheet::close(content); },
                                     content);
    cancel->setObjectName(u"birthdateCancel"_s);
    cancel->setSecondary(true);
    auto *done = new VelkaroButton(u"Done"_s, [content, calendar] {
        // The date is read at the tap, so it is the one selected then, not the one the calendar
        // opened with.
        VelkaroBottomSheet::close(content, PersonalInfo::birthdateText(calendar->selectedDate()));
    }, content);
    done->setObjectName(u"birthdateDone"_s);
    VelkaroText *title = AccountRows::text(localizedText(u"birthdate", u"Birthdate"_s), 16, 700, 1, content);
    title->setAlignment(Qt::AlignCenter);
    bar->addWidget(cancel);
    bar->addWidget(title, 1);
    bar->addWidget(done);
    // The bar was made without a parent; addLayout hands it to the column, while its buttons and
    // title already belong to content.
    column->addLayout(bar);
    column->addWidget(calendar);

    SheetOptions options;
    options.maxHeight = 360;
    present(context, content, options, false, std::move(onPicked));
}

} // namespace AccountPickers
