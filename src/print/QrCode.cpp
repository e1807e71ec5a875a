// libqrencode's modules drawn as a picture.
#include "print/QrCode.h"

#include <memory>
#include <qrencode.h>

namespace varko {

// Encodes the bytes as a QR symbol, then paints only its dark modules over an all-white image, so
// light modules and the quiet zone are what the fill left.
QImage qrCodeImage(const QByteArray& bytes, int scale)
{
    if (bytes.isEmpty() || scale < 1)
        return {};
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(bytes.size()), reinterpret_cast<const unsigned char*>(bytes.data()),
                          0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return {};
    constexpr int quiet = 4;
    const int modules = code->width;
    // The margin counts on both sides: 21 modules at scale 8 give (21 + 8) * 8 = 232 pixels.
    const int side = (modules + 2 * quiet) * scale;
    QImage img(side, side, QImage::Format_Grayscale8);
    img.fill(255);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Bit 0 of each byte: the module is dark.
            if (!(code->data[y * modules + x] & 1))
                continue;
            for (int dy = 0; dy < scale; ++dy) {
                // QImage pads rows to four bytes, so each row's start comes from scanLine, not
                // from multiples of the side.
                uchar* line = img.scanLine((y + quiet) * scale + dy);
                std::fill_n(line + (x + quiet) * scale, scale, uchar(0));
            }
        }
    }
    return img;
}

} // namespace varko
