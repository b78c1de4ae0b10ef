// Small views that the business group's section and sheets share: the group or member avatar,
// the tappable option row, the labelled field, pills, buttons, and how a sheet's button closes
// its sheet before it acts.
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class VelkaroButton;
class VelkaroText;
class VelkaroTextField;

// Glyphs of the Material icon font that the group views draw beyond the kit's and the page's.
namespace GroupIcons {
inline constexpr VelkaroIcon personAdd{0xe7fe};
inline constexpr VelkaroIcon personRemove{0xef66};
inline constexpr VelkaroIcon explore{0xe87a};
inline constexpr VelkaroIcon exitToApp{0xe879};
inline constexpr VelkaroIcon login{0xea77};
inline constexpr VelkaroIcon swapHoriz{0xe8d4};
inline constexpr VelkaroIcon undo{0xe166};
inline constexpr VelkaroIcon photoLibrary{0xe413};
} // namespace GroupIcons

namespace GroupViews {

// The avatar's letter: the first character of the trimmed label in upper case; "G" when the
// label is blank.
QString avatarInitial(const QString &label);

// A square picture of a group or a member, `size` wide, its corners 0.34 × size: the initial on
// a tile for a blank reference or SVG markup, otherwise the picture (the person icon while it
// cannot be shown). The tile is near-black when highlighted.
QWidget *avatar(const QString &reference, const QString &label, qreal size, bool highlight, QWidget *parent = nullptr);

struct Option {
    VelkaroIcon icon;
    QString title;
    QString subtitle;
    std::function<void()> action;
    std::optional<QColor> colour;   // icon and title in this colour, and no chevron
    QWidget *trailing = nullptr;    // in place of the chevron
    QString name;                   // the row's object name
    QWidget *leading = nullptr;     // in place of the icon (an avatar)
};
// A tappable row card (corners 20): the icon in a tinted box, the title over the subtitle (left
// out when empty), a chevron at the end; it presses in and gives a light haptic before its
// action.
QWidget *optionRow(const Option &option, QWidget *parent = nullptr);

// A small rounded badge.
QWidget *pill(const QString &text, QColor ink, QColor ground, QWidget *parent = nullptr);

// A full-width button of a group sheet, 48 high.
VelkaroButton *sheetButton(const QString &name, const QString &label, bool secondary, QWidget *parent);

// The action of a sheet's button: the sheet that holds `content` closes through its own handle
// and `then` runs after (once: a second press while the sheet leaves does nothing). `haptic`:
// 0 none, 1 light, 2 heavy.
std::function<void()> closeThen(QWidget *content, std::function<void()> then, int haptic = 1);

// A label over a text field; `setError` turns both red.
class LabelledField final : public QWidget {
public:
    LabelledField(const QString &label, const QString &hint, int lines, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    void setError(bool error);
    bool hasError() const { return m_error; }
    VelkaroTextField *field() const { return m_field; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelkaroText *m_label;
    VelkaroTextField *m_field;
    bool m_error = false;
};

} // namespace GroupViews
