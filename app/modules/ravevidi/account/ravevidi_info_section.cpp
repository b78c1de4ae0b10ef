// The business information section of the account page (twelve labelled values of the
// profile) and the personal editor its pencil opens.
#include "modules/ravevidi/account/account_icons.h"
#include "modules/ravevidi/account/account_page_sections.h"
#include "modules/ravevidi/account/account_rows.h"
#include "modules/ravevidi/account/account_section_view.h"
#include "modules/ravevidi/account/personal_editor_sheet.h"
#include "modules/ravevidi/pages/ravevidi_account_page.h"
#include "shared/navigation/navigation_visibility.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_divider.h"
#include "shared/widgets/velkaro_list_tile.h"
#include "shared/widgets/velkaro_section_header.h"
#include "shared/widgets/velkaro_theme.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// One row of the section before it has any data. The value is a function rather than a string, so
// the same spec can be applied to whichever profile is current when the section refreshes.
struct InfoRowSpec {
    const char16_t *labelKey;
    QString english;
    VelkaroIcon icon;
    std::function<QString(const RavevidiAccountDataRecord &)> value;
};

// Builds the list anew on each call. The constructor takes the icons and object names from it and
// refresh() takes the labels and values, matching them by position, so the order must not depend
// on anything that changes between calls.
QList<InfoRowSpec> infoRows()
{
    // The returned function keeps only the pointer, not a copy of the text, so a name passed here
    // must outlive it. String literals do.
    auto key = [](const char16_t *name) {
        return [name](const RavevidiAccountDataRecord &profile) { return profile.textOr(QStringView(name)); };
    };
    // The label key and the profile key are separate and often differ: the label "firstName" reads
    // "firstname", and "country" reads "ravevidi_country". The birthdate keeps its first 10
    // characters, so "1990-04-12T00:00:00Z" shows as "1990-04-12".
    return {
        {u"username", u"Username"_s, AccountIcons::accountCircle, key(u"username")},
        {u"firstName", u"First Name"_s, VelkaroIcons::person, key(u"firstname")},
        {u"lastName", u"Last Name"_s, AccountIcons::personOutline, key(u"lastname")},
        {u"ravevidiName", u"Ravevidi Name"_s, AccountIcons::business,
         [](const RavevidiAccountDataRecord &p) { return p.textEither(u"ravevidiName", u"ravevidi_company").value_or(QString()); }},
        {u"email", u"Email"_s, VelkaroIcons::email, key(u"email")},
        {u"phone", u"Phone"_s, AccountIcons::phone, key(u"phone")},
        {u"birthdate", u"Birthdate"_s, AccountIcons::cake,
         [](const RavevidiAccountDataRecord &p) { return p.textOr(u"birthdate").left(10); }},
        {u"ravevidiAddress", u"Ravevidi Address"_s, AccountIcons::locationOn,
         [](const RavevidiAccountDataRecord &p) { return p.textEither(u"ravevidiAddress", u"street").value_or(QString()); }},
        {u"ravevidiWebsite", u"Ravevidi Website"_s, AccountIcons::publicGlobe, key(u"ravevidiWebsite")},
        {u"ravevidiDescription", u"Ravevidi Description"_s, AccountIcons::description, key(u"ravevidiDescription")},
        {u"ravevidiSize", u"Ravevidi Size"_s, AccountIcons::people, key(u"ravevidi_size")},
        {u"country", u"Country"_s, AccountIcons::publicGlobe, key(u"ravevidi_country")},
    };
}

