// Finished pages held packed: a long report's pages take a small part of the memory their
// texts and lines take unpacked, and one page is unpacked when it is shown, drawn or written.
// Unpacking gives the page exactly as it was added.
#pragma once

#include "print/ProducedReport.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace varko {

class PackedPages
{
public:
    int count() const { return int(m_pages.size()); }
    bool isEmpty() const { return m_pages.empty(); }
    void clear();
    void add(const ProducedPage& page);
    void assign(const std::vector<ProducedPage>& pages);
    ProducedPage page(int index) const;
    std::vector<ProducedPage> all() const;
    // The bytes the packed pages hold (tests and the bench).
    qint64 packedBytes() const;

private:
    struct Packed
    {
        QByteArray bytes;              // texts and lines, compressed
        std::vector<PageImage> images; // a picture's pixels are shared, not copied
    };
    // Font families, sizes and element names come again on every page: each is stored once
    // and the pages name it by its number.
    int fontIndex(const FontSpec& font); // at most 65 535 of each
    int nameIndex(const QString& name);

    std::vector<Packed> m_pages;
    std::vector<FontSpec> m_fonts;
    std::vector<QString> m_names;
};

} // namespace varko
