/*
 * Builds the sheet that edits the 8-digit code and keeps its controls in step with a
 * TwoFactorSetupState, which holds the code and does the saving. Typing goes from the field to
 * setCode(); a loaded or generated code comes back through codeReplaced; other changes arrive as
 * changed and are applied by followState(). Both the save button and submitting the field end in
 * _save(), which waits for the service and then either closes the sheet or leaves it open with an
 * error banner.
 */
#include "shared/widgets/two_factor_setup_bottom_sheet.h"

#include "shared/widgets/drag_handle.h"
#include "shared/widgets/text_input_formatter.h"
#include "shared/widgets/top_notification.h"
#include "shared/widgets/velkaro_bottom_sheet.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_text.h"
#include "shared/widgets/velkaro_text_field.h"
#include "shared/widgets/velkaro_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

constexpr VelkaroIcon infoOutline{0xe88f};

// The notes box: ink at 0.05 behind the notes, corners 20.
class NotesBox final : public QWidget {
public:
    explicit NotesBox(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("twoFactorNotes"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(8);
        auto *heading = new QHBoxLayout;
        heading->setSpacing(8);
        auto *icon = new VelkaroIconView(infoOutline, 20, this);
        heading->addWidget(icon);
        // The stretch of 1 gives the heading all the width the icon leaves.
        heading->addWidget(new VelkaroText(QStringLiteral("Important Notes:"), VelkaroText::inkStyle(14, 700), this), 1);
        layout->addLayout(heading);
        auto *notes = new VelkaroText(QStringLiteral("• Code must be exactly 8 digits (0-9 only)\n"
                                                     "• Remember this code well\n"
                                                     "• You will need it for every login\n"
                                                     "• Use the refresh button to generate a random code"),
                                      VelkaroText::inkStyle(12, 400, 0.7), this);
        notes->setWordWrap(true);
        layout->addWidget(notes);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The ink is looked up on each paint instead of being kept, so a repaint picks up the
        // theme of that moment.
        painter.setBrush(VelkaroTheme::inkAt(this, 0.05));
        VelkaroPaint::drawRoundedRect(painter, QRectF(rect()), 20, 20);
    }
};

} // namespace

RouteFuture TwoFactorSetupBottomSheet::show(const QWidget *context, bool twoFactorEnabled,
                                            TwoFactorSetupState::Service service)
{
    SheetOptions options;
    options.enableDrag = true;
    options.isDismissible = true;
    // The context serves twice: the sheet opens over it, and it is kept as the caller that gets
    // the success banner.
    return VelkaroBottomSheet::show(context, new TwoFactorSetupBottomSheet(twoFactorEnabled, std::move(service), context),
                                    options);
}