class RavevidiInfoSection final : public AccountSectionView {
public:
    // Creates the widgets once, with empty labels and values. Later profile or language changes
    // only rewrite the texts through refresh().
    explicit RavevidiInfoSection(RavevidiAccountPage &page)
        : AccountSectionView(page)
    {
        setObjectName(u"ravevidiInfoSection"_s);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // Shown as written in every language.
        auto *header = new VelkaroSectionHeader(localizedText(u"Personal Information", u"Personal Information"_s),
                                                QMarginsF(0, 0, 0, 12), this);
        VelkaroButton *edit = VelkaroButton::icon(VelkaroIcons::edit, [this] {
            if (this->page())
                this->page()->showPersonalEditor();
        }, header, true, 36);
        edit->setObjectName(u"editPersonalInfoButton"_s);
        header->setTrailing(edit);
        column->addWidget(header);

        auto *rows = new QWidget;
        auto *rowLayout = new QVBoxLayout(rows);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(0);
        for (const InfoRowSpec &entry : infoRows()) {
            // m_rows is empty only on the first pass, so a divider precedes every row but the
            // first: twelve rows get eleven dividers.
            if (!m_rows.isEmpty())
                rowLayout->addWidget(new VelkaroDivider(rows));
            VelkaroListTile *row = AccountRows::infoRow(QString(), QString(), entry.icon, rows);
            // Named after the label key, not the translated label, so a row is found by the same
            // name in every language.
            row->setObjectName(u"infoRow_"_s + QString::fromUtf16(entry.labelKey));
            rowLayout->addWidget(row);
            m_rows << row;
        }
        column->addWidget(new VelkaroCard(rows, this));
        // Must come after the loop, because refresh() indexes m_rows by the position of each spec.
        refresh();
    }

private:
    void refresh() override
    {
        // Without a profile the rows keep the texts they have, which are empty until the first
        // profile arrives.
        if (!state() || !state()->_userData)
            return;
        const RavevidiAccountDataRecord &profile = *state()->_userData;
        const QList<InfoRowSpec> specs = infoRows();
        for (qsizetype i = 0; i < specs.size(); ++i) {
            const QString value = specs[i].value(profile);
            m_rows[i]->setTitle(localizedText(specs[i].labelKey, specs[i].english));
            // Blankness is tested on the trimmed text, but a value that is not blank is shown
            // untrimmed. A value of two spaces therefore becomes "-".
            m_rows[i]->setSubtitle(value.trimmed().isEmpty() ? u"-"_s : value);
        }
    }

    // In the order of infoRows(), one tile for each spec. The tiles belong to their parent widget,
    // not to this list.
    QList<VelkaroListTile *> m_rows;
};

const AccountSectionRegistration info(AccountSection::ravevidiInfo, [](RavevidiAccountPage &page) -> QWidget * {
    return new RavevidiInfoSection(page);
});

} // namespace

// Opens the editor and ties three things to its lifetime: the sheet flag in the state, the hidden
// navigation and m_editorSheet. All three are set before the sheet shows and undone in the
// continuation that runs when it closes.
void RavevidiAccountPage::showPersonalEditor()
{
    // Only a profile that came from the backend can be edited; one editor at a time.
    if (!m_state->_userData || m_editorSheet)
        return;
    auto *sheet = new PersonalEditorSheet(m_state);
    m_editorSheet = sheet;
    QPointer<RavevidiAccountPageState> state(m_state);
    // The page is the context object, so the connection ends with the page and the handler cannot
    // run on a destroyed one. Closing here leads to the same continuation as any other way of
    // closing.
    connect(sheet, &PersonalEditorSheet::saved, this, [this, sheet] {
        VelkaroBottomSheet::close(sheet);
        showNotice(NotificationType::success,
                   localizedText(u"personalInfoUpdated", u"Personal information updated!"_s));
    });
    m_state->setSheetOpen(RavevidiAccountPageState::Sheet::personalEdit, true);
    NavigationVisibility::hide();
    SheetOptions options;
    // The two limits are independent: in a window 1000 high, the sheet may take up to 920 and the
    // editor is told 850.
    if (const QWidget *window = this->window()) {
        options.maxHeight = 0.92 * window->height();
        // The panel never passes 85 % of the window, whatever the sheet asks for.
        sheet->setSheetHeight(0.85 * window->height());
    }
    QPointer<RavevidiAccountPage> self(this);
    // The continuation hangs on the navigation object instead of the page, so the navigation comes
    // back even when the page is destroyed while the sheet is open. For the same reason the page
    // and the state are reached only through guarded pointers, each checked separately.
    VelkaroBottomSheet::show(this, sheet, options).then(&NavigationVisibility::instance(), [self, state](const QVariant &) {
        NavigationVisibility::show();
        if (state)
            state->setSheetOpen(RavevidiAccountPageState::Sheet::personalEdit, false);
        // Closed, even while it slides out: a new editor may open.
        if (self)
            self->m_editorSheet = nullptr;
    });
}
