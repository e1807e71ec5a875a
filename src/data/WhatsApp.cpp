// The template of the client's notice and WhatsApp's click-to-chat address.
#include "data/WhatsApp.h"

namespace varko::whatsapp {

const QString kDefaultTemplate =
    QStringLiteral("Olá, {cliente}! Aqui é da {loja}.\n"
                   "Sua ordem de serviço nº {os} está na etapa: {etapa}.\n"
                   "Valor total: {total}.\n"
                   "Qualquer dúvida, estamos à disposição.");

const QStringList& placeholders()
{
    static const QStringList list{
        QStringLiteral("{cliente}: nome do cliente"), QStringLiteral("{os}: número da OS"),
        QStringLiteral("{etapa}: etapa da OS"), QStringLiteral("{total}: total da OS"),
        QStringLiteral("{loja}: nome da loja")};
    return list;
}

QString fillTemplate(const QString& text, const MessageFields& fields)
{
    // A template of blanks alone counts as empty; any other keeps its outer blanks and line
    // breaks.
    const QString source = text.trimmed().isEmpty() ? kDefaultTemplate : text;
    const std::pair<QLatin1String, const QString*> names[] = {
        {QLatin1String("{cliente}"), &fields.client},
        {QLatin1String("{os}"), &fields.order},
        {QLatin1String("{etapa}"), &fields.stage},
        {QLatin1String("{total}"), &fields.total},
        {QLatin1String("{loja}"), &fields.business}};
    // One pass from left to right: a value that holds a placeholder's name stays as it is.
    QString out;
    out.reserve(source.size() + 64);
    qsizetype i = 0;
    while (i < source.size()) {
        bool replaced = false;
        if (source.at(i) == QChar('{')) {
            for (const auto& [name, value] : names) {
                // Letter case is ignored, so "{Cliente}" is replaced too.
                if (QStringView(source).mid(i).startsWith(name, Qt::CaseInsensitive)) {
                    out += *value;
                    // Moves past the name in the template; the value went straight to `out` and is
                    // not searched.
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        // A brace that starts no known name is copied alone and the search goes on at the next
        // character: "{{os}" keeps its first brace and the rest becomes the number.
        if (!replaced)
            out += source.at(i++);
    }
    return out;
}

QUrl chatUrl(const QString& digits, const QString& text)
{
    QByteArray address = "https://wa.me/" + QUrl::toPercentEncoding(digits);
    // Encoding turns "Olá" into "Ol%C3%A1" and "&" into "%26", so the text cannot start another
    // parameter.
    if (!text.isEmpty())
        address += "?text=" + QUrl::toPercentEncoding(text);
    // The bytes are already encoded, so they are read as such; StrictMode gives an invalid QUrl
    // for a malformed address instead of mending it.
    return QUrl::fromEncoded(address, QUrl::StrictMode);
}

} // namespace varko::whatsapp
