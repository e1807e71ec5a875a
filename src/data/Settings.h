// The settings of the installation: one table of typed keys with their defaults, kept in an
// INI file in the user's configuration folder (or the file given with --config), over the
// system-wide defaults of the configuration folders of XDG_CONFIG_DIRS (/etc/xdg): the
// user's file wins key by key. The database given with --database overrides the stored
// connection string for one run.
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
        // The restricted area's password hash of earlier versions, kept per PC; the shop's
        // now lives in the database (ShopSettings.h), and this one is carried there once.
        RestrictedPasswordHash,
        KeyboardCommand, // program and arguments of the on-screen keyboard
        CalculatorCommand,
        BackupsKept,  // how many automatic backups stay in the backups folder
        ReceiptPaper, // the receipt's paper on this PC: empty for the sheet, "80mm" for a roll
        KeyCount
    };

    // The settings of this run (loaded by main before any window).
    static Settings& instance();

    // Reads the system-wide files, then the user's file over them (default: the user's
    // configuration folder, where a file of earlier versions is moved once). A file that
    // exists but cannot be read, or is not a settings file, is an error: returns false and
    // sets errorText(); nothing is written then.
    bool load(const QString& fileName = QString());
    QString errorText() const { return m_error; }
    // One text for each setting of the last load that held a value of another kind than
    // text; such a setting keeps its default, and each was logged once.
    QStringList warnings() const { return m_warnings; }
    // The user's file: the one setValue() writes.
    QString fileName() const { return m_fileName; }
    // ~/.config/varko/varko.ini (under XDG_CONFIG_HOME).
    static QString defaultFileName();
    // Where earlier versions kept it, one folder deeper (varko/varko/varko.ini).
    static QString earlierDefaultFileName();
    // The system-wide files, most important first: varko/varko.ini in each folder of
    // XDG_CONFIG_DIRS (/etc/xdg when it is not set).
    static QStringList systemFileNames();
    // Where the embedded database lives when none is configured: varko.db in the program's
    // folder of the user's data folder.
    static QString defaultDatabasePath();
    // Where earlier versions put it, one folder deeper (varko/varko/varko.db).
    static QString earlierDefaultDatabasePath();

    QString value(Key key) const;
    // Whether the key was set in a file or by an override (not just its default).
    bool isSet(Key key) const;
    // Where the value in force came from: the file that set it, the origin of an override,
    // empty for the default.
    QString origin(Key key) const;
    // Whether the value is a secret (a password's hash), never to be shown.
    static bool isSecret(Key key);
    // Stores the value in the file at once.
    bool setValue(Key key, const QString& value);
    // Holds for this run only (--database); `origin` says where it came from.
    void setOverride(Key key, const QString& value,
                     const QString& origin = QStringLiteral("esta execução"));

    static const char* keyName(Key key);
    static QString defaultValue(Key key);

    // The format of the file; a file of an older version is brought up to date on save.
    static constexpr int kVersion = 1;

private:
    bool readFile(const QString& fileName);

    QString m_fileName;
    QString m_error;
    QStringList m_warnings;
    std::array<QString, KeyCount> m_values;
    std::array<QString, KeyCount> m_origins;
    std::array<bool, KeyCount> m_set{};
    std::array<bool, KeyCount> m_overridden{};
};

} // namespace varko
