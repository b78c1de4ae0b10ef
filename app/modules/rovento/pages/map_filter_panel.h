// The filter panel at the bottom of the driver's map: a page panel with its own drag (the
// kit's sheets do not drag). Collapsed it shows how many of the map's orders are available
// and how many are the driver's active ones, with the button that opens the filters; open it
// adds three rows of chips: a price band, a vehicle type and a delivery term.
//
// The panel holds no filter of its own: the page hands it the state's values (`Inputs`) on
// every change, and the panel reports taps and drags back as signals. Its height is the page's
// to set (it follows the state's panel height).
#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QWidget>
#include <optional>

class DriverMapChip;
class QScrollArea;
class VelkaroTap;
class VelkaroText;

class MapFilterPanel : public QWidget {
    Q_OBJECT

public:
    struct Inputs {
        int available = 0;
        int active = 0;
        bool expanded = false;
        double minPrice = 0;
        double maxPrice = 50000;
        std::optional<QString> wagonType;
        std::optional<QString> incoterm;
    };

    explicit MapFilterPanel(QWidget *parent = nullptr);

    void setInputs(const Inputs &inputs);
    const Inputs &inputs() const { return m_inputs; }

    // Tests and the page: the chips by row, the toggle, the open body.
    QList<DriverMapChip *> priceChips() const { return m_priceChips; }
    QList<DriverMapChip *> wagonChips() const { return m_wagonChips; }
    QList<DriverMapChip *> incotermChips() const { return m_incotermChips; }
    VelkaroTap *filterButton() const { return m_filterButton; }
    QWidget *body() const { return m_body; }

signals:
    void filterButtonTapped();
    void dragStarted();
    void dragMoved(double dy);
    void dragEnded();
    void priceChosen(double minPrice, double maxPrice);
    void wagonTypeChosen(const std::optional<QString> &wagonType);
    void incotermChosen(const std::optional<QString> &incoterm);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildBody();
    QWidget *chipRow(const QList<DriverMapChip *> &chips, bool scrolls);
    void pointerPressed(QPointF globalPosition);
    void pointerMoved(QPointF globalPosition);
    bool pointerReleased();

    Inputs m_inputs;
    VelkaroText *m_availableCount = nullptr;
    VelkaroText *m_activeCount = nullptr;
    VelkaroTap *m_filterButton = nullptr;
    QWidget *m_body = nullptr;
    QList<DriverMapChip *> m_priceChips;
    QList<DriverMapChip *> m_wagonChips;
    QList<std::optional<QString>> m_wagonIds;
    QList<DriverMapChip *> m_incotermChips;

    enum class Drag { None, Pending, Vertical, Horizontal };
    Drag m_drag = Drag::None;
    QPointF m_pressAt;
    QPointF m_lastAt;
};
