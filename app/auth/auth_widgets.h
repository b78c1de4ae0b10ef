// Small views the sign-in screens share: their extra icons, the frame of every sign-in sheet,
// the Google mark and the clickable text links.
#pragma once

#include "shared/widgets/text_input_formatter.h"
#include "shared/widgets/velkaro_icons.h"
#include "shared/widgets/velkaro_text.h"

#include <QWidget>

#include <algorithm>
#include <functional>

class QVBoxLayout;
class VelkaroButton;
class VelkaroTap;

namespace AuthIcons {
inline constexpr VelkaroIcon briefcase{0xe8f9};
inline constexpr VelkaroIcon lockReset{0xeade};
inline constexpr VelkaroIcon shieldCheck{0xe8e8};
inline constexpr VelkaroIcon enhancedEncryption{0xe63f};
inline constexpr VelkaroIcon shield{0xe9e0};
inline constexpr VelkaroIcon lockOutline{0xe899};
inline constexpr VelkaroIcon atSign{0xe0e6};
inline constexpr VelkaroIcon business{0xe0af};
inline constexpr VelkaroIcon document{0xe873};
inline constexpr VelkaroIcon locationPin{0xe0c8};
inline constexpr VelkaroIcon globe{0xe80b};
inline constexpr VelkaroIcon group{0xe7ef};
inline constexpr VelkaroIcon phone{0xe0cd};
inline constexpr VelkaroIcon emailBadge{0xf18c};
inline constexpr VelkaroIcon car{0xe531};
inline constexpr VelkaroIcon raisedHand{0xe925};
inline constexpr VelkaroIcon accountCircle{0xe853};
inline constexpr VelkaroIcon expandMore{0xe5cf};
inline constexpr VelkaroIcon chevronLeft{0xe5cb};
} // namespace AuthIcons

// A text style of `size`, `weight` and `letterSpacing` in `colour` (invalid: the view's ink).
VelkaroTextStyle textStyle(qreal size, int weight, qreal letterSpacing = 0, QColor colour = QColor());

// The ink of the view at `opacity`, as a text style role.
VelkaroText::Style inkText(qreal size, int weight = 400, qreal opacity = 1, qreal letterSpacing = 0);

// The frame of a sign-in sheet, top to bottom: a row of an icon (22) and the title (22, 700,
// -0.4), the subtitle (14, centred), the content, the primary and the secondary buttons, with
// the gaps of the sign-in sheets.
class AuthSheetFrame : public QWidget {
    Q_OBJECT

public:
    AuthSheetFrame(VelkaroIcon icon, const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    // Below the heading (16), in the ink at `opacity`.
    VelkaroText *addSubtitle(const QString &text, qreal opacity = 0.7);
    // Added with `gap` above it.
    void addContent(QWidget *content, int gap = 24);
    VelkaroButton *addButton(const QString &label, std::function<void()> onPressed, bool secondary, int gap);
    // The space under the last button.
    void finish(int bottomGap = 16);

private:
    QVBoxLayout *m_layout;
    VelkaroText *m_title;
};

// The "G" of Google in the view's text colour.
class GoogleMark final : public QWidget {
public:
    explicit GoogleMark(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The text in lower case; the caret stays where it was.
class LowercaseFormatter final : public TextInputFormatter {
public:
    TextEditingValue formatEditUpdate(const TextEditingValue &, const TextEditingValue &newValue) override
    {
        const QString lower = newValue.text.toLower();
        return {lower, std::min(newValue.caret, lower.size())};
    }
};

// A text that acts when clicked (a pointing hand over it).
VelkaroTap *textLink(const QString &objectName, VelkaroText *text, std::function<void()> onTap, QWidget *parent);
