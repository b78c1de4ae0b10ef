// The driver's reviews as the account page shows them: a row of five stars, one review's card,
// the sheet of all reviews and the sheet of one review.
#pragma once

#include <QJsonObject>
#include <QList>
#include <QWidget>

#include <functional>

class RoventoAccountPage;

// Five stars in one line, the first `filled` of them filled, in amber.
class DriverStarRow final : public QWidget {
    Q_OBJECT

public:
    DriverStarRow(int filled, qreal starSize, QWidget *parent = nullptr);
    void setFilled(int filled);
    int filled() const { return m_filled; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_filled;
    qreal m_size;
};

namespace DriverReviewViews {

// One review's card (name, date label, stars and comment), its dates as of now.
QWidget *reviewCard(const QJsonObject &review, QWidget *parent = nullptr);
// The content of the reviews sheet for `reviews` (a spinner while `loading`; the empty view
// for none); a tap on a card calls `open` with its review.
QWidget *reviewsSheetContent(const QList<QJsonObject> &reviews, bool loading,
                             std::function<void(const QJsonObject &)> open);
// The content of one review's sheet.
QWidget *reviewDetailContent(const QJsonObject &review);

// The reviews sheet over `page`, as the reviews stand now; the page's header leaves and the
// shell's sheet flag is raised while it is open.
void showReviewsSheet(RoventoAccountPage &page);
// One review's sheet over `context`, at 70 % of the window's height.
void showReviewDetail(const QWidget *context, const QJsonObject &review);

} // namespace DriverReviewViews
