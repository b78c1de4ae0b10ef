// The small views the company, review and verification steps of the driver sign-up share: the
// rounded card (corners 20) that a field, a choice or an agreement sits in, its badge row, the
// picker sheet with its rows, and the frame of the legal sheets.
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

// How a step's scrolling page is laid out: the margins round its content, the content's widest,
// the column's spacing, and whether the scroll area lets the view's own background show.
struct DriverStepScrollLook {
    QMargins margins{24, 20, 24, 24};
    int maxWidth = 600;
    int spacing = 16;
    bool seeThrough = false;
};
// A step's page: a frameless scroll area filling `view`, its content centred at most
// `look.maxWidth` wide inside `look.margins`, and the content's column (no margins).
struct DriverStepScrollPage {
    QScrollArea *scroll = nullptr;
    QWidget *content = nullptr;
    QVBoxLayout *column = nullptr;
};
DriverStepScrollPage driverStepScrollPage(QWidget *view, const DriverStepScrollLook &look);
// The page of the company and verification steps: the default look. Returns the content's
// column (spacing 16); the content is its parent widget.
QVBoxLayout *driverStepScrollColumn(QWidget *view);
// The page of the personal and consent steps: a frameless scroll area filling `view`, its column
// at most 600 wide centred between two stretches. Returns the column's layout with `margins`
// and `spacing`; the column is its parent widget.
QVBoxLayout *driverStepCentredColumn(QWidget *view, QMargins margins, int spacing);

namespace DriverStepIcons {
inline constexpr VelkaroIcon briefcase{0xe8f9};
inline constexpr VelkaroIcon box{0xe1a1};
inline constexpr VelkaroIcon document{0xe873};
inline constexpr VelkaroIcon bag{0xf1cc};
inline constexpr VelkaroIcon locationPin{0xe55f};
inline constexpr VelkaroIcon tag{0xe892};
inline constexpr VelkaroIcon building{0xea40};
inline constexpr VelkaroIcon place{0xe0c8};
inline constexpr VelkaroIcon envelope{0xe0be};
inline constexpr VelkaroIcon phone{0xe0cd};
inline constexpr VelkaroIcon globe{0xe80b};
inline constexpr VelkaroIcon map{0xe55b};
inline constexpr VelkaroIcon person{0xe7fd};
inline constexpr VelkaroIcon business{0xe0af};
inline constexpr VelkaroIcon chevronLeft{0xe5cb};
inline constexpr VelkaroIcon arrowForward{0xe5c8};
inline constexpr VelkaroIcon expandMore{0xe5cf};
inline constexpr VelkaroIcon check{0xe5ca};
inline constexpr VelkaroIcon checkCircle{0xe86c};
inline constexpr VelkaroIcon findInPage{0xe880};
inline constexpr VelkaroIcon privacy{0xe32a};
inline constexpr VelkaroIcon thumbUp{0xe8dc};
inline constexpr VelkaroIcon assignmentDone{0xe862};
inline constexpr VelkaroIcon help{0xe8fd};
inline constexpr VelkaroIcon groups{0xe7ef};
inline constexpr VelkaroIcon warning{0xe002};
inline constexpr VelkaroIcon bug{0xe868};
inline constexpr VelkaroIcon clock{0xe8b5};
inline constexpr VelkaroIcon eye{0xe8f4};
inline constexpr VelkaroIcon pencil{0xe3c9};
inline constexpr VelkaroIcon calendar{0xe935};
inline constexpr VelkaroIcon info{0xe88e};
inline constexpr VelkaroIcon seal{0xef76};
inline constexpr VelkaroIcon mail{0xe158};
inline constexpr VelkaroIcon refresh{0xe5d5};
} // namespace DriverStepIcons

// A card with corners of radius 20: white on a light theme and clear on a dark one, filled in
// the ink when chosen, with a faint ink tint when asked, and a tint (red or green at 8 %) over it.
class DriverStepCard : public QWidget {
public:
    enum class Fill { Surface, Faint, Chosen };
    explicit DriverStepCard(QWidget *parent = nullptr);
    QVBoxLayout *content() const { return m_content; }
    void setFill(Fill fill);
    Fill fill() const { return m_fill; }
    void setTint(std::optional<QColor> tint);
    std::optional<QColor> tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_content;
    Fill m_fill = Fill::Surface;
    std::optional<QColor> m_tint;
};

// A 36 × 36 badge holding `icon`, and `label` (16, semibold) beside it.
QWidget *driverBadgeRow(VelkaroIcon icon, const QString &label, QWidget *parent);
// A section header (18, bold).
QWidget *driverSectionHeader(const QString &title, QWidget *parent);

struct DriverPickerRow {
    QString leading;   // a flag, or empty
    QString title;
    QString trailing;  // a second text, or empty
};

// A picker's content: drag handle, a header (icon, title 22 bold), one card per row (the current
// one filled, with a check mark), and Cancel. A tap on a row calls `onChosen` with its index and
// closes the sheet; Cancel closes it without a choice. `limitHeight`: the rows scroll inside
// half the window's height.
QWidget *driverPickerSheet(const QString &objectName, VelkaroIcon icon, const QString &title,
                           const QList<DriverPickerRow> &rows, int current, bool limitHeight, int windowHeight,
                           std::function<void(int)> onChosen);

// A legal sheet: drag handle, header (icon, title 22 bold), `body` scrolling in the remaining
// height (85 % of the window in all), and the Close button that closes only this sheet.
QWidget *driverLegalSheetFrame(const QString &objectName, VelkaroIcon icon, const QString &title, QWidget *body,
                               int windowHeight);
