#include "orders/ReceiptIntake.h"

#include <algorithm>
#include <memory>

#include "data/Intake.h"
#include "data/Table.h"
#include "orders/UntQrepAbertOS.h"

namespace varko {

void addIntakeBands(TQRAbertOS& receipt, ReportModel& model, double printableWidth)
{
    // Read when a band is due, for the order being printed; its elements show what was read.
    auto shown = std::make_shared<intake::Intake>();
    TQRAbertOS* r = &receipt;
    const auto read = [r, shown] {
        Table& order = *r->TbQrepAberOS;
        *shown = order.active() && !order.isEmpty()
                     ? intake::readIntake(order.connection(),
                                          int(order.fieldByName("Cod_Ordem").asInteger()))
                           .intake
                     : intake::Intake{};
    };
    const double small = 8;
    // The receipt's dashed line, as many dashes as the width holds: all 75 across the
    // sheet's 81.6 mm, fewer on a roll.
    constexpr double kSheetWidth = 81.6;
    const qsizetype fit = qsizetype(TQRAbertOS::kDashes.size() * printableWidth / kSheetWidth);
    const QString dashes = TQRAbertOS::kDashes.left(qMin(TQRAbertOS::kDashes.size(), fit));
    const double valueLeft = 18.5;
    const double valueWidth = printableWidth - valueLeft - 1.3;
    const auto value = [shown](QString intake::Intake::*member) {
        return [shown, member] { return (*shown).*member; };
    };

    // After the order's texts, before the heading of its items where the layout has one: a
    // group header of the same group, printed once, also on the receipt of an order without
    // items (the opening one).
    const auto heading = std::find_if(model.bands.begin(), model.bands.end(),
                                      [](const Band& b) { return b.name == "QRGroupServicos"; });
    Band& equipment =
        *model.bands.insert(heading, band("QRBandEquipamento", BandKind::GroupHeader, 42.0));
    equipment.groupExpression = "TbPrintPedComp.IdPedidoCompraItem";
    equipment.reprintOnNewPage = false;
    equipment.printWhenEmpty = true;
    equipment.printWhen = [r, read, shown] {
        if (r->kind() != ReceiptKind::Opening)
            return false;
        read();
        return shown->hasIntake();
    };
    equipment.add(label(0.8, 1.3, "Equipamento recebido", small, true));
    const struct
    {
        double top;
        const char* caption;
        QString intake::Intake::*member;
    } lines[] = {{4.6, "Tipo:", &intake::Intake::type},
                 {8.4, "Marca:", &intake::Intake::brand},
                 {12.2, "Modelo:", &intake::Intake::model},
                 {16.0, "Série/IMEI:", &intake::Intake::serial}};
    for (const auto& l : lines) {
        equipment.add(label(l.top, 1.3, l.caption, small));
        equipment.add(boxed(computed(l.top, valueLeft, value(l.member), small), valueWidth));
    }
    equipment.add(label(19.8, 1.3, "Acessórios:", small));
    equipment.add(boxed(computed(
                            19.8, valueLeft, [shown] { return shown->accessoriesText(); }, small),
                        valueWidth, 7.6));
    equipment.add(label(27.6, 1.3, "Estado:", small));
    equipment.add(boxed(computed(27.6, valueLeft, value(&intake::Intake::condition), small),
                        valueWidth, 11.4));
    equipment.add(label(39.4, 0, dashes, small));

    // After the summary of the payment receipt.
    Band& report = model.addBand(band("QRBandLaudo", BandKind::Summary, 31.0));
    report.printWhen = [r, read, shown] {
        if (r->kind() != ReceiptKind::Payment)
            return false;
        read();
        return !shown->report.isEmpty();
    };
    report.add(label(0, 0.3, dashes, small));
    report.add(label(3.2, 1.3, "Defeito constatado / laudo técnico", small, true));
    report.add(boxed(computed(7.4, 1.3, value(&intake::Intake::report), small),
                     printableWidth - 2.6, 22.8));
}

} // namespace varko
