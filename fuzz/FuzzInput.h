// What the fuzz targets share: the input as bytes and as text, and the failure of a property
// that must hold for every input (a crash the fuzzer keeps, as it keeps sanitizer reports).
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace varko::fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

inline QString text(const uint8_t* data, size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

[[noreturn]] inline void broken(const char* what, const QString& input)
{
    std::fprintf(stderr, "property broken: %s, input \"%s\"\n", what, qPrintable(input));
    std::abort();
}

} // namespace varko::fuzz
