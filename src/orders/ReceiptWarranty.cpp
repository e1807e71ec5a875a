// The payment receipt's warranty lines: worked out at printing time from the order being
// printed, read once per printing.
#include "orders/ReceiptWarranty.h"

#include <QHash>
#include <memory>

#include "data/Formats.h"
#include "data/Table.h"
#include "orders/UntQrepAbertOS.h"
#include "orders/Warranty.h"
#include "print/ReportEngine.h"

namespace varko {

const char* const kWarrantyUntil = "Garantia até %1";

namespace {

struct WarrantyDates
{
    int order = -1; // the order they were read for; -1: none yet
    QHash<qint64, QDate> ends;
};

} // namespace

void addWarrantyBands(TQRAbertOS& receipt, ReportModel& model, double printableWidth)
{
    Band* detail = nullptr;
    for (Band& b : model.bands)
        if (b.kind == BandKind::Detail)
            detail = &b;
    if (!detail)
        return;
    const ReportElement* name = nullptr;
    for (const ReportElement& e : detail->elements)
        if (e.column == QLatin1String("Nome"))
            name = &e;
    if (!name)
        return;
    FontSpec nameFont = model.defaultFont;
    nameFont.pointSize = name->pointSize.value_or(model.defaultFont.pointSize);
    const double left = name->left;
    double width = printableWidth - left;
    FontSpec font = nameFont;
    double top = 0;
    double height = 0;
    const bool roll = model.page.endless;
    if (roll) {
        // On a roll, a line of its own under everything else of the item: a box at the band's
        // foot that grows by one line when it has a text, so the band is as tall as before for
        // an item without a warranty date.
        height = 0.01;
        top = detail->height - height;
    } else {
        // On the sheet, right under the item's line, in the largest size that still ends
        // inside the band: the item's line keeps its height and nothing prints over the next.
        for (const ReportElement& e : detail->elements) {
            FontSpec f = model.defaultFont;
            f.pointSize = e.pointSize.value_or(model.defaultFont.pointSize);
            top = std::max(top, e.top + ReportEngine::lineHeight(f));
        }
        while (font.pointSize > 4 && top + ReportEngine::lineHeight(font) > detail->height)
            font.pointSize -= 0.5;
        if (!name->autoSize)
            width = std::min(width, name->width);
    }

    auto dates = std::make_shared<WarrantyDates>();
    // Every printing reads the order afresh.
    QObject::connect(receipt.TbQrepAberOS, &Table::dataSetChanged, &receipt,
                     [dates] { dates->order = -1; });
    TQRAbertOS* r = &receipt;
    ReportElement line = computed(
        top, left,
        [r, dates]() -> QString {
            if (r->kind() != ReceiptKind::Payment || r->TbQrepAberOS->isEmpty())
                return {};
            const int order = int(r->TbQrepAberOS->fieldByName("Cod_Ordem").asInteger());
            if (dates->order != order) {
                dates->ends.clear();
                for (const WarrantyItem& w : warrantyItems(r->TbQrepAberOS->connection(), order))
                    if (w.end)
                        dates->ends.insert(w.item, *w.end);
                dates->order = order;
            }
            if (r->TbItemServico->isEmpty())
                return {};
            const auto end =
                dates->ends.constFind(r->TbItemServico->fieldByName("Cod_Iten_Ordem").asInteger());
            if (end == dates->ends.cend())
                return {};
            return QString::fromUtf8(kWarrantyUntil).arg(shortDate(*end));
        },
        font.pointSize);
    line.name = QStringLiteral("Garantia");
    detail->add(roll ? growing(boxed(std::move(line), width, height), width)
                     : boxed(std::move(line), width));
}

} // namespace varko
