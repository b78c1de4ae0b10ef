// The merchant's home dashboard: the greeting, the revenue of the chosen period, three figures
// that each open their chart, and the top products.
#pragma once

#include "modules/ravevidi/home/ravevidi_home_state.h"
#include "shared/appearance/app_view.h"

class ListRow;
class QFrame;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

class RavevidiHomePage final : public AppView {
    Q_OBJECT

public:
    explicit RavevidiHomePage(QWidget *parent = nullptr);

    RavevidiHomePageState *state() const { return m_state; }

    // The figure of a stats row as shown: plain digits.
    static QString figureText(qint64 value) { return QString::number(value); }
    // The label of a top product's title: the title, else "Unknown Product".
    static QString productTitle(const TopProductEntry &entry);

protected:
    void retranslate() override;
    void appearanceChanged() override;
    void showEvent(QShowEvent *event) override;

private:
    void refresh();
    void applyColours(bool isLight);
    void rebuildTopProducts();
    void _showPeriodSelectionModal();
    void _showChartModal(const QString &label, qint64 value);
    void endSession();

    RavevidiHomePageState *m_state;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QScrollArea *m_scroll;
    QLabel *m_welcome;
    QLabel *m_handle;
    QLabel *m_revenue;
    QLabel *m_revenueLabel;
    QPushButton *m_period;
    ListRow *m_ordersRow;
    ListRow *m_followersRow;
    ListRow *m_viewsRow;
    QList<QFrame *> m_cards;
    QLabel *m_topTitle;
    QLabel *m_topCount;
    QFrame *m_topCard;
    QVBoxLayout *m_topList;
    bool m_firstFrameDone = false;
    bool m_sessionEnded = false;
};
