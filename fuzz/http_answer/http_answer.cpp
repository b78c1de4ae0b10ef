// The readers of an answer: any body under any content type decodes without a crash, and the
// JSON readers agree with each other.
#include "fuzz_support.h"

#include "core/net/http_client.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    HttpResponse response;
    response.status = 200;
    response.headers = {{input.bytes(), input.bytes()}, {"Content-Type", input.bytes()}};
    response.body = input.rest();

    (void)response.text();
    (void)response.header("content-type");
    const std::optional<QJsonDocument> document = response.jsonDocument();
    const std::optional<QJsonObject> object = response.jsonObject();
    FUZZ_CHECK(object.has_value() == (document.has_value() && document->isObject()));
    if (object)
        FUZZ_CHECK(*object == document->object());
    return 0;
}
