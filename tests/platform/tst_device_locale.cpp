// The device's locale codes as the system reports them, read from the POSIX variables.
#include "platform/device_locale.h"

#include <QTest>

// The rows cover how the codes are picked: a filled LC_ALL beats LC_MESSAGES, which beats LANG.
class TstDeviceLocale : public QObject {
    Q_OBJECT

private slots:
    void codesFromTheEnvironment_data()
    {
        QTest::addColumn<QString>("lcAll");
        QTest::addColumn<QString>("lcMessages");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("country");
        // The encoding after the dot belongs to neither code, so de_DE.UTF-8 gives de and DE. In
        // the next row @euro is dropped as well.
        QTest::newRow("LANG") << "" << "" << "de_DE.UTF-8" << "de" << "DE";
        QTest::newRow("deprecated code kept") << "" << "" << "de_DD.UTF-8@euro" << "de" << "DD";
        QTest::newRow("no country") << "" << "" << "fr" << "fr" << "";
        QTest::newRow("LC_MESSAGES first") << "" << "pt_BR.UTF-8" << "en_US.UTF-8" << "pt" << "BR";
        QTest::newRow("LC_ALL first") << "sv_SE" << "pt_BR" << "en_US" << "sv" << "SE";
        QTest::newRow("C locale") << "" << "" << "C.UTF-8" << "en" << "";
        // POSIX counts as a set value, so it wins over the German LANG and gives en without a
        // country.
        QTest::newRow("POSIX locale") << "POSIX" << "" << "de_DE.UTF-8" << "en" << "";
    }
    void codesFromTheEnvironment()
    {
        QFETCH(QString, lcAll);
        QFETCH(QString, lcMessages);
        QFETCH(QString, lang);
        // An empty column is written as an empty variable, which has to count as not set. Writing
        // all three also keeps the machine's own locale and the previous row out of the result.
        qputenv("LC_ALL", lcAll.toLatin1());
        qputenv("LC_MESSAGES", lcMessages.toLatin1());
        qputenv("LANG", lang.toLatin1());
        const DeviceLocale::Codes codes = DeviceLocale().codes();
        QTEST(codes.language, "language");
        QTEST(codes.country, "country");
    }
};

QTEST_APPLESS_MAIN(TstDeviceLocale)
#include "tst_device_locale.moc"
