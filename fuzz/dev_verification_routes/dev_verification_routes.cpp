// The development server's identity checks and its AI stand-in read bodies from anyone on this
// machine: for any body, a multipart form of any shape included, the answer has a known status;
// a face match is only ever recorded against an applicant's own front picture, and the stand-in
// answers only the key it was started with.
#include "fuzz_support.h"

#include "dev_route_request.h"
#include "routes/driver_registration_store.h"

#include <QBuffer>
#include <QImage>

namespace {

const QList<DevRoute> &verificationRoutes()
{
    static const QList<DevRoute> routes = devRoutesMatching(
        {QStringLiteral("/api/verification/verify-document"), QStringLiteral("/api/verification/verify-face"),
         QStringLiteral("/v1beta/models/:call")});
    return routes;
}

QByteArray verificationFuzzJpeg()
{
    static const QByteArray bytes = [] {
        QImage image(24, 16, QImage::Format_RGB32);
        image.fill(Qt::gray);
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
        return encoded;
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    FUZZ_CHECK(verificationRoutes().size() == 3);
    qputenv("PENVIRA_DEV_AI_KEY", "fuzz-run-key");
    DevSeed seed;
    seed.tokenKey = QByteArray(32, 'k');
    for (int id = 1; id <= 3; ++id)
        seed.accounts().append(QJsonObject{{"id", id}, {"userType", "Driver"}, {"username", QStringLiteral("driver-%1").arg(id)}});
    seed.collection(QStringLiteral("verificationApplicants"))
        .append(QJsonObject{{"firstName", "Alex"}, {"lastName", "Rivera"}, {"dateOfBirth", "01/15/1990"}});
    const QString front = DriverRegistrationStore::storeApplicantFile(seed, QStringLiteral("alex_r"), QStringLiteral("id_front"),
                                                                      verificationFuzzJpeg(), QStringLiteral("jpg"));
    DriverRegistrationStore::storeApplicantFile(seed, QStringLiteral("alex_r"), QStringLiteral("id_back"),
                                                verificationFuzzJpeg(), QStringLiteral("jpg"));

    DevRouteRequest made = devRouteRequest(input, seed, verificationRoutes(), {QStringLiteral("call")});
    const std::uint8_t shape = input.byte();
    if (shape & 1)
        made.request.headers.append({QByteArray("Content-Type"), "multipart/form-data; boundary=" + input.bytes()});
    if (shape & 2)
        made.request.headers.append({QByteArray("x-goog-api-key"), (shape & 4) ? QByteArray("fuzz-run-key") : input.bytes()});
    QByteArray body = input.rest();
    // Often a well-formed form around the input, so the parts are reached.
    if (shape & 8) {
        made.request.headers.append({QByteArray("Content-Type"), QByteArray("multipart/form-data; boundary=fz")});
        body = "--fz\r\nContent-Disposition: form-data; name=\"selfie\"; filename=\"s.jpg\"\r\n\r\n"
            + ((shape & 16) ? verificationFuzzJpeg() : body)
            + "\r\n--fz\r\nContent-Disposition: form-data; name=\"idImageUrl\"\r\n\r\n" + front.toUtf8() + "\r\n--fz--\r\n";
    }
    made.request.body = body;

    const FakeResponse answer = made.route->handler(made.request, seed);
    const QString pattern = made.route->pattern;
    if (pattern.startsWith(QLatin1String("/v1beta/")))
        FUZZ_CHECK(answer.status == 200 || answer.status == 400 || answer.status == 403 || answer.status == 404);
    else
        FUZZ_CHECK(answer.status == 200 || answer.status == 400 || answer.status == 413);
    if (answer.status == 200 && pattern.startsWith(QLatin1String("/v1beta/")))
        FUZZ_CHECK(made.request.header("x-goog-api-key") == "fuzz-run-key");
    // Only the applicant whose front picture was named can have a face check on record.
    const QJsonObject checks = seed.object(DriverRegistrationStore::faceChecksKey);
    FUZZ_CHECK(checks.isEmpty() || (checks.size() == 1 && checks.contains(QStringLiteral("alex_r"))));
    return 0;
}
