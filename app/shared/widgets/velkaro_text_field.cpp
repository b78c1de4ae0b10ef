/*
 * Builds a text input out of a single-line or multi-line Qt editor, with optional icon, caption
 * and suffix around it and a counter or error line below. The constructor creates the parts in a
 * fixed order, since the later steps read the editor and the line below it. Edits come in through
 * the editor's signals and go out to the caller's callbacks, then refresh the counter and, for the
 * multi-line editor, the height. Focus and Enter are caught by an event filter on the editor,
 * because the editor holds the focus rather than this widget. Colours are computed from the theme
 * in restyle(), which runs again on font and palette changes, while the fill and border are
 * painted by this widget behind a transparent editor.
 */
#include "shared/widgets/velkaro_text_field.h"

#include "shared/widgets/velkaro_animation.h"
#include "shared/widgets/velkaro_button.h"
#include "shared/widgets/velkaro_icon_view.h"
#include "shared/widgets/velkaro_paint.h"
#include "shared/widgets/velkaro_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QVBoxLayout>

namespace {

// Shared by the pen and the inset in paintEvent(), which must agree for the border to stay inside
// the surface.
constexpr qreal borderWidth = 1.5;
// The least width of both the leading icon and the holder of the trailing view, so a small icon
// still gets a full-sized slot.
constexpr int sideViewMinWidth = 40;
constexpr int growLimit = 10;   // lines a field without a limit grows to before it scrolls

// Phone and DateTime are left out on purpose: resolveInputAction() tests for those two itself.
bool isNumberKeyboard(VelkaroTextField::KeyboardType keyboard)
{
    using K = VelkaroTextField::KeyboardType;
    return keyboard == K::Number || keyboard == K::SignedNumber || keyboard == K::Decimal
        || keyboard == K::SignedDecimal;
}

// Hints steer an input method and do not validate the text; restricting what is typed is the job
// of the input formatters.
Qt::InputMethodHints hintsFor(VelkaroTextField::KeyboardType keyboard)
{
    using K = VelkaroTextField::KeyboardType;
    switch (keyboard) {
    case K::Number:
        return Qt::ImhDigitsOnly;
    // A minus sign or a decimal separator is needed for these three, and ImhDigitsOnly would not
    // offer them.
    case K::SignedNumber:
    case K::Decimal:
    case K::SignedDecimal:
        return Qt::ImhFormattedNumbersOnly;
    case K::Phone:
        return Qt::ImhDialableCharactersOnly;
    case K::DateTime:
        return Qt::ImhDate | Qt::ImhTime;
    case K::EmailAddress:
        return Qt::ImhEmailCharactersOnly;
    case K::Url:
        return Qt::ImhUrlCharactersOnly;
    case K::Default:
    case K::Text:
    case K::Multiline:
        break;
    }
    return Qt::ImhNone;
}

// The form field's message: the platform's error red, not a colour of the monochrome kit.
QColor errorColor(const QWidget *context)
{
    return VelkaroTheme::isLight(context) ? QColor(0xFFB3261Eu) : QColor(0xFFF2B8B5u);
}

} // namespace

// The initializers rely on the member order: `m_options` is filled first, then `m_obscured` is
// read from it. In the body, buildEditor() must come before updateCounter(), setEnabledField() and
// restyle(), which all reach through editor() or text(), and `m_below` must exist before
// updateCounter() writes to it.
VelkaroTextField::VelkaroTextField(Options options, QWidget *parent)
    : QWidget(parent), m_options(std::move(options)), m_obscured(m_options.obscureText),
      m_border(std::make_unique<Implicit<QColor>>(this, VelkaroTheme::fieldDuration, VelkaroTheme::easeOut(),
                                                  QColor(Qt::transparent)))
{
    setObjectName(QStringLiteral("velkaroTextField"));
    // A fixed vertical policy ties the height to the layout's size hint, so the field gets taller
    // when updatePlainHeight() enlarges the editor and does not stretch to fill spare room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    if (m_options.label) {
        // The colour is worked out inside the function from the widget it is drawn on, so the
        // caption follows a theme change without help from restyle().
        m_label = new VelkaroText(*m_options.label, [](const QWidget *context) {
            return VelkaroTextStyle{13, 600, -0.2, VelkaroTheme::hintColor(context, 0.6)};
        }, this);
        m_label->setObjectName(QStringLiteral("label"));
        m_label->setContentsMargins(4, 0, 0, 0);
        auto *caption = new QHBoxLayout;
        caption->setContentsMargins(4, 0, 0, 8);
        caption->addWidget(m_label);
        column->addLayout(caption);
    }

    m_surface = new QWidget(this);
    m_surface->setObjectName(QStringLiteral("surface"));
    column->addWidget(m_surface);
    buildEditor();

    m_below = new VelkaroText(QString(), &VelkaroTheme::bodySmall, this);
    m_below->setObjectName(QStringLiteral("below"));
    m_below->setContentsMargins(0, 4, 0, 0);
    column->addWidget(m_below);
    updateCounter();
    setEnabledField(m_options.enabled);
    restyle();
}

