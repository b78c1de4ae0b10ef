/*
 * Checks the payment card and bank account faces in two ways. The static helpers for labels, icons
 * and expiry are compared with tables of inputs, and the faces themselves are rendered into images
 * that are compared whole or sampled at some pixels. Rendering happens with the drop shadow
 * switched off, so an image shows the face alone, and the shadow is read from its effect instead.
 * That split is what lets a test require equal faces but different shadows for the two themes.
 */
#include "shared/widgets/credit_card_widget.h"

#include <QGraphicsDropShadowEffect>
#include <QtTest>

namespace {

// Sets only the window colour and its text colour, swapped between the themes. The other roles
// keep their defaults.
QPalette paletteOf(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? Qt::black : Qt::white);
    palette.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    return palette;
}

// The palette is set before drawing so that the face can react to it, and the width is always 340,
// so images of different faces can be compared directly.
QImage faceIn(PaymentCardFace &face, bool dark)
{
    face.setPalette(paletteOf(dark));
    face.resize(340, face.heightForWidth(340));
    // The face itself, without the drop shadow its effect adds around it.
    QImage image(face.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. Without the fill, places the face does not paint could
    // differ from one image to the next.
    image.fill(Qt::transparent);
    // Disabled rather than removed, because shadowOpacity reads the same effect afterwards.
    face.graphicsEffect()->setEnabled(false);
    face.render(&image, {}, {}, QWidget::DrawChildren);   // no window background
    face.graphicsEffect()->setEnabled(true);
    return image;
}

qreal shadowOpacity(const PaymentCardFace &face)
{
    // The cast is unchecked: it requires that the face carries a drop shadow effect, as both kinds
    // of face here do.
    return static_cast<QGraphicsDropShadowEffect *>(face.graphicsEffect())->color().alphaF();
}

} // namespace

