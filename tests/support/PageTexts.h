// Readers of produced pages for the report tests: the texts of one element, a text by its
// content, and how often a text appears.
#pragma once

#include "print/ProducedReport.h"

#include <QStringList>

namespace varko::test {

inline QStringList textsOf(const ProducedPage& page, const QString& element)
{
    QStringList out;
    for (const PageText& t : page.texts)
        if (t.element == element)
            out << t.text;
    return out;
}

inline const PageText* findText(const ProducedPage& page, const QString& text)
{
    for (const PageText& t : page.texts)
        if (t.text == text)
            return &t;
    return nullptr;
}

inline int countText(const ProducedPage& page, const QString& text)
{
    int n = 0;
    for (const PageText& t : page.texts)
        n += t.text == text;
    return n;
}

} // namespace varko::test