VelkaroTextField::VelkaroTextField(QWidget *parent) : VelkaroTextField(Options(), parent) {}

VelkaroTextField::~VelkaroTextField() = default;

// --- named kinds ---------------------------------------------------------------------------

VelkaroTextField *VelkaroTextField::code(QWidget *parent)
{
    // The invalid QColor means "no colour of its own": textStyle() replaces it with the palette's
    // text colour and hintColor() with the placeholder colour, so one style serves both text and
    // hint.
    const VelkaroText::Style style = [](const QWidget *) { return VelkaroTextStyle{24, 700, 8, QColor()}; };
    Options options;
    options.hint = QStringLiteral("12345678");
    options.inputFormatters = {digitsOnlyFormatter()};
    options.keyboardType = KeyboardType::Number;
    options.maxLength = 8;
    // An engaged option holding an empty string differs from an unset one: it takes precedence
    // over the "0/8" that `maxLength` would produce, and updateCounter() then hides the line.
    options.counterText = QString();
    options.autofocus = true;
    options.textAlign = Qt::AlignHCenter;
    options.style = style;
    options.hintStyle = style;
    options.contentPadding = QMarginsF(0, 20, 0, 20);
    return new VelkaroTextField(std::move(options), parent);
}

VelkaroTextField *VelkaroTextField::password(const QString &hint, VelkaroIcon prefixIcon, QWidget *parent,
                                             bool autofocus, std::function<void(const QString &)> onChanged)
{
    Options options;
    options.hint = hint;
    options.prefixIcon = prefixIcon;
    // The two flags are separate: `obscureText` makes the text start hidden and keeps the field to
    // one line, while `isPassword` adds the eye that toggles it.
    options.obscureText = true;
    options.isPassword = true;
    options.autofocus = autofocus;
    options.onChanged = std::move(onChanged);
    return new VelkaroTextField(std::move(options), parent);
}

VelkaroTextField *VelkaroTextField::currency(std::function<void(const QString &)> onChanged, QWidget *parent)
{
    const VelkaroText::Style style = [](const QWidget *) { return VelkaroTextStyle{32, 700, -1, QColor()}; };
    Options options;
    options.hint = QStringLiteral("0.00");
    options.keyboardType = KeyboardType::SignedDecimal;
    options.textAlign = Qt::AlignHCenter;
    options.filled = false;
    options.style = style;
    options.hintStyle = style;
    options.contentPadding = QMarginsF(0, 20, 0, 20);
    options.onChanged = std::move(onChanged);
    return new VelkaroTextField(std::move(options), parent);
}

VelkaroTextField *VelkaroTextField::withLabel(const QString &hint, const QString &label, QWidget *parent)
{
    Options options;
    options.hint = hint;
    options.label = label;
    options.keyboardType = KeyboardType::Decimal;
    return new VelkaroTextField(std::move(options), parent);
}

// --- rules ---------------------------------------------------------------------------------

VelkaroTextField::InputAction VelkaroTextField::resolveInputAction(std::optional<InputAction> given,
                                                                   std::optional<int> maxLines,
                                                                   KeyboardType keyboard)
{
    if (given)
        return *given;
    // An empty `maxLines` does not equal 1, so an unlimited field gets Newline with the default
    // keyboard but Done with a Decimal one.
    if (maxLines == 1 || isNumberKeyboard(keyboard) || keyboard == KeyboardType::Phone
        || keyboard == KeyboardType::DateTime)
        return InputAction::Done;
    return InputAction::Newline;
}

// Hidden text needs the line edit, since QPlainTextEdit has no echo mode; hence the limit of 1
// whatever `maxLines` says.
std::optional<int> VelkaroTextField::resolveLineLimit(bool obscured, std::optional<int> maxLines)
{
    return obscured ? std::optional<int>(1) : maxLines;
}

