// Settings files: loaded or refused with a message, never a crash.
#include "FuzzInput.h"
#include "data/Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace varko;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // QCoreApplication keeps references to argc and argv and may exist only once per process, so
    // all of these are static and serve every input of the run.
    static int argc = 1;
    static char name[] = "fuzz_settings";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    const QString file = dir.filePath("varko.ini");
    {
        // The inner scope closes the file, and so flushes it, before load opens it by name.
        // Truncate drops what a longer earlier input left.
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(fuzz::bytes(data, size));
    }
    Settings& s = Settings::instance();
    if (s.load(file)) {
        for (int k = 0; k < Settings::KeyCount; ++k)
            (void)s.value(Settings::Key(k));
    } else if (s.errorText().isEmpty()) {
        fuzz::broken("a refused file has a message", fuzz::text(data, size));
    }
    return 0;
}
