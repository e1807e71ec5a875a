// The client's notice: reading the order, its client's telephone and the template.
#include "orders/AvisoCliente.h"

#include "controls/DesktopServices.h"
#include "controls/MessageBox.h"
#include "data/BrazilPhone.h"
#include "data/Connection.h"
#include "data/Settings.h"
#include "data/ShopSettings.h"
#include "data/WhatsApp.h"
#include "orders/OrderStages.h"
#include "orders/UntOS.h"

namespace varko {

const QString kNoticeOrderMissing = QStringLiteral("A Ordem de Serviço %1 não foi encontrada.");
const QString kNoticeNoClient =
    QStringLiteral("O cliente \"%1\" da Ordem de Serviço %2 não está no cadastro de clientes.\r"
                   "Cadastre o cliente com o celular para avisá-lo pelo WhatsApp.");
const QString kNoticeNoPhone =
    QStringLiteral("O cliente \"%1\" não tem telefone no cadastro.\rCadastre o celular do "
                   "cliente com o DDD para avisá-lo pelo WhatsApp.");

// Answers either a refusal to show or the text with its address; `refusal` is empty exactly when a
// mobile was found for an existing order. It shows and opens nothing itself, which is left to
// avisarCliente.
ClientNotice clientNotice(Connection& c, int number, const QString& business)
{
    ClientNotice notice;
    const QString shown = orderNumberText(number);
    Rows order = c.select(QStringLiteral("SELECT \"Cod_Cliente\" FROM \"TBL_Ordem_Servico\" "
                                         "WHERE \"Cod_Ordem\" = ?"),
                          {number});
    if (!order.next()) {
        notice.refusal = kNoticeOrderMissing.arg(shown);
        return notice;
    }
    const QString client = order.value(0).toString();
    // Gives the total and whether the order is open, both used once a mobile is found.
    const StoredOrderState state = readOrder(c, number);

    // The order is tied to its client by name, and several clients may bear the same one, so all
    // of them are tried in code order.
    Rows clients = c.select(QStringLiteral("SELECT \"Fone\" FROM \"TbCliente\" WHERE "
                                           "\"Razao_Social\" = ? ORDER BY \"Codigo_Cliente\""),
                            {client});
    bool registered = false;
    QString firstPhone;
    phone::Mobile firstProblem;
    phone::Mobile mobile;
    while (clients.next()) {
        registered = true;
        const QString box = clients.value(0).toString();
        // An empty telephone still leaves `registered` set, which separates a client without a
        // telephone from one not registered.
        if (box.trimmed().isEmpty())
            continue;
        const phone::Mobile m = phone::firstMobileOf(box);
        if (m.ok()) {
            mobile = m;
            // The first usable mobile wins, even after clients whose telephone could not be used.
            break;
        }
        // Keeps the first unusable telephone with its own problem, so that the refusal names both
        // from the same client.
        if (firstPhone.isEmpty()) {
            firstPhone = box;
            firstProblem = m;
        }
    }
    if (!mobile.ok()) {
        // From the least known to the most: no such client, no telephone at all, or a telephone
        // that holds no usable mobile. Client and number are filled in by one arg call, so a "%2"
        // in the name stays as it is.
        if (!registered)
            notice.refusal = kNoticeNoClient.arg(client, shown);
        else if (firstPhone.isEmpty())
            notice.refusal = kNoticeNoPhone.arg(client);
        else
            notice.refusal = phone::problemText(firstProblem, firstPhone);
        return notice;
    }

    const std::optional<Stage> stage = currentStage(c, number);
    whatsapp::MessageFields fields;
    fields.client = client;
    fields.order = shown;
    // Without a current stage the order's state decides: open reads "Em aberto", closed reads as
    // the text of Entregue.
    fields.stage = stage ? stageText(*stage)
                         : (state.open ? QStringLiteral("Em aberto") : stageText(Stage::Entregue));
    fields.total = state.total.toString();
    fields.business = business;
    // A shop without a template passes an empty text, for which fillTemplate uses the default one.
    notice.text = whatsapp::fillTemplate(
        shopsettings::value(c, shopsettings::kWhatsAppTemplate).value_or(QString()), fields);
    notice.url = whatsapp::chatUrl(mobile.digits, notice.text);
    return notice;
}

void avisarCliente(Connection& c, int number)
{
    const ClientNotice notice =
        clientNotice(c, number, Settings::instance().value(Settings::BusinessName));
    // The address is set only without a refusal, so this test has to come before opening it.
    if (!notice.refusal.isEmpty()) {
        msg::warning(notice.refusal);
        return;
    }
    desktop::openUrlOrTell(notice.url);
}

} // namespace varko
