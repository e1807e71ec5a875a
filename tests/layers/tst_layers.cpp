// The layers of src/ point one way: data <- controls <- print <- the forms (registers, orders,
// reports) <- app. A file includes from its own folder or from a lower layer, never from a
// higher one nor from another form folder, and each folder's library links only lower layers.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

namespace {

// A folder directly under src/ with its height in the stack; levelOf looks folders up here and
// mayUse compares the heights. A new folder needs an entry in the table below, or layerFaults
// reports it.
struct Layer
{
    // A plain literal rather than a QString, so that the table can be constexpr.
    const char* folder;
    // Folders of equal level may not use each other, because mayUse asks for a strictly lower one.
    int level;
};

// The form folders share one level: none of them needs another, and app opens them all.
constexpr Layer kLayers[] = {
    {"data", 0},   {"controls", 1}, {"print", 2}, {"registers", 3},
    {"orders", 3}, {"reports", 3},  {"app", 4},
};

// An unlisted name gives nullopt, which callers must rule out before they dereference the result.
std::optional<int> levelOf(const QString& folder)
{
    for (const Layer& l : kLayers)
        if (folder == QLatin1String(l.folder))
            return l.level;
    return std::nullopt;
}

// Whether a file of `from` may use `to`: its own folder, or a lower layer.
bool mayUse(const QString& from, const QString& to)
{
    // Both folders must be in the table unless they are the same, since the levels are
    // dereferenced unchecked. From orders, data passes (0 < 3), while registers does not (3 < 3).
    return from == to || *levelOf(to) < *levelOf(from);
}

QStringList linesOf(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives no lines, and so no faults of its own.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Empty lines are kept, so the index plus one is the line number in the file.
    return QString::fromUtf8(f.readAll()).split('\n');
}

// One line per fault, "folder/file:line: what", in the order of the files' names.
QStringList layerFaults(const QString& srcRoot)
{
    // Only the quoted form at the start of a line matches, so angle brackets and includes behind
    // // are passed over. The backslash before the last quote keeps the raw string from ending
    // there.
    static const QRegularExpression include(R"(^\s*#\s*include\s*"([^"]+)\")");
    // Captures the folder from a library's name, so varko_print gives "print".
    static const QRegularExpression library(R"(\bvarko_([a-z]+)\b)");
    QStringList faults;
    const QDir root(srcRoot);
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        // Skipping the folder here also guarantees that mayUse gets a known `folder` further down.
        if (!levelOf(folder)) {
            faults << folder + ": a folder in no layer";
            continue;
        }
        QStringList files;
        // Files in deeper subfolders count as belonging to the top folder's layer.
        QDirIterator it(root.filePath(folder), {"*.h", "*.cpp", "CMakeLists.txt"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // QDirIterator promises no order; sorting makes the list of faults the same on every run.
        files.sort();
        for (const QString& path : files) {
            const QString name = root.relativeFilePath(path);
            const QStringList lines = linesOf(path);
            const bool cmake = path.endsWith("/CMakeLists.txt");
            for (qsizetype n = 0; n < lines.size(); ++n) {
                const QString where = name + ':' + QString::number(n + 1) + ": ";
                if (cmake) {
                    // Comments may name any layer.
                    const QString code = lines[n].section('#', 0, 0);
                    // One line may link several libraries, so every match is checked. The folder's
                    // own target, such as varko_orders in orders/, passes as its own folder, and a
                    // name that is no layer is ignored.
                    for (const auto& m : library.globalMatch(code)) {
                        const QString to = m.captured(1);
                        if (levelOf(to) && !mayUse(folder, to))
                            faults << where + "links varko_" + to;
                    }
                    continue;
                }
                const QRegularExpressionMatch m = include.match(lines[n]);
                if (!m.hasMatch())
                    continue;
                const QString header = m.captured(1);
                // Tested first, because the first part of "../app/UntQuirn.h" is "..", which is no
                // layer and would pass the check below. A header without a slash is taken as being
                // in the file's own folder.
                if (header.contains(".."))
                    faults << where + "includes " + header + " by a relative path";
                else if (header.contains('/') && levelOf(header.section('/', 0, 0)) &&
                         !mayUse(folder, header.section('/', 0, 0)))
                    faults << where + "includes " + header;
            }
        }
    }
    return faults;
}

} // namespace

// The first test runs layerFaults on the real sources; the second runs it on small made-up trees,
// to show that a clean result there comes from the rules and not from a check that finds nothing.
class TstLayers : public QObject
{
    Q_OBJECT

private slots:
    void sourcesKeepTheirLayers()
    {
        // VARKO_SOURCE_DIR must be a string literal defined by the build, as it is joined to
        // "/src" at compile time.
        const QStringList faults = layerFaults(QStringLiteral(VARKO_SOURCE_DIR "/src"));
        // The leading line break puts each fault on a line of its own in the test's output.
        QVERIFY2(faults.isEmpty(), qPrintable("\n" + faults.join('\n')));
    }

    // Each row: one file of a made-up src/ and the faults read from it.
    void faultsAreFound_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("faults");
        // A row that leaves out the last argument expects no faults.
        const auto row = [](const char* name, const char* file, const char* text,
                            QStringList faults = {}) {
            QTest::newRow(name) << QString(file) << QString(text) << faults;
        };
        row("data includes controls", "data/Table.cpp",
            "#include \"data/Table.h\"\n\n#include \"controls/DbEdit.h\"\n",
            {"data/Table.cpp:3: includes controls/DbEdit.h"});
        row("controls includes print", "controls/DbGrid.h", "#include \"print/ReportModel.h\"",
            {"controls/DbGrid.h:1: includes print/ReportModel.h"});
        row("a form includes app", "orders/UntOS.cpp", "#include \"app/UntQuirn.h\"",
            {"orders/UntOS.cpp:1: includes app/UntQuirn.h"});
        row("orders include registers", "orders/UntOS.cpp", "#include \"registers/RegisterForm.h\"",
            {"orders/UntOS.cpp:1: includes registers/RegisterForm.h"});
        // Blanks before and after the # are still an include to the compiler, so they must be
        // found here too.
        row("registers include reports", "registers/UntCadTS.cpp",
            "  #  include \"reports/UntQRepPrinTS.h\"",
            {"registers/UntCadTS.cpp:1: includes reports/UntQRepPrinTS.h"});
        row("a relative path", "orders/UntOS.cpp", "#include \"../app/UntQuirn.h\"",
            {"orders/UntOS.cpp:1: includes ../app/UntQuirn.h by a relative path"});
        // Only the folder is reported: its files are not read, so their includes add nothing.
        row("a folder in no layer", "util/Strings.cpp", "#include \"data/Money.h\"",
            {"util: a folder in no layer"});
        // The call spans two lines and the fault names the second; varko_orders is the folder's
        // own and varko_print is lower.
        row("orders link registers", "orders/CMakeLists.txt",
            "target_link_libraries(varko_orders PUBLIC varko_print\n  varko_registers)",
            {"orders/CMakeLists.txt:2: links varko_registers"});
        row("print links app", "print/CMakeLists.txt",
            "target_link_libraries(varko_print PUBLIC varko_controls varko_app)",
            {"print/CMakeLists.txt:1: links varko_app"});

        // From this row on nothing may be reported. Levels 0 to 3 are all below app's 4.
        row("app includes every layer below", "app/StartUp.cpp",
            "#include \"data/Table.h\"\n#include \"controls/Form.h\"\n"
            "#include \"print/BusinessInfo.h\"\n#include \"registers/UntCadUsu.h\"\n"
            "#include \"orders/UntOS.h\"\n#include \"reports/UntQRepPrinCli.h\"\n");
        row("a form includes its own folder", "orders/UntFormaPgto.cpp",
            "#include \"orders/UntOS.h\"\n#include \"UntQrepAbertOS.h\"");
        // The second header would name the layer app if it stood in quotes; in angle brackets it
        // is not looked at.
        row("system headers", "data/Money.cpp", "#include <QString>\n#include <app/x.h>");
        row("a commented include", "data/Money.cpp", "// #include \"app/UntQuirn.h\"");
        // Both places for a comment, a whole line and the end of a line of code, name higher
        // layers and are cut off at the #.
        row("a CMake comment", "controls/CMakeLists.txt",
            "# unlike varko_app, this links only data\n"
            "target_link_libraries(varko_controls PUBLIC varko_data) # not varko_print");
    }

    void faultsAreFound()
    {
        QFETCH(QString, file);
        QFETCH(QString, text);
        QFETCH(QStringList, faults);
        // Each row gets a fresh folder that stands for src/ and is removed when the function ends,
        // so no row sees another's file.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(file);
        // The layer's folder has to exist first, as QFile::open creates the file but not the
        // folders above it.
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
        // Closing writes out what is still buffered, before layerFaults opens the same file to
        // read it.
        f.close();
        // The whole list is compared, so an extra fault fails the row as much as a missing one.
        QCOMPARE(layerFaults(dir.path()), faults);
    }
};

QTEST_GUILESS_MAIN(TstLayers)
#include "tst_layers.moc"
