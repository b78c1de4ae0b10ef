// A saved payment method drawn as a physical card: `CreditCardWidget` for a payment card,
// `BankAccountWidget` for a bank account. Both are dark with white text in every theme (the
// theme only sets how strong the drop shadow is), take their width from the layout and keep
// the card ratio 1.586 : 1. They show only the last digits; the rest is masked dots.
#pragma once

#include <QWidget>

class QGraphicsDropShadowEffect;

// The card body both faces share, with the shadow that follows the theme.
class PaymentCardFace : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal aspectRatio = 1.586;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    enum class Pattern { Crosshatch, DotGrid };

    PaymentCardFace(Pattern pattern, QWidget *parent);
    // The content over the body, in a rectangle already inside the face's padding.
    virtual void paintContent(QPainter &painter, const QRectF &content) = 0;

    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void followTheme();

    Pattern m_pattern;
    QGraphicsDropShadowEffect *m_shadow;
};

class CreditCardWidget final : public PaymentCardFace {
    Q_OBJECT

public:
    CreditCardWidget(QString brand, QString last4, QString expMonth, QString expYear, bool isDefault,
                     QString cardholderName, QWidget *parent = nullptr);

    // "visa" → "VISA", "american_express" → "AMEX", … any other brand upper-cased, none "CARD".
    static QString _brandLabel(const QString &brand);
    // Month and year as MM/YY: 3 and 2027 give 03/27, 11 and 5 give 11/05.
    static QString _expiry(const QString &expMonth, const QString &expYear);
    // Whether the face shows an expiry at all: a record without one (month and year empty or
    // zero) shows none rather than "00/00".
    static bool _showsExpiry(const QString &expMonth, const QString &expYear);

protected:
    void paintContent(QPainter &painter, const QRectF &content) override;

private:
    QString brand;
    QString last4;
    QString expMonth;
    QString expYear;
    bool isDefault;
    QString cardholderName;
};

class BankAccountWidget final : public PaymentCardFace {
    Q_OBJECT

public:
    enum class TypeIcon { Building, Transfer, Card };

    BankAccountWidget(QString accountType, QString last4, QString holderName, QString routingCode,
                      QWidget *parent = nullptr);

    // "sepa" → "SEPA", "ach" → "ACH", "wire" → "WIRE TRANSFER", others upper-cased.
    static QString _typeLabel(const QString &accountType);
    // "SWIFT / BIC" for wire transfers, else "ROUTING".
    static QString _routingLabel(const QString &accountType);
    static TypeIcon _icon(const QString &accountType);

protected:
    void paintContent(QPainter &painter, const QRectF &content) override;

private:
    QString accountType;
    QString last4;
    QString holderName;
    QString routingCode;
};
