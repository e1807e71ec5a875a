#include "data/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "data/Connection.h"
#include "data/IniFile.h"
#include "data/PrivateFiles.h"

namespace varko {

namespace {

struct KeyInfo
{
    const char* name;
    const char* defaultValue;
};

// One row per key, in the order of Settings::Key.
constexpr std::array<KeyInfo, Settings::KeyCount> kKeys = {{
    {"Database/ConnectionString", ""},
    {"Business/Name", "Talvex Informática"},
    {"Business/Address", ""},
    {"Business/District", ""},
    {"Business/City", ""},
    {"Business/Phone", ""},
    {"Business/Email", ""},
    {"Business/Logo", ""},
    {"About/Maker", "Talvex Software"},
    {"About/Programmer", "Equipe Talvex"},
    {"About/Platform", "C++ / Qt"},
    {"About/Email", "contato@talvex.com.br"},
    {"About/HomePage", "http://www.talvex.com.br"},
    {"About/Phone", ""},
    {"Security/RestrictedPasswordHash", ""},
    {"Programs/Keyboard", ""},
    {"Programs/Calculator", ""},
    {"Backup/Keep", "14"},
}};

} // namespace

Settings& Settings::instance()
{
    static Settings s;
    return s;
}

QString Settings::defaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + "/varko.ini";
}

QString Settings::defaultDatabasePath()
{
    // Not AppDataLocation: with the organisation and the program both named "varko" it
    // doubles the folder.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           "/varko/varko.db";
}

QString Settings::earlierDefaultDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           "/varko/varko/varko.db";
}

const char* Settings::keyName(Key key)
{
    return kKeys[size_t(key)].name;
}

QString Settings::defaultValue(Key key)
{
    if (key == ConnectionString)
        return Connection::defaultConnectionString(defaultDatabasePath());
    return QString::fromUtf8(kKeys[size_t(key)].defaultValue);
}

bool Settings::load(const QString& fileName)
{
    m_fileName = fileName.isEmpty() ? defaultFileName() : fileName;
    m_error.clear();
    m_warnings.clear();
    m_set.fill(false);
    m_overridden.fill(false);
    for (int k = 0; k < KeyCount; ++k)
        m_values[size_t(k)] = defaultValue(Key(k));

    const QFileInfo fi(m_fileName);
    if (!fi.exists())
        return true; // no settings yet: every default holds
    QFile probe(m_fileName);
    if (!fi.isFile() || !probe.open(QIODevice::ReadOnly)) {
        m_error = QString("O arquivo de configuração \"%1\" não pode ser lido.").arg(m_fileName);
        return false;
    }
    const auto values = ini::readValues(probe.readAll());
    if (!values) {
        m_error = QString("O arquivo de configuração \"%1\" está danificado.").arg(m_fileName);
        return false;
    }
    for (int k = 0; k < KeyCount; ++k) {
        const auto raw = values->find(QString::fromLatin1(keyName(Key(k))));
        if (raw == values->end())
            continue;
        if (const std::optional<QString> text = ini::textOf(*raw)) {
            m_values[size_t(k)] = *text;
            m_set[size_t(k)] = true;
            continue;
        }
        m_warnings << QString("A configuração \"%1\" do arquivo \"%2\" não é um texto (%3) e "
                              "foi ignorada: vale o valor padrão.")
                          .arg(keyName(Key(k)), m_fileName, *raw);
        qWarning("%s", qPrintable(m_warnings.back()));
    }
    return true;
}

QString Settings::value(Key key) const
{
    return m_values[size_t(key)];
}

bool Settings::isSet(Key key) const
{
    return m_set[size_t(key)] || m_overridden[size_t(key)];
}

bool Settings::setValue(Key key, const QString& value)
{
    // Only the key's line changes: every other line, comments and hand-written values
    // included, stays as it was. The file holds the restricted area's password hash: its
    // owner's alone, in a folder of its own made for the owner alone.
    privatefiles::makeFolder(QFileInfo(m_fileName).absolutePath());
    QByteArray bytes;
    QFile old(m_fileName);
    const bool readable = !old.exists() || old.open(QIODevice::ReadOnly);
    if (readable && old.isOpen())
        bytes = old.readAll();
    old.close();
    bytes = ini::withValue(bytes, "General/Version", QString::number(kVersion));
    bytes = ini::withValue(bytes, QString::fromLatin1(keyName(key)), value);
    QSaveFile file(m_fileName);
    if (!readable || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commit() || !privatefiles::restrict(m_fileName)) {
        m_error =
            QString("Não foi possível gravar o arquivo de configuração \"%1\".").arg(m_fileName);
        return false;
    }
    if (!m_overridden[size_t(key)])
        m_values[size_t(key)] = value;
    m_set[size_t(key)] = true;
    return true;
}

void Settings::setOverride(Key key, const QString& value)
{
    m_values[size_t(key)] = value;
    m_overridden[size_t(key)] = true;
}

} // namespace varko
