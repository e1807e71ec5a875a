// The settings of the installation: one table of typed keys with their defaults, kept in an
// INI file in the user's configuration folder (or the file given with --config). The
// database given with --database overrides the stored connection string for one run.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>

namespace varko {

class Settings
{
public:
    enum Key
    {
        ConnectionString,
        BusinessName,
        BusinessAddress,
        BusinessDistrict,
        BusinessCity,
        BusinessPhone,
        BusinessEmail,
        BusinessLogo, // a JPEG file
        AboutMaker,
        AboutProgrammer,
        AboutPlatform,
        AboutEmail,
        AboutHomePage,
        AboutPhone,
        RestrictedPasswordHash, // the restricted area's password, as an Argon2id hash
        KeyboardCommand,        // program and arguments of the on-screen keyboard
        CalculatorCommand,
        BackupsKept, // how many automatic backups stay in the backups folder
        KeyCount
    };

    // The settings of this run (loaded by main before any window).
    static Settings& instance();

    // Reads the file (default: the user's configuration folder). A file that exists but
    // cannot be read, or is not a settings file, is an error: returns false and sets
    // errorText(); nothing is written then.
    bool load(const QString& fileName = QString());
    QString errorText() const { return m_error; }
    // One text for each setting of the last load that held a value of another kind than
    // text; such a setting keeps its default, and each was logged once.
    QStringList warnings() const { return m_warnings; }
    QString fileName() const { return m_fileName; }
    static QString defaultFileName();
    // Where the embedded database lives when none is configured: varko.db in the program's
    // folder of the user's data folder.
    static QString defaultDatabasePath();
    // Where earlier versions put it, one folder deeper (varko/varko/varko.db).
    static QString earlierDefaultDatabasePath();

    QString value(Key key) const;
    // Whether the key was set in the file or by an override (not just its default).
    bool isSet(Key key) const;
    // Stores the value in the file at once.
    bool setValue(Key key, const QString& value);
    // Holds for this run only (--database).
    void setOverride(Key key, const QString& value);

    static const char* keyName(Key key);
    static QString defaultValue(Key key);

    // The format of the file; a file of an older version is brought up to date on save.
    static constexpr int kVersion = 1;

private:
    QString m_fileName;
    QString m_error;
    QStringList m_warnings;
    std::array<QString, KeyCount> m_values;
    std::array<bool, KeyCount> m_set{};
    std::array<bool, KeyCount> m_overridden{};
};

} // namespace varko
