// Input formatters: on every edit of a text field they get the value before and after the
// edit (text and caret) and return the value the field shows instead, so a field can clean,
// cut and lay out what is typed or pasted while the caret stays where the user was editing.
#pragma once

#include <QString>

#include <memory>
#include <vector>

class QLineEdit;

struct TextEditingValue {
    QString text;
    qsizetype caret = 0;   // a collapsed selection, 0 ... text.size()

    bool operator==(const TextEditingValue &) const = default;
};

class TextInputFormatter {
public:
    virtual ~TextInputFormatter() = default;
    virtual TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) = 0;
};

using TextInputFormatters = std::vector<std::shared_ptr<TextInputFormatter>>;

// Runs `formatters` (in order) on every change of `field`'s text, typed, pasted or set by code;
// replaces any validator the field had. The field owns what is installed.
void installInputFormatters(QLineEdit *field, TextInputFormatters formatters);

// The rule most formatters are made of: keep the allowed characters (upper-cased when asked),
// at most `maxLength` of them, and lay them out in groups split by `separator`.
struct CharacterRule {
    bool (*allowed)(QChar) = nullptr;
    bool upperCase = false;
    qsizetype maxLength = -1;     // -1: no limit
    qsizetype groupSize = 0;      // characters per group; 0: no layout
    bool repeatGroups = true;     // false: one separator only, after the first group
    QChar separator = u' ';
};

bool isAsciiDigit(QChar c);
bool isAsciiLetterOrDigit(QChar c);

// The caret keeps its place among the kept characters: it stands after as many of them as
// stood before it in `newValue`. A deletion that removed nothing but a separator removes the
// character beyond it instead (Backspace the one before, Delete the one after), so the key
// never seems to do nothing.
TextEditingValue applyCharacterRule(const CharacterRule &rule, const TextEditingValue &oldValue,
                                    const TextEditingValue &newValue);

// A formatter that applies one rule.
class CharacterRuleFormatter : public TextInputFormatter {
public:
    explicit CharacterRuleFormatter(CharacterRule rule) : m_rule(rule) {}
    TextEditingValue formatEditUpdate(const TextEditingValue &oldValue, const TextEditingValue &newValue) override
    {
        return applyCharacterRule(m_rule, oldValue, newValue);
    }

private:
    CharacterRule m_rule;
};

// Digits only, every other character dropped; at most `maxLength` when given.
std::shared_ptr<TextInputFormatter> digitsOnlyFormatter(qsizetype maxLength = -1);
