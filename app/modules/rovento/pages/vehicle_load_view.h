// The "Vehicle Capacity" block: the shown vehicle's cargo area as a row of load sections from
// the cab (front) to the rear, each as wide as its share and filled when it holds a load, all
// in red while the rear is loaded and the front is empty. A tap on a section opens its sheet;
// with two or more vehicles a chip opens the vehicle selector.
#pragma once

#include "modules/rovento/home/vehicle_rules.h"
#include "shared/appearance/app_view.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <memory>

class QHBoxLayout;
class QStackedLayout;
class RoventoHomePageState;
class VelkaroTap;
class VelkaroText;
template <typename T>
class Implicit;

// One section of the strip: its number (index + 1) large, the label below, on a fill that
// fades to each new colour over 200 ms.
class SectionCell final : public QWidget {
    Q_OBJECT

public:
    explicit SectionCell(int index, QWidget *parent = nullptr);
    ~SectionCell() override;

    void setLook(const VehicleRules::CellColours &colours, const QString &label);
    int index() const { return m_index; }
    QString label() const { return m_label; }
    // The colours the cell shows once a fade has ended.
    VehicleRules::CellColours colours() const { return m_colours; }
    QColor shownFill() const;
    QSize sizeHint() const override { return {60, 120}; }
    QSize minimumSizeHint() const override { return {0, 120}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_index;
    QString m_label;
    VehicleRules::CellColours m_colours;
    std::unique_ptr<Implicit<QColor>> m_fill;
};

// The cab in front of the first section, with a cargo-box icon.
class CabBlock final : public QWidget {
    Q_OBJECT

public:
    explicit CabBlock(QWidget *parent = nullptr);
    void setColours(const VehicleRules::CabColours &colours);
    VehicleRules::CabColours colours() const { return m_colours; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VehicleRules::CabColours m_colours;
};

class VehicleLoadView final : public AppView {
    Q_OBJECT

public:
    // Redraws whenever `state` changes.
    explicit VehicleLoadView(RoventoHomePageState *state, QWidget *parent = nullptr);

    // The cells in index order, as drawn now.
    QList<SectionCell *> cells() const { return m_cells; }
    // Each cell's width weight, in index order.
    QList<int> cellWeights() const;
    CabBlock *cab() const { return m_cab; }
    bool isWarning() const { return m_warning; }

protected:
    void retranslate() override;
    void appearanceChanged() override;

private:
    void refresh();
    void rebuildCells(const QList<QJsonObject> &sections);
    void showSection(int index);

    QPointer<RoventoHomePageState> m_state;
    VelkaroText *m_title;
    VelkaroTap *m_chip;
    VelkaroText *m_chipLabel;
    QStackedLayout *m_panelStack;
    QWidget *m_loading;
    QWidget *m_strip;
    QWidget *m_empty;
    VelkaroText *m_emptyTitle;
    VelkaroText *m_emptyHint;
    QHBoxLayout *m_stripRow;
    CabBlock *m_cab;
    QList<SectionCell *> m_cells;
    QList<VelkaroTap *> m_cellTaps;
    QList<QJsonObject> m_drawnSections;
    bool m_warning = false;
};
