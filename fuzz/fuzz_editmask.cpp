// Edit masks and stored texts: the first line of the input is the mask, the rest the stored
// text. Nothing crashes; the shown text has the mask's length and what it stores shows the
// same again.
#include "FuzzInput.h"
#include "data/EditMask.h"

using namespace varko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString input = fuzz::text(data, size);
    const qsizetype cut = input.indexOf(QChar('\n'));
    const QString mask = cut < 0 ? input : input.left(cut);
    const QString stored = cut < 0 ? QString() : input.mid(cut + 1);
    const EditMask m(mask);
    (void)m.qtInputMask();
    const QString shown = m.shownText(stored);
    if (m.length() > 0 && shown.size() != m.length())
        fuzz::broken("the shown text has the mask's length", input);
    const QString back = m.storedText(shown);
    (void)m.isComplete(shown);
    (void)m.isBlank(shown);
    if (m.length() > 0 && m.shownText(back) != shown && !back.isEmpty())
        fuzz::broken("what is stored shows the same again", input);
    return 0;
}
