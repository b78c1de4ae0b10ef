// A series of numbers as a row of thin bars under a large headline value; a click on a bar
// (or the arrow keys) shows that bar's value in the headline. Long series are averaged down to
// at most 50 bars. `VelkaroPeriodSegmented` is the row of period buttons ("24 Hours",
// "7 Days" … shown as 24h, 7d) that goes with it. Both draw in black when told the theme is
// light and in white otherwise.
#pragma once

#include "shared/widgets/velkaro_control.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

class VelkaroController;

class VelkaroBarChart : public VelkaroControl {
    Q_OBJECT

public:
    VelkaroBarChart(QList<qreal> values, bool isLight, int maxBars = 50,
                    std::function<QString(qreal)> valueFormatter = {}, bool highlightLast = false,
                    QWidget *parent = nullptr);

    // New inputs; a series of another length clears the selection.
    void setValues(QList<qreal> values);
    void setLight(bool light);
    QList<qreal> bars() const { return m_bars; }
    std::optional<int> selectedIndex() const;
    void select(std::optional<int> index);
    QString headline() const;

    // --- rules ---
    // At most `maxBars` bars: bar i averages the values floor(i·n/maxBars) up to (not
    // including) floor((i+1)·n/maxBars), at least one value each.
    static QList<qreal> aggregate(const QList<qreal> &values, int maxBars = 50);
    // A bar's share of the bar area: value / top, kept within 0.04 … 1 (0.04 when top is 0).
    static qreal heightRatio(qreal value, qreal top);

    // The bar area and one bar's column (its full height, for hit testing).
    QRectF barArea() const;
    QRectF columnRect(int index) const;
    // A bar as drawn when its animation has ended.
    QRectF barRect(int index) const;
    QColor barColor(int index) const;
    QRectF clearIconRect() const;

    QSize sizeHint() const override { return QSize(320, 200); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    qreal headlineHeight() const;
    void retarget();

    QList<qreal> m_values;
    QList<qreal> m_bars;
    bool m_light;
    int m_maxBars;
    std::function<QString(qreal)> m_formatter;
    bool m_highlightLast;
    std::optional<int> m_selected;
    // Each bar moves from where it stood to its new height and colour (240 ms).
    QList<qreal> m_fromRatio, m_toRatio;
    QList<QColor> m_fromColor, m_toColor;
    VelkaroController *m_morph;
};

class VelkaroPeriodSegmented : public VelkaroControl {
    Q_OBJECT

public:
    VelkaroPeriodSegmented(bool isLight, QString selected, QStringList periods,
                           std::function<void(const QString &)> onChanged, QWidget *parent = nullptr);

    void setSelected(const QString &selected);
    void setOnChanged(std::function<void(const QString &)> onChanged) { m_onChanged = std::move(onChanged); }
    void setLight(bool light);
    QString selected() const { return m_selected; }

    // "24 Hours" → "24h", "7 Tage" → "7d", "6 Months" → "6m", "1 Year" → "1y"; anything else
    // as it is.
    static QString shortLabel(const QString &period);

    QRectF buttonRect(int index) const;
    QColor fillColor(int index) const;   // after the fade
    QColor textColor(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void choose(int index);

    bool m_light;
    QString m_selected;
    QStringList m_periods;
    std::function<void(const QString &)> m_onChanged;
    QList<QColor> m_fromFill;
    VelkaroController *m_fade;
};
