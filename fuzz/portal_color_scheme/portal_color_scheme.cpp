// The desktop portal's `color-scheme` value, as any portal might send it: of any type, wrapped
// in any number of variants. A number says light or dark (dark only for 1), the wrapping the
// portal's two calls differ by changes nothing, and a value without a number changes nothing.
#include "fuzz_support.h"

#include "platform/portal_color_scheme.h"

#include <QDBusVariant>
#include <QVariantList>
#include <QVariantMap>

namespace {

uint unsignedFrom(FuzzInput &input)
{
    uint value = 0;
    for (int i = 0; i < 4; ++i)
        value = value << 8 | input.byte();
    return value;
}

QVariant valueFrom(FuzzInput &input)
{
    switch (input.byte() % 8) {
    case 0:
        return QVariant::fromValue(unsignedFrom(input));
    case 1:
        return QVariant::fromValue(qint32(input.byte()) - 128);
    case 2:
        return input.number();
    case 3:
        return input.text();
    case 4:
        return input.flag();
    case 5:
        return input.bytes();
    case 6:
        return QVariantList{input.text(), uint(input.byte())};
    default:
        return QVariantMap{{input.text(), uint(input.byte())}};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const int wraps = input.byte() % 4;   // SettingChanged wraps once, Read twice
    const QVariant plain = valueFrom(input);
    const std::optional<bool> read = PortalColorScheme::prefersDarkFrom(plain);

    QVariant wrapped = plain;
    for (int i = 0; i < wraps; ++i)
        wrapped = QVariant::fromValue(QDBusVariant(wrapped));
    FUZZ_CHECK(PortalColorScheme::prefersDarkFrom(wrapped) == read);

    const QMetaType type = plain.metaType();
    if (type == QMetaType::fromType<uint>() || type == QMetaType::fromType<qint32>())
        FUZZ_CHECK(read == (plain.toLongLong() == 1));
    if (type == QMetaType::fromType<QVariantList>() || type == QMetaType::fromType<QVariantMap>())
        FUZZ_CHECK(!read);
    if (read == true)
        FUZZ_CHECK(plain.toUInt() == 1);
    return 0;
}
