/*
 * Holds the settings in memory as text, over an ini file. load() gives each key its default and
 * then lays the file's values on top; setOverride() replaces a value for this run alone, while
 * setValue() writes to the file at once. Flags beside the values record which came from the file
 * or an override. load() must run first, since it sets the file name and clears earlier overrides.
 */
#include "app/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "data/Connection.h"
#include "data/PrivateFiles.h"

namespace varko {

namespace {

// Rows are found by position. A row missing at the end would still compile and leave null
// pointers, so a new key needs its row at the same place.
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
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + "/varko/varko.db";
}

QString Settings::earlierDefaultDatabasePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + "/varko/varko/varko.db";
}

const char* Settings::keyName(Key key)
{
    return kKeys[size_t(key)].name;
}

QString Settings::defaultValue(Key key)
{
    // The table's row is empty for this key because its default depends on the user's data folder
    // and is worked out here.
    if (key == ConnectionString)
        return Connection::defaultConnectionString(defaultDatabasePath());
    return QString::fromUtf8(kKeys[size_t(key)].defaultValue);
}

// A missing file is a success with the defaults. Both failures return before any value is read, so
// the defaults stand then too.
bool Settings::load(const QString& fileName)
{
    m_fileName = fileName.isEmpty() ? defaultFileName() : fileName;
    m_error.clear();
    m_set.fill(false);
    m_overridden.fill(false);
    for (int k = 0; k < KeyCount; ++k)
        m_values[size_t(k)] = defaultValue(Key(k));

    const QFileInfo fi(m_fileName);
    if (!fi.exists())
        return true; // no settings yet: every default holds
    // Opened once by hand, so that a folder or an unreadable file gets a message of its own, apart
    // from a damaged one.
    QFile probe(m_fileName);
    if (!fi.isFile() || !probe.open(QIODevice::ReadOnly)) {
        m_error = QString("O arquivo de configuração \"%1\" não pode ser lido.").arg(m_fileName);
        return false;
    }
    probe.close();
    QSettings ini(m_fileName, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError) {
        m_error = QString("O arquivo de configuração \"%1\" está danificado.").arg(m_fileName);
        return false;
    }
    for (int k = 0; k < KeyCount; ++k) {
        const QVariant v = ini.value(keyName(Key(k)));
        // A key present with an empty value counts as set: an empty "Backup/Keep" gives empty
        // text, not "14".
        if (v.isValid()) {
            m_values[size_t(k)] = v.toString();
            m_set[size_t(k)] = true;
        }
    }
    return true;
}

QString Settings::value(Key key) const
{
    return m_values[size_t(key)];
}

bool Settings::isSet(Key key) const
{
    // Tells a chosen value from a default, even when both are equal; startUp() looks after the
    // embedded database only when the connection string is not set.
    return m_set[size_t(key)] || m_overridden[size_t(key)];
}

bool Settings::setValue(Key key, const QString& value)
{
    // The file holds the restricted area's password hash: its owner's alone, in a folder
    // of its own made for the owner alone.
    privatefiles::makeFolder(QFileInfo(m_fileName).absolutePath());
    QSettings ini(m_fileName, QSettings::IniFormat);
    ini.setValue("General/Version", kVersion);
    ini.setValue(keyName(key), value);
    // Written now rather than later, so that the status tells the outcome and the file is there to
    // be restricted.
    ini.sync();
    if (ini.status() != QSettings::NoError || !privatefiles::restrict(m_fileName)) {
        m_error = QString("Não foi possível gravar o arquivo de configuração \"%1\".")
                      .arg(m_fileName);
        return false;
    }
    // An override outlasts the write: with A overridden and B stored, value() still gives A in
    // this run and the next load() reads B.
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
