/*
 * Records each share in `shared` and completes with the preset `answer`; install() takes the raw
 * pointer before ownership moves to Platform.
 */
#include "support/fake_share_service.h"

QCoro::Task<ShareResult> FakeShareService::shareFile(QByteArray bytes, QString fileName)
{
    shared.append({std::move(bytes), std::move(fileName)});
    co_return answer;
}

FakeShareService *FakeShareService::install()
{
    auto service = std::make_unique<FakeShareService>();
    FakeShareService *fake = service.get();
    Platform::setShareService(std::move(service));
    return fake;
}
