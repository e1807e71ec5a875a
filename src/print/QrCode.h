// QR codes for the reports, made by libqrencode: a picture of black and white modules with
// the quiet zone of four modules that readers need around it.
#pragma once

#include <QByteArray>
#include <QImage>

namespace varko {

// The QR code of the bytes (8-bit mode, error correction level M, the smallest version that
// holds them), each module `scale` pixels wide, in shades of grey; a null image when the
// bytes do not fit any QR code.
QImage qrCodeImage(const QByteArray& bytes, int scale = 8);

} // namespace varko
