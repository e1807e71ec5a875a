// JPEG logos: decoded or refused, never a crash, and a decoded picture within the bounds.
#include "FuzzInput.h"
#include "print/Jpeg.h"

using namespace varko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const JpegImage j = decodeJpeg(fuzz::bytes(data, size));
    if (j.ok() && (j.image.width() > kMaxJpegSide || j.image.height() > kMaxJpegSide))
        fuzz::broken("a decoded picture is within the bounds", QString());
    return 0;
}