// --- editor --------------------------------------------------------------------------------

void VelkaroTextField::buildEditor()
{
    auto *row = new QHBoxLayout(m_surface);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    if (!m_options.prefixIcon.isNull()) {
        m_prefix = new VelkaroIconView(m_options.prefixIcon, m_options.prefixIconSize, m_surface);
        m_prefix->setObjectName(QStringLiteral("prefixIcon"));
        m_prefix->setMinimumWidth(sideViewMinWidth);
        // A caller's colour is passed as a fixed value, the default as a function of the widget,
        // so that it can be evaluated against the current theme.
        if (m_options.prefixIconColor)
            m_prefix->setColor(m_options.prefixIconColor);
        else
            m_prefix->setColorRole([](const QWidget *context) { return VelkaroTheme::inkAt(context, 0.5); });
        row->addWidget(m_prefix);
    }

    const QMarginsF padding = m_options.contentPadding.value_or(QMarginsF(16, 14, 16, 14));
    auto *content = new QHBoxLayout;
    // Beside an icon the side padding shrinks to 4, because the icon's slot already provides the
    // space: the default 16 on the left becomes 4 with a prefix icon. A suffix text alone leaves
    // the right padding as it is.
    content->setContentsMargins(m_prefix ? 4 : qRound(padding.left()), qRound(padding.top()),
                                (m_options.isPassword || m_options.suffixIcon) ? 4 : qRound(padding.right()),
                                qRound(padding.bottom()));
    row->addLayout(content, 1);

    // lineLimit() reports "no limit" as 0, which is turned back into an empty option here. An
    // empty option is not equal to 1, so an unlimited field takes the plain-text branch. The
    // choice is made once; nothing later swaps the editor.
    const std::optional<int> lines = lineLimit() == 0 ? std::nullopt : std::optional<int>(lineLimit());
    if (lines == 1) {
        m_line = new QLineEdit(m_options.text, m_surface);
        m_line->setObjectName(QStringLiteral("editor"));
        m_line->setFrame(false);
        m_line->setAlignment(m_options.textAlign | Qt::AlignVCenter);
        m_line->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
        if (m_options.maxLength)
            m_line->setMaxLength(*m_options.maxLength);
        if (m_options.hint)
            m_line->setPlaceholderText(*m_options.hint);
        m_line->setReadOnly(m_options.readOnly);
        if (!m_options.inputFormatters.empty())
            installInputFormatters(m_line, m_options.inputFormatters);
        // QLineEdit emits textEdited for edits by the user and not for setText(), while
        // textChanged covers both. The counter is therefore connected to the second signal.
        connect(m_line, &QLineEdit::textEdited, this, [this](const QString &text) {
            if (m_options.onChanged)
                m_options.onChanged(text);
        });
        connect(m_line, &QLineEdit::textChanged, this, &VelkaroTextField::updateCounter);
        connect(m_line, &QLineEdit::returnPressed, this, [this] {
            if (m_options.onSubmitted)
                m_options.onSubmitted(m_line->text());
        });
        content->addWidget(m_line);
    } else {
        m_plain = new QPlainTextEdit(m_options.text, m_surface);
        m_plain->setObjectName(QStringLiteral("editor"));
        m_plain->setFrameShape(QFrame::NoFrame);
        m_plain->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_plain->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Without the document's own margin the text starts exactly at the content padding, and
        // updatePlainHeight() can work from line heights alone.
        m_plain->document()->setDocumentMargin(0);
        m_plain->viewport()->setAutoFillBackground(false);
        m_plain->setReadOnly(m_options.readOnly);
        if (m_options.hint)
            m_plain->setPlaceholderText(*m_options.hint);
        connect(m_plain, &QPlainTextEdit::textChanged, this, [this] {
            QString text = m_plain->toPlainText();
            // QPlainTextEdit has no maximum length, so the excess is cut after the change: with a
            // limit of 5, a pasted "abcdefg" becomes "abcde".
            if (m_options.maxLength && text.size() > *m_options.maxLength) {
                text.truncate(*m_options.maxLength);
                // Setting the text would emit textChanged again from inside its own handler. The
                // block ends with this scope, and the callback, counter and height below then run
                // once on the shortened text.
                QSignalBlocker block(m_plain);
                m_plain->setPlainText(text);
                // setPlainText() puts the caret back at the start, so it is moved to the end for
                // typing to go on there.
                m_plain->moveCursor(QTextCursor::End);
            }
            if (m_options.onChanged)
                m_options.onChanged(text);
            updateCounter();
            updatePlainHeight();
        });
        content->addWidget(m_plain);
    }
    // Sentences and Words add no hint and leave capitals to the input method's default; the other
    // two settings ask for upper case or against automatic capitals.
    Qt::InputMethodHints hints = hintsFor(m_options.keyboardType);
    if (m_options.textCapitalization == Capitalization::Characters)
        hints |= Qt::ImhPreferUppercase;
    else if (m_options.textCapitalization == Capitalization::None)
        hints |= Qt::ImhNoAutoUppercase;
    editor()->setInputMethodHints(hints);
    // Focus and key events are delivered to the editor, so eventFilter() is where this widget
    // learns of them.
    editor()->installEventFilter(this);
    // Calling setFocus() on the field itself now lands in the editor.
    setFocusProxy(editor());

    if (m_options.suffixText) {
        m_suffixText = new VelkaroText(*m_options.suffixText,
                                       m_options.suffixStyle ? m_options.suffixStyle
                                                             : VelkaroText::Style(&VelkaroTheme::inputHintStyle),
                                       m_surface);
        m_suffixText->setObjectName(QStringLiteral("suffixText"));
        content->addWidget(m_suffixText);
    }

    QWidget *end = m_options.suffixIcon;
    // The eye and the caller's trailing view compete for one slot and the eye wins. The field owns
    // the view it was given, so it deletes it here, and `end` is pointed at the eye before it is
    // used.
    if (m_options.isPassword) {
        delete m_options.suffixIcon;
        m_eye = VelkaroButton::icon(VelkaroIcons::visibilityOff, [this] {
            m_obscured = !m_obscured;
            if (m_line)
                m_line->setEchoMode(m_obscured ? QLineEdit::Password : QLineEdit::Normal);
            updateEye();
        }, m_surface, true, 36);
        m_eye->setObjectName(QStringLiteral("eyeToggle"));
        // The eye can be reached with Tab, but clicking it does not take the focus, so the caret
        // stays in the editor while the text is shown or hidden.
        m_eye->setFocusPolicy(Qt::TabFocus);
        end = m_eye;
        updateEye();
    }
    if (end != nullptr) {
        end->setParent(m_surface);
        auto *box = new QHBoxLayout;
        box->setContentsMargins(0, 0, 4, 0);
        box->addWidget(end, 0, Qt::AlignCenter);
        // The holder has no stretch factor while the content has 1, so spare width goes to the
        // text.
        auto *holder = new QWidget(m_surface);
        holder->setLayout(box);
        holder->setMinimumWidth(sideViewMinWidth);
        row->addWidget(holder);
    }
}

