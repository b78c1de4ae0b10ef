// The development server's request reader (tests/support/http_request_reader.h): however the
// bytes are cut into reads, the same requests and the same error come out; no request is
// larger than the cap, and an error is 400, 413 or 431.
#include "fuzz_support.h"

#include "support/http_request_reader.h"

namespace {

struct Outcome {
    QList<QByteArray> requests;   // method, target and body of each
    int error = 0;
    bool operator==(const Outcome &) const = default;
};

Outcome readAll(const QByteArray &stream, qsizetype piece)
{
    HttpRequestReader reader;
    Outcome outcome;
    for (qsizetype at = 0; at < stream.size() && !reader.failed(); at += piece) {
        reader.append(QByteArrayView(stream).sliced(at, std::min(piece, stream.size() - at)));
        for (;;) {
            const HttpRequestReader::Result result = reader.next();
            if (result != HttpRequestReader::Result::Request)
                break;
            const FakeRequest request = reader.takeRequest();
            FUZZ_CHECK(request.body.size() <= HttpRequestReader::maxRequestBytes);
            FUZZ_CHECK(!request.method.isEmpty() && request.rawPath.startsWith('/'));
            outcome.requests << request.method + ' ' + request.rawPath + '\n' + request.body;
        }
        FUZZ_CHECK(reader.pendingBytes() <= 2 * HttpRequestReader::maxRequestBytes);
    }
    outcome.error = reader.errorStatus();
    FUZZ_CHECK(outcome.error == 0 || outcome.error == 400 || outcome.error == 413 || outcome.error == 431);
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const qsizetype piece = 1 + input.byte() % 16;
    const QByteArray stream = input.rest();
    const Outcome whole = readAll(stream, std::max<qsizetype>(stream.size(), 1));
    FUZZ_CHECK(readAll(stream, piece) == whole);
    return 0;
}