class TestPaymentCards : public QObject {
    Q_OBJECT

private slots:
    // Case does not matter, and both spellings of a brand lead to one short label. An unknown
    // brand is shown in capitals, an empty one as "CARD".
    void brandLabels_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("label");
        QTest::newRow("visa") << "Visa" << "VISA";
        QTest::newRow("mastercard") << "mastercard" << "MASTERCARD";
        QTest::newRow("amex") << "amex" << "AMEX";
        QTest::newRow("american express") << "AMERICAN_EXPRESS" << "AMEX";
        QTest::newRow("discover") << "discover" << "DISCOVER";
        QTest::newRow("unionpay") << "UnionPay" << "UNIONPAY";
        QTest::newRow("jcb") << "jcb" << "JCB";
        QTest::newRow("diners") << "diners" << "DINERS";
        QTest::newRow("diners club") << "Diners_Club" << "DINERS";
        QTest::newRow("unknown") << "maestro" << "MAESTRO";
        QTest::newRow("empty") << "" << "CARD";
    }
    void brandLabels()
    {
        QFETCH(QString, brand);
        QFETCH(QString, label);
        QCOMPARE(CreditCardWidget::_brandLabel(brand), label);
    }

    // Month and year are filled up with zeros to two digits, and of a longer year the last two
    // count: "2027" gives "27", "7" gives "07" and "202" gives "02".
    void expiry_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QString>("shown");
        QTest::newRow("four-digit year") << "3" << "2027" << "03/27";
        QTest::newRow("one-digit year") << "12" << "7" << "12/07";
        QTest::newRow("one-digit year, two-digit month") << "11" << "5" << "11/05";
        QTest::newRow("two-digit year") << "01" << "29" << "01/29";
        QTest::newRow("three-digit year") << "6" << "202" << "06/02";
        QTest::newRow("empty") << "" << "" << "00/00";
    }
    void expiry()
    {
        QFETCH(QString, month);
        QFETCH(QString, year);
        QFETCH(QString, shown);
        QCOMPARE(CreditCardWidget::_expiry(month, year), shown);
    }

    // One part with a number above zero is enough to show the expiry. Zeros, blanks and text count
    // as none, which keeps "00/00" off the face.
    void expiryIsShownOnlyWhenThereIsOne_data()
    {
        QTest::addColumn<QString>("month");
        QTest::addColumn<QString>("year");
        QTest::addColumn<bool>("shown");
        QTest::newRow("both") << "3" << "2027" << true;
        QTest::newRow("year only") << "" << "2027" << true;
        QTest::newRow("month only") << "3" << "" << true;
        QTest::newRow("empty") << "" << "" << false;
        QTest::newRow("zeros") << "0" << "00" << false;
        QTest::newRow("not numbers") << "x" << " " << false;
    }
    void expiryIsShownOnlyWhenThereIsOne()
    {
        QFETCH(QString, month);
        QFETCH(QString, year);
        // QTEST compares with the "shown" column of the current row, so that column needs no
        // QFETCH.
        QTEST(CreditCardWidget::_showsExpiry(month, year), "shown");
    }

    void bankAccountLabels_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("routingLabel");
        // Kept as int so that the enum need not be registered as a metatype, and a mismatch is
        // printed as a number.
        QTest::addColumn<int>("icon");
        using Icon = BankAccountWidget::TypeIcon;
        QTest::newRow("sepa") << "sepa" << "SEPA" << "ROUTING" << int(Icon::Building);
        QTest::newRow("ach in capitals") << "ACH" << "ACH" << "ROUTING" << int(Icon::Card);
        QTest::newRow("wire") << "wire" << "WIRE TRANSFER" << "SWIFT / BIC" << int(Icon::Transfer);
        QTest::newRow("Wire") << "Wire" << "WIRE TRANSFER" << "SWIFT / BIC" << int(Icon::Transfer);
        QTest::newRow("other") << "iban" << "IBAN" << "ROUTING" << int(Icon::Card);
    }
    // Only a wire transfer, in either spelling, has "SWIFT / BIC" as its routing label. A type
    // without an entry of its own is shown in capitals with the card icon.
    void bankAccountLabels()
    {
        QFETCH(QString, type);
        QFETCH(QString, label);
        QFETCH(QString, routingLabel);
        QFETCH(int, icon);
        QCOMPARE(BankAccountWidget::_typeLabel(type), label);
        QCOMPARE(BankAccountWidget::_routingLabel(type), routingLabel);
        QCOMPARE(int(BankAccountWidget::_icon(type)), icon);
    }

    // Nothing bright in the right-hand padding: a narrow face shrinks its number line.
    void narrowFaceKeepsTheNumberInside()
    {
        CreditCardWidget card("visa", "4242", "3", "2027", false, "");
        card.setPalette(paletteOf(false));
        card.resize(280, card.heightForWidth(280));
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        // On black, any brightness found below comes from the face itself.
        image.fill(Qt::black);
        card.graphicsEffect()->setEnabled(false);
        card.render(&image, {}, {}, QWidget::DrawChildren);
        int brightest = 0;
        for (int y = 0; y < image.height(); ++y) {
            // At width 280 this scans columns 260 to 277, leaving out the two at the very edge.
            for (int x = image.width() - 20; x < image.width() - 2; ++x)
                brightest = std::max(brightest, image.pixelColor(x, y).lightness());
        }
        // White digits would come close to 255 on the lightness scale. A limit of 120 leaves room
        // for the face's own dark colours and still catches text that runs into the padding.
        QVERIFY2(brightest < 120, qPrintable(QString::number(brightest)));
    }

    void facesKeepTheCardRatio()
    {
        CreditCardWidget card("visa", "4242", "3", "2027", true, "Mara Demo");
        QVERIFY(card.hasHeightForWidth());
        // 317 by 200 is a ratio of 1.585. The size hint has to obey the same rule, or a layout
        // would start from a height that does not fit the width.
        QCOMPARE(card.heightForWidth(317), 200);
        QCOMPARE(card.sizeHint().height(), card.heightForWidth(card.sizeHint().width()));
    }

    // Dark faces with white text whatever the theme; only the shadow follows it.
    void themeChangesOnlyTheShadow()
    {
        CreditCardWidget card("visa", "4242", "3", "2027", true, "Mara Demo");
        const QImage light = faceIn(card, false);
        // QColor stores alpha as an integer, so 0.35 does not come back exactly and is compared
        // with a tolerance.
        QVERIFY(qAbs(shadowOpacity(card) - 0.35) < 0.01);
        // The same card changes theme, so the shadow must follow a palette change and not only the
        // palette it was created with.
        const QImage dark = faceIn(card, true);
        QVERIFY(qAbs(shadowOpacity(card) - 0.7) < 0.01);
        QCOMPARE(light, dark);

        BankAccountWidget account("sepa", "3000", "Dario Demo", "DEUTDEFFXXX");
        QCOMPARE(faceIn(account, false), faceIn(account, true));
        // Two equal images could both be bright. The pixel at the centre settles that the face is
        // dark in the light theme too.
        const QColor body = light.pixelColor(light.width() / 2, light.height() / 2);
        QVERIFY(body.lightness() < 40);
    }

    // What the fields change shows on the face; an empty last4 still shows its place.
    void fieldsChangeTheFace()
    {
        CreditCardWidget plain("visa", "4242", "3", "2027", false, "");
        CreditCardWidget named("visa", "4242", "3", "2027", false, "Mara Demo");
        CreditCardWidget withDefault("visa", "4242", "3", "2027", true, "");
        CreditCardWidget noDigits("visa", "", "3", "2027", false, "");
        // Each of the other cards differs from this one in a single argument, so a changed image
        // can only be due to that field.
        const QImage base = faceIn(plain, false);
        QVERIFY(faceIn(named, false) != base);
        QVERIFY(faceIn(withDefault, false) != base);
        QVERIFY(faceIn(noDigits, false) != base);

        BankAccountWidget withCode("ach", "6789", "", "021000021");
        BankAccountWidget withoutCode("ach", "6789", "", "");
        QVERIFY(faceIn(withCode, false) != faceIn(withoutCode, false));
    }
};

// The test class is declared in this source file, so its moc output has to be included here after
// the class.
QTEST_MAIN(TestPaymentCards)
#include "tst_payment_cards.moc"