// The colour is handed over as a computed value, not as a function, so restyle() has to call this
// again after a theme change. The icon shows the present state: visibilityOff while the text is
// hidden.
void VelkaroTextField::updateEye()
{
    if (m_eye == nullptr)
        return;
    m_eye->setIcon(m_obscured ? VelkaroIcons::visibilityOff : VelkaroIcons::visibility, 20);
    m_eye->setForegroundColor(VelkaroTheme::inkAt(this, 0.5));
}

// One line serves both messages, and an error outranks the counter. Editing runs this too but
// leaves `m_error` alone, so a message stays until validate() is called again.
void VelkaroTextField::updateCounter()
{
    if (m_error) {
        m_below->setText(*m_error);
        m_below->setTextStyle([](const QWidget *context) {
            return VelkaroTheme::bodySmall(context).withColor(errorColor(context));
        });
        m_below->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_below->show();
        return;
    }
    // Style and alignment are set again each time because the error branch may have left its red,
    // left-aligned look behind.
    m_below->setTextStyle(&VelkaroTheme::bodySmall);
    m_below->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QString counter;
    // A caller's text replaces the length count; otherwise "123" with a limit of 8 gives "3/8".
    // QString::size() counts UTF-16 units, so a character outside the basic plane counts as two.
    // With neither option the text is empty and the line takes no room.
    if (m_options.counterText)
        counter = *m_options.counterText;
    else if (m_options.maxLength)
        counter = QStringLiteral("%1/%2").arg(text().size()).arg(*m_options.maxLength);
    m_below->setText(counter);
    m_below->setVisible(!counter.isEmpty());
}

