#include "app/ConfigCommands.h"

#include <QFileInfo>
#include <QStringList>
#include <cstdio>

#include "data/Connection.h"
#include "data/Settings.h"

namespace varko {

namespace {

QString shown(Settings::Key key, const QString& value)
{
    if (Settings::isSecret(key))
        return value.isEmpty() ? QString() : QStringLiteral("****");
    if (key == Settings::ConnectionString)
        return Connection::maskedAddress(value);
    return value;
}

QString fileState(const QString& fileName)
{
    return QFileInfo::exists(fileName) ? QString() : QStringLiteral(" (não existe)");
}

} // namespace

QString configReport()
{
    const Settings& s = Settings::instance();
    QStringList out;
    out << "Arquivos de configuração (o do usuário vale sobre os do sistema, chave a chave):";
    out << "  usuário: " + s.fileName() + fileState(s.fileName());
    for (const QString& f : Settings::systemFileNames())
        out << "  sistema: " + f + fileState(f);
    out << QString() << "Configurações em vigor:";
    for (int k = 0; k < Settings::KeyCount; ++k) {
        const auto key = Settings::Key(k);
        QString origin = s.origin(key);
        if (key == Settings::RestrictedPasswordHash) {
            // The restricted area's password is the shop's, kept in the database: a PC's hash
            // of earlier versions is no setting in force, only what start-up hands over once
            // to a database that has none.
            if (!s.isSet(key))
                continue;
            origin += QStringLiteral("; de versões anteriores, não vale mais aqui: a senha da "
                                     "área restrita fica no banco de dados, que recebe esta "
                                     "uma vez se não tiver nenhuma");
        }
        out << QString("  %1=%2    [%3]")
                   .arg(QString::fromLatin1(Settings::keyName(key)), shown(key, s.value(key)),
                        origin.isEmpty() ? QStringLiteral("padrão do programa") : origin);
    }
    // Where no database is configured, start-up uses the embedded file in the user's data
    // folder, or where earlier versions kept it until it can be moved.
    QString database = s.value(Settings::ConnectionString);
    if (!s.isSet(Settings::ConnectionString) &&
        !QFileInfo::exists(Settings::defaultDatabasePath()) &&
        QFileInfo::exists(Settings::earlierDefaultDatabasePath()))
        database = Connection::defaultConnectionString(Settings::earlierDefaultDatabasePath());
    out << QString() << "Banco de dados em uso: " + Connection::maskedAddress(database);
    return out.join('\n') + '\n';
}

int showConfigCommand()
{
    std::fputs(configReport().toUtf8().constData(), stdout);
    return 0;
}

} // namespace varko
