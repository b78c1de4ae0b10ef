// The face of the merchant's payout bank account in the payment settings sheet: a dark card
// 180 high with a faint pattern, a building badge, "SEPA" or "ACH", the masked number, the
// bank's name under "BANK" and a green "Connected" mark.
#pragma once

#include <QString>
#include <QWidget>

class BankFace final : public QWidget {
    Q_OBJECT

public:
    BankFace(QString badge, QString maskedNumber, QString bankName, QWidget *parent = nullptr);

    QString badge() const { return m_badge; }
    QString maskedNumber() const { return m_number; }
    QString bankName() const { return m_bankName; }

    // The faint pattern over the face: two curved strokes and two circles in white.
    static void paintPattern(QPainter &painter, const QRectF &rect);

    QSize sizeHint() const override { return {340, 180}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_badge;
    QString m_number;
    QString m_bankName;
};