// Sets the height from the number of wrapped lines, kept between `minLines` and the line limit;
// beyond that the editor scrolls. Three lines at a spacing of 18.4 give 55.2 + 2 = 57.2, rounded
// up to 58.
void VelkaroTextField::updatePlainHeight()
{
    if (m_plain == nullptr)
        return;
    const QFontMetricsF metrics(m_plain->font());
    const int limit = lineLimit() > 0 ? lineLimit() : growLimit;
    const int least = qMax(1, m_options.minLines.value_or(1));
    int lines = 0;
    // A block is one paragraph and may wrap into several lines. One that has not been laid out yet
    // can report 0 lines, so each counts as at least one.
    for (QTextBlock block = m_plain->document()->begin(); block.isValid(); block = block.next())
        lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
    // The upper bound is raised to `least` because qBound() needs its minimum not to exceed its
    // maximum: `minLines` 12 with the grow limit of 10 gives 12, while 14 lines with no minimum
    // give 10.
    lines = qBound(least, lines, qMax(least, limit));
    m_plain->setFixedHeight(qCeil(lines * metrics.lineSpacing() + 2));
}

// buildEditor() creates exactly one of the two editors, so the result is non-null once it has run.
QWidget *VelkaroTextField::editor() const
{
    return m_line ? static_cast<QWidget *>(m_line) : static_cast<QWidget *>(m_plain);
}

int VelkaroTextField::lineLimit() const
{
    // Both flags are checked because the eye clears `m_obscured` while `obscureText` keeps the
    // caller's setting: a password field still reports 1 while its text is shown. 0 stands for no
    // limit.
    return resolveLineLimit(m_obscured || m_options.obscureText, m_options.maxLines).value_or(0);
}

QString VelkaroTextField::text() const
{
    return m_line ? m_line->text() : m_plain->toPlainText();
}

void VelkaroTextField::setText(const QString &text)
{
    if (m_line)
        m_line->setText(text);
    else
        m_plain->setPlainText(text);
}

// The old message is dropped first, so a text that has become valid clears it. Without
// `asFormField` or a validator the result is true. updateCounter() then shows the message or
// brings the counter back.
bool VelkaroTextField::validate()
{
    m_error.reset();
    if (m_options.asFormField && m_options.validator)
        m_error = m_options.validator(text());
    updateCounter();
    return !m_error.has_value();
}

void VelkaroTextField::setObscureText(bool obscure)
{
    if (obscure == m_options.obscureText)
        return;
    m_options.obscureText = obscure;
    // A changed setting also replaces whatever state the eye had been toggled to.
    m_obscured = obscure;
    if (m_line)
        m_line->setEchoMode(obscure ? QLineEdit::Password : QLineEdit::Normal);
    updateEye();
}

void VelkaroTextField::setEnabledField(bool enabled)
{
    m_options.enabled = enabled;
    // The editor and the eye are disabled rather than this whole widget; the editor then draws
    // with the Disabled palette colours set in restyle().
    editor()->setEnabled(enabled);
    if (m_eye)
        m_eye->setEnabled(enabled);
}

// --- look ----------------------------------------------------------------------------------

VelkaroTextStyle VelkaroTextField::textStyle() const
{
    VelkaroTextStyle style = m_options.style ? m_options.style(this) : VelkaroTheme::inputStyle(this);
    // A style may leave its colour invalid, as code() and currency() do, to take the palette's.
    if (!style.color.isValid())
        style.color = palette().color(QPalette::WindowText);
    return style;
}

QColor VelkaroTextField::hintColor() const
{
    if (m_options.hintStyle) {
        const QColor colour = m_options.hintStyle(this).color;
        return colour.isValid() ? colour : palette().color(QPalette::PlaceholderText);
    }
    return VelkaroTheme::inputHintStyle(this).color;
}

QColor VelkaroTextField::fillColor() const
{
    // `filled` is checked first, so a field that is not filled ignores an explicit `fillColor`.
    if (!m_options.filled)
        return Qt::transparent;
    if (m_options.fillColor)
        return *m_options.fillColor;
    // The alpha byte 0x0D is 13 of 255, about 0.05 of black.
    return VelkaroTheme::isLight(this) ? QColor::fromRgba(0x0D000000u) : QColor(Qt::transparent);
}

QColor VelkaroTextField::borderColor() const
{
    return m_border->value();
}

