// The dashboard's replies that no record reader covers: the top products (with their images as
// base64 or data URIs) and the metric chart series. Any JSON gives entries or a refusal, never
// a crash; an accepted reply keeps every entry in order; base64 written is the bytes read back.
#include "fuzz_support.h"

#include "modules/ravevidi/home/ravevidi_home_state.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const QByteArray image = input.bytes();
    const QJsonObject body = QJsonDocument::fromJson(input.rest()).object();

    QString why;
    const std::optional<QList<TopProductEntry>> products = RavevidiHomePageState::topProductsFrom(body, &why);
    const QJsonValue list = body.value(QStringLiteral("data"));
    if (products) {
        FUZZ_CHECK(products->size() == list.toArray().size());
        for (qsizetype i = 0; i < products->size(); ++i) {
            const QJsonValue title = list.toArray().at(i).toObject().value(QStringLiteral("title"));
            if (title.isString())
                FUZZ_CHECK(products->at(i).title == title.toString());
        }
    } else {
        FUZZ_CHECK(!why.isEmpty());
    }

    const std::optional<QList<double>> series = RavevidiHomePageState::chartSeriesFrom(body);
    if (series)
        FUZZ_CHECK(series->size() == list.toArray().size() && body.value(QStringLiteral("success")) == QJsonValue(true));

    if (!image.isEmpty()) {
        const QString encoded = QString::fromLatin1(image.toBase64());
        FUZZ_CHECK(RavevidiHomePageState::_safeBase64Decode(encoded) == image);
        FUZZ_CHECK(RavevidiHomePageState::_safeBase64Decode(QStringLiteral("data:image/png;base64,") + encoded) == image);
    }
    return 0;
}
