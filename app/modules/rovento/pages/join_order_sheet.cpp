/*
 * Lays out the sheet for joining an order by its security code and wires it to a
 * JoinOrderSheetState, which holds the code and does the joining. Each edit of the field goes to
 * the state through setCode(); the keyboard's submit and the Join button both call join(), which
 * takes no argument and so relies on the code stored before. The state answers with two signals:
 * `changed` leads to refresh(), which updates the buttons, and `closeRequested` closes the bottom
 * sheet.
 */
#include "modules/rovento/pages/join_order_sheet.h"

#include "modules/rovento/orders/request_sheets_state.h"
#include "shared/services/app_localizations.h"
#include "shared/widgets/drag_handle.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_card.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr VelkaroIcon joinLinkGlyph{0xe157};

// Every letter in capitals as it is typed; nothing else changes.
class JoinCodeCapitals final : public TextInputFormatter {
public:
    // The old value is not needed because the whole new text is converted, so "ab12c" becomes
    // "AB12C" with the caret kept where the edit left it.
    TextEditingValue formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue) override
    {
        return {newValue.text.toUpper(), newValue.caret};
    }
};

} // namespace

// The state is created before the body runs because the callbacks below use it. It is given this
// sheet as its parent, so it goes when the sheet goes.
JoinOrderSheet::JoinOrderSheet(RoventoOrdersPageState *page, bool isLight, QWidget *parent)
    : QWidget(parent), m_state(new JoinOrderSheetState(page, this))
{
    setObjectName(u"joinOrderSheet"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(14);
    column->addWidget(new DragHandle(this), 0, Qt::AlignHCenter);

    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(12);
    titleRow->addWidget(new VelkaroIconView(joinLinkGlyph, 26, this), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new VelkaroText(localizedText(u"joinOrder", u"Join Order"_s), VelkaroText::inkStyle(22, 700), this));
    auto *subtitle = new VelkaroText(localizedText(u"enterSecurityCodeToJoin", u"Enter security code to join"_s),
                                     VelkaroText::inkStyle(14, 400, 0.6), this);
    subtitle->setWordWrap(true);
    texts->addWidget(subtitle);
    titleRow->addLayout(texts, 1);
    column->addLayout(titleRow);

    VelkaroTextField::Options options;
    options.hint = u"ABC123"_s;
    options.keyboardType = VelkaroTextField::KeyboardType::Text;
    options.autofocus = true;
    options.textAlign = Qt::AlignHCenter;
    options.textCapitalization = VelkaroTextField::Capitalization::Characters;
    // Capitalization is a request about typing, while the formatter changes the text itself.
    options.inputFormatters = {std::make_shared<JoinCodeCapitals>()};
    options.style = VelkaroText::inkStyle(24, 700, 1, 4);
    options.onChanged = [this](const QString &text) { m_state->setCode(text); };
    // The submitted text is ignored: onChanged has already passed it to the state.
    options.onSubmitted = [this](const QString &) { m_state->join(); };
    m_code = new VelkaroTextField(std::move(options));
    m_code->setObjectName(u"securityCodeField"_s);
    auto *card = new VelkaroCard(m_code);
    // The ground is worked out once from `isLight`: ink at 4 % in the light look, 8 % in the dark
    // one.
    card->setColor(VelkaroTheme::withAlpha(VelkaroTheme::ink(isLight), isLight ? 0.04 : 0.08));
    card->setBorderRadius(VelkaroTheme::borderRadiusLarge);
    column->addWidget(card);

    auto *infoRow = new QHBoxLayout;
    infoRow->setSpacing(8);
    infoRow->addStretch();
    infoRow->addWidget(new VelkaroIconView(VelkaroIcons::info, 16, this), 0, Qt::AlignTop);
    auto *info = new VelkaroText(
        localizedText(u"getSecurityCode", u"Get the security code from another driver who already accepted this order."_s),
        VelkaroText::inkStyle(13, 400, 0.6), this);
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignCenter);
    infoRow->addWidget(info, 1);
    infoRow->addStretch();
    column->addLayout(infoRow);

    m_join = new VelkaroButton(localizedText(u"joinOrder", u"Join Order"_s), [this] { m_state->join(); }, this);
    m_join->setObjectName(u"joinButton"_s);
    m_join->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(m_join);
    m_cancel = new VelkaroButton(localizedText(u"cancel", u"Cancel"_s), [this] { m_state->cancel(); }, this);
    m_cancel->setObjectName(u"cancelJoin"_s);
    m_cancel->setSecondary(true);
    m_cancel->setButtonWidth(VelkaroButton::fullWidth);
    column->addWidget(m_cancel);

    connect(m_state, &JoinOrderSheetState::changed, this, &JoinOrderSheet::refresh);
    // The state knows nothing of the widget that shows it, so it asks for closing and the sheet
    // closes itself.
    connect(m_state, &JoinOrderSheetState::closeRequested, this, [this] { VelkaroBottomSheet::close(this); });
    // Puts the buttons in step with the state at once, without waiting for its first change.
    refresh();
}

// Both buttons follow the one flag. Join shows the progress while Cancel is disabled, and both
// come back when the state reports that joining has ended.
void JoinOrderSheet::refresh()
{
    m_join->setLoading(m_state->isJoining());
    m_cancel->setEnabled(!m_state->isJoining());
}
