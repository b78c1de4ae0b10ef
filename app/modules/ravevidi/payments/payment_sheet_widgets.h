// Small views and helpers that the payment settings sheet and the sheets opened from it share:
// money as the merchant reads it, section headings, the empty state of a list, a labelled
// figure, and the "please wait" sheet a flow shows while it works.
#pragma once

#include "shared/widgets/velkaro_icons.h"

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace PaymentSheetWidgets {

inline const QColor green{0x34, 0xC7, 0x59};
inline const QColor red{0xFF, 0x3B, 0x30};
inline const QColor blue{0x00, 0x7A, 0xFF};

// A US-dollar amount in the merchant's currency, with its sign.
QString formatCurrency(double usd);

// A section's heading: the icon (tinted `iconColour`, else the ink), the title in bold and
// the line below it; `trailing` (may be none) sits at the right of the title.
QWidget *sectionHeading(VelkaroIcon icon, const QString &title, const QString &line,
                        std::optional<QColor> iconColour = std::nullopt, QWidget *trailing = nullptr);
// A list without entries: a tray, the title (bold, half strength) and the subtitle below it
// (smaller, fainter), with 40 above and below.
QWidget *emptyState(const QString &title, const QString &subtitle);
// A label in small type at half strength above its value in large bold type.
QWidget *minimalStat(const QString &label, const QString &value, const QString &valueName = {});

} // namespace PaymentSheetWidgets

// The sheet a flow shows while it works: a spinner and a line, which the merchant cannot
// dismiss. The flow that opened it closes it, exactly once: by `close()`, or at the latest when
// the flow ends (this object goes), also when the page that opened it went meanwhile.
class FlowLoadingSheet {
public:
    FlowLoadingSheet(const QWidget *context, const QString &line, qreal spinnerSize = 20);
    ~FlowLoadingSheet();
    FlowLoadingSheet(const FlowLoadingSheet &) = delete;
    FlowLoadingSheet &operator=(const FlowLoadingSheet &) = delete;

    // Closes the sheet the first time; later calls do nothing.
    void close();
    bool isOpen() const { return !m_closed; }

private:
    QPointer<QWidget> m_content;
    bool m_closed = false;
};
