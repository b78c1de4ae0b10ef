// The state of the merchant's home dashboard: the figures of the chosen period, the top
// products, and the three requests that load them together. No timer: it loads when created,
// on refresh, on Retry and when the period changes. A failed load keeps the figures and
// products on screen (zeros would read as real, empty data) and sets `_loadError` until a
// load succeeds.
#pragma once

#include "modules/ravevidi/records/ravevidi_stats_record.h"

#include <QCoroTask>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

// One entry of the top-products reply, read once.
struct TopProductEntry {
    std::optional<QString> title;   // nothing: shown as "Unknown Product"
    QImage image;                   // null: the placeholder icon
    QString views = QStringLiteral("0");
};

class RavevidiHomePageState final : public QObject {
    Q_OBJECT

public:
    // Starts the first load at once.
    explicit RavevidiHomePageState(QObject *parent = nullptr);

    bool _isLoading = true;
    RavevidiStatsRecord _stats;
    QList<TopProductEntry> _topProducts;
    QString _selectedPeriod;
    bool _isFirstLoad = true;
    QString _loadError;   // why the last load failed; empty after a success
    // The label the next metric chart sheet opens on; empty until the first frame is drawn.
    QString _chartPeriodLabel;

    // Loads the stats, followers and top products of the selected period. Never throws; a later
    // load supersedes the replies of one still running.
    QCoro::Task<void> _loadDashboardData();
    // The period sheet's choice: selects it (the same one too) and loads again.
    void selectPeriod(const QString &key);
    // Set once the first frame is drawn, and by the chart sheet.
    void setChartPeriodLabel(const QString &label);

    // "@" + the signed-in user's name, else the user id, else "Ravevidi User"; a name that
    // already begins with "@" stays as it is.
    static QString merchantHandle();
    // The series of a metric for a chart period key ("7d", ...); empty for every failure.
    static QCoro::Task<QList<double>> _fetchChartData(QString metric, QString periodKey);
    // Base64 image data, plain or behind a data URI's prefix; nothing when it does not decode.
    static std::optional<QByteArray> _safeBase64Decode(const std::optional<QString> &text);
    // The entries of a top-products reply, in reply order; nothing (and the reason in `why`)
    // when `data` is there but not a list of objects.
    static std::optional<QList<TopProductEntry>> topProductsFrom(const QJsonObject &body, QString *why);
    // The series of a chart reply; nothing unless `success` is true and `data` is a list of
    // numbers only.
    static std::optional<QList<double>> chartSeriesFrom(const QJsonObject &body);

signals:
    void changed();
    // A request was refused for the session: it has been ended. The view shows the notice and
    // returns to the sign-in screen.
    void sessionExpired();

private:
    int m_loadGeneration = 0;
};
