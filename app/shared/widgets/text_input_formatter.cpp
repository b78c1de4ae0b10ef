#include "shared/widgets/text_input_formatter.h"

#include <QLineEdit>
#include <QValidator>

namespace {

// A line edit asks its validator about every change of its text and takes over what the
// validator wrote back (text and caret), which makes it the one hook that also sees pastes,
// drops and programmatic changes. Formatters never reject: every input is acceptable once
// formatted.
class FormattingValidator final : public QValidator {
public:
    FormattingValidator(TextInputFormatters formatters, QLineEdit *field)
        : QValidator(field), m_formatters(std::move(formatters)), m_last{field->text(), field->cursorPosition()}
    {
        // The field reports a moved caret after it has asked us about an edit, so m_last holds
        // the caret from before the edit when the next one comes.
        connect(field, &QLineEdit::cursorPositionChanged, this, [this, field](int, int position) {
            if (field->text() == m_last.text)
                m_last.caret = position;
        });
    }

    State validate(QString &input, int &pos) const override
    {
        const TextEditingValue proposed{input, pos};
        // The field asks again with what we gave it (and whenever it checks its input): that
        // is no new edit, and the formatters' callbacks must not run for it.
        if (proposed.text == m_last.text)
            return Acceptable;
        TextEditingValue value = proposed;
        for (const auto &formatter : m_formatters)
            value = formatter->formatEditUpdate(m_last, value);
        m_last = value;
        input = value.text;
        pos = int(value.caret);
        return Acceptable;
    }

private:
    TextInputFormatters m_formatters;
    mutable TextEditingValue m_last;
};

bool breaksBefore(const CharacterRule &rule, qsizetype index)
{
    if (rule.groupSize <= 0 || index == 0 || index % rule.groupSize != 0)
        return false;
    return rule.repeatGroups || index == rule.groupSize;
}

// `edit` with the character beyond a removed separator also removed (see the header).
TextEditingValue widenSeparatorDeletion(const CharacterRule &rule, const TextEditingValue &oldValue,
                                        TextEditingValue edit)
{
    if (rule.groupSize <= 0 || oldValue.text.size() != edit.text.size() + 1)
        return edit;
    const qsizetype at = edit.caret;   // where the removed character stood
    if (at >= oldValue.text.size() || oldValue.text.at(at) != rule.separator
        || QStringView(oldValue.text).left(at) != QStringView(edit.text).left(at)
        || QStringView(oldValue.text).mid(at + 1) != QStringView(edit.text).mid(at))
        return edit;
    if (oldValue.caret == at + 1 && at > 0) {
        edit.text.remove(at - 1, 1);
        edit.caret = at - 1;
    } else if (oldValue.caret == at && at < edit.text.size()) {
        edit.text.remove(at, 1);
    }
    return edit;
}

} // namespace

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isAsciiLetterOrDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

TextEditingValue applyCharacterRule(const CharacterRule &rule, const TextEditingValue &oldValue,
                                    const TextEditingValue &newValue)
{
    TextEditingValue edit = newValue;
    edit.caret = std::clamp<qsizetype>(edit.caret, 0, edit.text.size());
    edit = widenSeparatorDeletion(rule, oldValue, std::move(edit));

    QString kept;
    qsizetype keptBeforeCaret = 0;
    for (qsizetype i = 0; i < edit.text.size(); ++i) {
        const QChar c = edit.text.at(i);
        if (!rule.allowed(c))
            continue;
        if (rule.maxLength >= 0 && kept.size() >= rule.maxLength)
            break;
        kept += rule.upperCase ? c.toUpper() : c;
        if (i < edit.caret)
            ++keptBeforeCaret;
    }

    TextEditingValue result;
    result.text.reserve(kept.size() + (rule.groupSize > 0 ? kept.size() / rule.groupSize : 0));
    for (qsizetype i = 0; i < kept.size(); ++i) {
        if (breaksBefore(rule, i))
            result.text += rule.separator;
        result.text += kept.at(i);
        if (i + 1 == keptBeforeCaret)
            result.caret = result.text.size();
    }
    return result;
}

std::shared_ptr<TextInputFormatter> digitsOnlyFormatter(qsizetype maxLength)
{
    return std::make_shared<CharacterRuleFormatter>(CharacterRule{.allowed = isAsciiDigit, .maxLength = maxLength});
}

void installInputFormatters(QLineEdit *field, TextInputFormatters formatters)
{
    field->setValidator(new FormattingValidator(std::move(formatters), field));
}
