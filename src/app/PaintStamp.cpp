#include "app/PaintStamp.h"

#include <QByteArray>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <utility>

namespace varko {

namespace {

// Waits for the window's first paint event; the time is taken when the event loop turns
// again, after the painting has been put on the screen.
class FirstPaint : public QObject
{
public:
    FirstPaint(QWidget* window, QByteArray file) : QObject(window), m_file(std::move(file)) {}

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            o->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                timespec now{};
                clock_gettime(CLOCK_MONOTONIC, &now);
                if (std::FILE* f = std::fopen(m_file.constData(), "w")) {
                    std::fprintf(f, "%lld\n", qint64(now.tv_sec) * 1000000000LL + now.tv_nsec);
                    std::fclose(f);
                }
                deleteLater();
            });
        }
        return false;
    }

private:
    QByteArray m_file;
};

} // namespace

void stampFirstPaint(QWidget* window)
{
    static bool asked = !qEnvironmentVariableIsEmpty("VARKO_PAINT_STAMP");
    if (!asked)
        return;
    asked = false; // one window per run
    window->installEventFilter(new FirstPaint(window, qgetenv("VARKO_PAINT_STAMP")));
}

} // namespace varko
