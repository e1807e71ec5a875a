#include "data/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>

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
    {"Receipt/Paper", ""},
}};

} // namespace

Settings& Settings::instance()
{
    static Settings s;
    return s;
}

QString Settings::defaultFileName()
{
    // Not AppConfigLocation: with the organisation and the program both named "varko" it
    // doubles the folder, as earlier versions did.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/varko/varko.ini";
}

QString Settings::earlierDefaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           "/varko/varko/varko.ini";
}

QStringList Settings::systemFileNames()
{
    // Relative folders are ignored, as the XDG base directory rules ask.
    QStringList out;
    const QString dirs = qEnvironmentVariable("XDG_CONFIG_DIRS");
    for (const QString& d : dirs.split(':', Qt::SkipEmptyParts))
        if (QDir::isAbsolutePath(d))
            out << QDir::cleanPath(d) + "/varko/varko.ini";
    if (out.isEmpty())
        out << "/etc/xdg/varko/varko.ini";
    out.removeDuplicates();
    return out;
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

namespace {

// The user's file of earlier versions moved to its place, once: when the new file does not
// exist yet. Returns the file to use for this run; the old one when it could not be moved,
// so that a shop always finds its own settings.
QString adoptMovedFile(const QString& oldName, const QString& newName)
{
    if (QFileInfo::exists(newName) || !QFileInfo(oldName).isFile())
        return newName;
    if (!privatefiles::makeFolder(QFileInfo(newName).absolutePath()))
        return oldName;
    if (!QFile::rename(oldName, newName))
        // Another copy starting at the same moment may have moved it first.
        return QFileInfo::exists(newName) ? newName : oldName;
    QDir().rmdir(QFileInfo(oldName).absolutePath()); // only when nothing else is left there
    return newName;
}

} // namespace

bool Settings::load(const QString& fileName)
{
    m_fileName =
        fileName.isEmpty() ? adoptMovedFile(earlierDefaultFileName(), defaultFileName()) : fileName;
    m_error.clear();
    m_warnings.clear();
    m_set.fill(false);
    m_overridden.fill(false);
    for (int k = 0; k < KeyCount; ++k) {
        m_values[size_t(k)] = defaultValue(Key(k));
        m_origins[size_t(k)].clear();
    }
    // The least important first: each file read sets what it holds over the ones before.
    QStringList files = systemFileNames();
    std::reverse(files.begin(), files.end());
    files.removeAll(m_fileName);
    files << m_fileName;
    for (const QString& f : files)
        if (!readFile(f))
            return false;
    return true;
}

bool Settings::readFile(const QString& fileName)
{
    const QFileInfo fi(fileName);
    if (!fi.exists())
        return true; // no settings there: what holds so far holds
    QFile probe(fileName);
    if (!fi.isFile() || !probe.open(QIODevice::ReadOnly)) {
        m_error = QString("O arquivo de configuração \"%1\" não pode ser lido.").arg(fileName);
        return false;
    }
    const auto values = ini::readValues(probe.readAll());
    if (!values) {
        m_error = QString("O arquivo de configuração \"%1\" está danificado.").arg(fileName);
        return false;
    }
    for (int k = 0; k < KeyCount; ++k) {
        const auto raw = values->find(QString::fromLatin1(keyName(Key(k))));
        if (raw == values->end())
            continue;
        if (const std::optional<QString> text = ini::textOf(*raw)) {
            m_values[size_t(k)] = *text;
            m_origins[size_t(k)] = fileName;
            m_set[size_t(k)] = true;
            continue;
        }
        m_warnings << QString("A configuração \"%1\" do arquivo \"%2\" não é um texto (%3) e "
                              "foi ignorada: vale o valor padrão.")
                          .arg(keyName(Key(k)), fileName, *raw);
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

QString Settings::origin(Key key) const
{
    return m_origins[size_t(key)];
}

bool Settings::isSecret(Key key)
{
    return key == RestrictedPasswordHash;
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
    if (!m_overridden[size_t(key)]) {
        m_values[size_t(key)] = value;
        m_origins[size_t(key)] = m_fileName;
    }
    m_set[size_t(key)] = true;
    return true;
}

void Settings::setOverride(Key key, const QString& value, const QString& origin)
{
    m_values[size_t(key)] = value;
    m_origins[size_t(key)] = origin;
    m_overridden[size_t(key)] = true;
}

} // namespace varko