TwoFactorSetupBottomSheet::TwoFactorSetupBottomSheet(bool twoFactorEnabled, TwoFactorSetupState::Service service,
                                                     const QWidget *caller, QWidget *parent)
    : AppView(parent), m_state(new TwoFactorSetupState(twoFactorEnabled, this, std::move(service))), m_caller(caller)
{
    // The state already exists here and, with the second factor on, has begun loading the stored
    // code before there is a field to show it. The order below depends on that: controls first,
    // then the connections, then a first followState() and retranslate().
    setObjectName(QStringLiteral("twoFactorSetupSheet"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(new DragHandle(this));

    // Header: shield, title over subtitle, close.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    // Aligned to the top, so the shield stays beside the first line when a long title wraps.
    header->addWidget(new VelkaroIconView(VelkaroIcons::security, 28, this), 0, Qt::AlignTop);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new VelkaroText({}, VelkaroText::inkStyle(20, 700), this);
    m_title->setObjectName(QStringLiteral("twoFactorTitle"));
    m_title->setWordWrap(true);
    titles->addWidget(m_title);
    // The subtitle follows the sheet's theme, so it stays readable on dark.
    auto *subtitle = new VelkaroText(QStringLiteral("Enter an 8-digit numeric code"), VelkaroText::inkStyle(14, 400, 0.5), this);
    subtitle->setObjectName(QStringLiteral("twoFactorSubtitle"));
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    auto *close = VelkaroButton::icon(VelkaroIcons::close, [this] { VelkaroBottomSheet::close(this); }, this, true, 36);
    close->setObjectName(QStringLiteral("twoFactorClose"));
    close->setIcon(VelkaroIcons::close, 20);
    header->addWidget(close, 0, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(24);

    // The code, masked behind the eye.
    m_reveal = VelkaroButton::icon(VelkaroIcons::visibilityOff, [this] { m_state->setRevealed(!m_state->isRevealed()); },
                                   nullptr, true, 36);
    m_reveal->setObjectName(QStringLiteral("twoFactorReveal"));
    VelkaroTextField::Options field;
    field.text = m_state->code();   // a code kept on this device may be there already
    field.hint = QStringLiteral("12345678");
    field.inputFormatters = {digitsOnlyFormatter(TwoFactorSetupState::codeLength)};
    field.maxLength = int(TwoFactorSetupState::codeLength);
    field.keyboardType = VelkaroTextField::KeyboardType::Number;
    field.textAlign = Qt::AlignHCenter;
    field.obscureText = true;
    field.suffixIcon = m_reveal;
    field.onChanged = [this](const QString &text) { m_state->setCode(text); };
    // Submitting works at any length, unlike the button, so this is the way _save() is reached
    // with an incomplete code and shows its warning.
    field.onSubmitted = [this](const QString &) { _save(); };
    m_field = new VelkaroTextField(std::move(field), this);
    m_field->setObjectName(QStringLiteral("twoFactorCode"));
    layout->addWidget(m_field);
    layout->addSpacing(24);

    layout->addWidget(new NotesBox(this));
    layout->addSpacing(24);

    // Generate a code, and save it.
    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    m_generate = VelkaroButton::icon(VelkaroIcons::refresh, [this] { m_state->generate(); }, this, true, 44);
    m_generate->setObjectName(QStringLiteral("twoFactorGenerate"));
    m_generate->setToolTip(QStringLiteral("Generate a random code"));
    actions->addWidget(m_generate);
    // Label and handler start empty; retranslate() and followState() fill them in at the end of
    // the constructor.
    m_save = new VelkaroButton({}, {}, this);
    m_save->setObjectName(QStringLiteral("twoFactorSave"));
    m_save->setButtonWidth(VelkaroButton::fullWidth);
    actions->addWidget(m_save, 1);
    layout->addLayout(actions);

    // Covers a load that ends after this point; one that ended earlier was taken from code() when
    // the field was made. Should the field report the new text through onChanged, setCode() finds
    // it equal and stops, so a loaded code does not count as typed.
    connect(m_state, &TwoFactorSetupState::codeReplaced, m_field, &VelkaroTextField::setText);
    connect(m_state, &TwoFactorSetupState::changed, this, &TwoFactorSetupBottomSheet::followState);
    // Signals sent before the connections are lost, so the present state is applied once by hand.
    // It touches the field and all three buttons, which must exist by now.
    followState();
    retranslate();
}

void TwoFactorSetupBottomSheet::retranslate()
{
    m_title->setText(m_state->twoFactorEnabled()
                         ? translated(u"change2FACode", QStringLiteral("Change 2FA Code"))
                         : translated(u"enableTwoFactorAuth", QStringLiteral("Enable Two-Factor Authentication")));
    m_save->setLabel(translated(u"save", QStringLiteral("Save")));
}

void TwoFactorSetupBottomSheet::followState()
{
    // Sets every dependent property afresh from the state, whichever part changed, so it can run
    // at any time and any number of times.
    const bool revealed = m_state->isRevealed();
    m_field->setObscureText(!revealed);
    m_reveal->setIcon(revealed ? VelkaroIcons::visibility : VelkaroIcons::visibilityOff, 20);
    m_reveal->setToolTip(revealed ? QStringLiteral("Hide code") : QStringLiteral("Show code"));
    m_save->setLoading(m_state->isSaving());
    // An empty handler while the code is incomplete or a save is running leaves the button with
    // nothing to call.
    m_save->setOnPressed(m_state->canSave() ? std::function<void()>([this] { _save(); }) : std::function<void()>());
    // Generating during a save would put a code in the field other than the one being sent.
    m_generate->setEnabled(!m_state->isSaving());
}

QCoro::Task<void> TwoFactorSetupBottomSheet::_save()
{
    // Must come before the canSave() test, which is also false during a save: a second submit
    // would otherwise warn about a valid code.
    if (m_state->isSaving())
        co_return;
    if (!m_state->canSave()) {
        TopNotification::warning(this, translated(u"enter2FACode", QStringLiteral("Please enter a valid 8-digit 2FA code")));
        co_return;
    }
    // The user can close the sheet while the save is under way. After the wait no member may be
    // touched until this pointer shows that the sheet still exists.
    QPointer<TwoFactorSetupBottomSheet> self(this);
    const bool saved = co_await m_state->save();
    if (!self)
        co_return;
    // The sheet stays open with the code in place, so the user can try again.
    if (!saved) {
        TopNotification::error(this, translated(u"failedEnable2FA", QStringLiteral("Failed to enable 2FA settings")));
        co_return;
    }
    const QString done = translated(u"twoFAEnabledSuccess", QStringLiteral("2FA enabled successfully!"));
    VelkaroBottomSheet::close(this, true);
    TopNotification::success(m_caller ? m_caller.data() : nullptr, done);
}
