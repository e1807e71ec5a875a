// "Avisar cliente": the WhatsApp notice of an order to its client, made from the shop's
// template with the order as stored (client, number, stage, total) and opened in the
// desktop's browser at WhatsApp's click-to-chat address of the client's mobile.
#pragma once

#include <QString>
#include <QUrl>

namespace varko {

class Connection;

// The address of the notice, or why there is none (a message for the user).
struct ClientNotice
{
    QUrl url;
    QString text;    // the message, as filled in from the template
    QString refusal; // empty when there is an address
};

// Reads the order `number`, its client (the first client of the register whose Razao_Social
// is the order's Cod_Cliente and whose telephone is a mobile) and the shop's template.
// Database errors pass on to the caller's handler.
ClientNotice clientNotice(Connection& c, int number, const QString& business);

// The notice of the order through the desktop; a warning with the reason when there is none.
void avisarCliente(Connection& c, int number);

extern const QString kNoticeOrderMissing; // "%1": the order's number
extern const QString kNoticeNoClient;     // "%1": the client's name, "%2": the order's number
extern const QString kNoticeNoPhone;      // "%1": the client's name

} // namespace varko
