// The message of "Avisar cliente": a text made from the shop's template, whose placeholders
// stand for the order's client, number, stage and total and the business name, and the
// click-to-chat address of WhatsApp that opens a chat with the client with that text typed.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace varko::whatsapp {

// The text used while the shop has not written a template of its own.
extern const QString kDefaultTemplate;

struct MessageFields
{
    QString client;   // {cliente}
    QString order;    // {os}: the number as the forms show it, "00012"
    QString stage;    // {etapa}
    QString total;    // {total}: "R$150,00"
    QString business; // {loja}
};

// The placeholders with what each stands for, for the settings page: "{cliente}", ...
const QStringList& placeholders();

// The template with each placeholder replaced (anything else, unknown braces included, is
// kept as written); an empty template is the default one.
QString fillTemplate(const QString& text, const MessageFields& fields);

// https://wa.me/<digits>?text=<the text, UTF-8, percent-encoded>; `digits` is the number
// with its country code ("5511987654321"). Every character but letters, digits and "-._~"
// is encoded, so that the text can never change the address.
QUrl chatUrl(const QString& digits, const QString& text);

} // namespace varko::whatsapp
