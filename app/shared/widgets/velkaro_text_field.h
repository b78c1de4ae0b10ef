// The kit's single text input: a rounded, softly filled surface (corners 18) that gains a
// 1.5-wide ink border at 0.4 while it has the keyboard focus (fading over 200 ms), with an
// optional leading icon, an optional trailing view or a show/hide eye for passwords, an
// optional caption above it and a counter or validation message below it.
//
// One line is a line edit; more lines (or no limit) a plain-text editor that grows with its
// text. Input formatters run on every edit, typed, pasted or set by code, and keep the caret.
#pragma once

#include "shared/widgets/text_input_formatter.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text.h"

#include <QMarginsF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;
class QPlainTextEdit;
class VelkaroButton;
class VelkaroIconView;
template <typename T>
class Implicit;

class VelkaroTextField : public QWidget {
    Q_OBJECT

public:
    enum class KeyboardType { Default, Text, Multiline, Number, SignedNumber, Decimal, SignedDecimal, Phone,
                              DateTime, EmailAddress, Url };
    enum class InputAction { Done, Newline, Next, Search, Send, Go };
    // What an on-screen keyboard starts in capitals; the text itself is never changed.
    enum class Capitalization { None, Sentences, Words, Characters };

    struct Options {
        QString text;                                // the starting text
        std::optional<QString> hint;
        VelkaroIcon prefixIcon;
        qreal prefixIconSize = 20;
        std::optional<QColor> prefixIconColor;       // none: the muted ink
        QWidget *suffixIcon = nullptr;               // ignored with `isPassword`; the field takes it
        bool obscureText = false;                    // also limits the field to one line
        bool isPassword = false;                     // the eye toggle at the end
        KeyboardType keyboardType = KeyboardType::Default;
        TextInputFormatters inputFormatters;
        std::optional<int> maxLines = 1;             // none: grows without limit
        std::optional<int> minLines;
        std::optional<int> maxLength;
        bool autofocus = false;
        bool enabled = true;
        bool readOnly = false;
        Qt::Alignment textAlign = Qt::AlignLeft;
        std::optional<InputAction> textInputAction;
        Capitalization textCapitalization = Capitalization::None;
        std::function<void(const QString &)> onChanged;
        std::function<void(const QString &)> onSubmitted;
        // Used when `asFormField`: the error text for a text, none when it is valid.
        std::function<std::optional<QString>(const QString &)> validator;
        bool asFormField = false;
        bool filled = true;
        std::optional<QColor> fillColor;             // none: black at 0.05 on light, none on dark
        VelkaroText::Style style;                    // none: `inputStyle`
        VelkaroText::Style hintStyle;                // its colour; the size is always the text's
        std::optional<QMarginsF> contentPadding;     // none: 16 left and right, 14 above and below
        std::optional<QString> counterText;          // replaces the length counter; empty hides it
        std::optional<QString> suffixText;           // fixed text after the input (a unit)
        VelkaroText::Style suffixStyle;
        std::optional<QString> label;                // a caption above the surface
    };

    explicit VelkaroTextField(Options options, QWidget *parent = nullptr);
    explicit VelkaroTextField(QWidget *parent = nullptr);
    ~VelkaroTextField() override;

    // An 8-digit code: digits only, centred, 24 px bold, widely spaced, no counter, focused.
    static VelkaroTextField *code(QWidget *parent = nullptr);
    static VelkaroTextField *password(const QString &hint, VelkaroIcon prefixIcon, QWidget *parent = nullptr,
                                      bool autofocus = false, std::function<void(const QString &)> onChanged = {});
    // A large centred amount, "0.00" while empty, not filled.
    static VelkaroTextField *currency(std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);
    // A decimal number with a caption above it.
    static VelkaroTextField *withLabel(const QString &hint, const QString &label, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    // Runs the validator (form fields) and shows its message; true when valid.
    bool validate();
    std::optional<QString> errorText() const { return m_error; }

    bool isObscured() const { return m_obscured; }
    // The caller's setting again (a toggled password field returns to it).
    void setObscureText(bool obscure);
    void setEnabledField(bool enabled);
    bool hasInputFocus() const { return m_focused; }

    // The editor: a line edit for one line, else a plain-text editor.
    QLineEdit *lineEdit() const { return m_line; }
    QPlainTextEdit *plainTextEdit() const { return m_plain; }
    QWidget *editor() const;
    VelkaroButton *eyeToggle() const { return m_eye; }
    QColor fillColor() const;
    QColor borderColor() const;   // now, with any running fade
    QColor borderTarget() const;  // where it is going
    VelkaroTextStyle textStyle() const;
    QColor hintColor() const;
    int lineLimit() const;

    // --- rules ---
    // The action key: the given one, else Done for one line or a number, phone or date
    // keyboard, else a new line.
    static InputAction resolveInputAction(std::optional<InputAction> given, std::optional<int> maxLines,
                                          KeyboardType keyboard);
    // `maxLines`, or 1 while the text is hidden.
    static std::optional<int> resolveLineLimit(bool obscured, std::optional<int> maxLines);

signals:
    void focusChanged(bool focused);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void buildEditor();
    void restyle();
    void updateEye();
    void updateCounter();
    void updatePlainHeight();
    QRectF surfaceRect() const;

    Options m_options;
    bool m_obscured;
    bool m_focused = false;
    bool m_autofocusDone = false;
    std::optional<QString> m_error;
    QWidget *m_surface = nullptr;
    QLineEdit *m_line = nullptr;
    QPlainTextEdit *m_plain = nullptr;
    VelkaroIconView *m_prefix = nullptr;
    VelkaroButton *m_eye = nullptr;
    VelkaroText *m_label = nullptr;
    VelkaroText *m_suffixText = nullptr;
    VelkaroText *m_below = nullptr;
    std::unique_ptr<Implicit<QColor>> m_border;
};