QColor VelkaroTextField::borderTarget() const
{
    return m_border->target();
}

// Pushes the current theme into the editor, which keeps a font and palette of its own. They are
// set on the child and not on this widget, so they do not trigger changeEvent() here again.
void VelkaroTextField::restyle()
{
    // The hint always has the text's size, weight and spacing: the editor draws both in its font.
    const VelkaroTextStyle style = textStyle();
    QWidget *input = editor();
    input->setFont(style.font());
    QPalette palette = input->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        // The base is transparent so that the surface painted by this widget shows through the
        // editor.
        palette.setColor(group, QPalette::Base, Qt::transparent);
        palette.setColor(group, QPalette::Text, style.color);
        palette.setColor(group, QPalette::PlaceholderText, hintColor());
    }
    palette.setColor(QPalette::Disabled, QPalette::Base, Qt::transparent);
    // The Disabled group needs its own entries, as the loop above covers Active and Inactive; its
    // text is dimmed to 0.45.
    palette.setColor(QPalette::Disabled, QPalette::Text, VelkaroTheme::withAlpha(style.color, 0.45));
    palette.setColor(QPalette::Disabled, QPalette::PlaceholderText, hintColor());
    input->setPalette(palette);
    if (m_plain) {
        // QPlainTextEdit has no alignment setter, so alignment goes through the document's default
        // text option. The height is computed afterwards, once the new font is in place.
        QTextOption option = m_plain->document()->defaultTextOption();
        option.setAlignment(m_options.textAlign);
        m_plain->document()->setDefaultTextOption(option);
        updatePlainHeight();
    }
    updateEye();
    // A theme change jumps straight to the new border colour; the fade is kept for focus changes.
    m_border->jumpTo(m_focused ? VelkaroTheme::inkAt(this, 0.4) : QColor(Qt::transparent));
    update();
}

// `m_surface` is a direct child, so its geometry is already in the coordinates paintEvent() draws
// in.
QRectF VelkaroTextField::surfaceRect() const
{
    return QRectF(m_surface->geometry());
}

void VelkaroTextField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = VelkaroTheme::inputSurfaceBorderRadius();
    const QRectF surface = surfaceRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(fillColor());
    VelkaroPaint::drawRoundedRect(painter, surface, radius, radius);
    const QColor border = m_border->value();
    if (border.alpha() > 0) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(border, borderWidth));
        // A pen is centred on its path, so the path moves in by half the width, 0.75, to keep the
        // whole 1.5 stroke inside the surface. The radius shrinks by the same amount, 18 to 17.25,
        // which keeps the border's outer edge on the fill's corners.
        const qreal inset = borderWidth / 2;
        VelkaroPaint::drawRoundedRect(painter, surface.adjusted(inset, inset, -inset, -inset), radius - inset,
                                      radius - inset);
    }
}

void VelkaroTextField::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        restyle();
}

bool VelkaroTextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == editor()) {
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            m_focused = event->type() == QEvent::FocusIn;
            m_border->animateTo(m_focused ? VelkaroTheme::inkAt(this, 0.4) : QColor(Qt::transparent));
            emit focusChanged(m_focused);
        } else if (m_plain && event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Shift+Enter goes on to the editor and breaks the line whatever the action is. Plain
            // Enter does so just for Newline: a field with `maxLines` 4 and the default keyboard
            // breaks the line, but with Send it submits.
            if (enter && !(key->modifiers() & Qt::ShiftModifier)
                && resolveInputAction(m_options.textInputAction, m_options.maxLines, m_options.keyboardType)
                       != InputAction::Newline) {
                if (m_options.onSubmitted)
                    m_options.onSubmitted(text());
                // Stops the editor from inserting a line break as well, even when there is no
                // `onSubmitted` to call.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VelkaroTextField::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The flag lets this happen on the first show alone, so showing the field again does not pull
    // the focus back. The call is queued to run after the show event is done, and with the editor
    // as its context it is dropped if the editor is destroyed before then.
    if (m_options.autofocus && !std::exchange(m_autofocusDone, true))
        QMetaObject::invokeMethod(editor(), [input = editor()] { input->setFocus(Qt::OtherFocusReason); },
                                  Qt::QueuedConnection);
}

void VelkaroTextField::mousePressEvent(QMouseEvent *event)
{
    // A click on the padding of the surface puts the caret in the field.
    editor()->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}
