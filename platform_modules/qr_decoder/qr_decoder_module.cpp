// The QR decoding module: ZXing behind `decodeQrCodes` of the App library.
#define ZX_USE_UTF8
#include "platform/platform_modules.h"

#include <ZXing/ReadBarcode.h>

namespace {

// Hands ZXing a grayscale view of the picture and collects the texts that decoded; a null picture
// or one without codes gives an empty list.
class ZxingQrDecoder final : public QrDecoderModule {
public:
    QStringList decode(const QImage &image) const override
    {
        if (image.isNull())
            return {};
        const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
        // The view does not copy the pixels, so gray must live until the reading is done. QImage
        // pads rows to four bytes, hence the stride: 101 pixels take 104 bytes.
        const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                    int(gray.bytesPerLine()));
        ZXing::DecodeHints hints;
        hints.setFormats(ZXing::BarcodeFormat::QRCode);
        hints.setTryHarder(true);
        hints.setTryRotate(true);
        QStringList codes;
        for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
            if (result.isValid())
                codes << QString::fromStdString(result.text());
        }
        return codes;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT void *penvira_platform_module_v1()
{
    static ZxingQrDecoder decoder;
    return static_cast<QrDecoderModule *>(&decoder);
}
