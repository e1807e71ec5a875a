/*
 * Shows forms modally or modeless, and keeps tables closed while start-up instances are being
 * created. showModal leaves a dialog to its own exec() and runs a local event loop for other
 * windows, which HideWatcher ends. StartupInstances and openAtLoad share one counter that decides
 * whether a table opens.
 */
#include "controls/FormRef.h"

#include "data/Table.h"

#include <QDialog>
#include <QEvent>
#include <QEventLoop>

namespace varko {

namespace {

// Ends the modal loop of a window that is not a dialog when it is hidden (closing hides it).
class HideWatcher : public QObject
{
public:
    explicit HideWatcher(QEventLoop& loop) : m_loop(loop) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            m_loop.quit();
        return false;
    }

private:
    QEventLoop& m_loop;
};

} // namespace

int showModal(QWidget* form)
{
    if (!form)
        return 0;
    if (auto* dialog = qobject_cast<QDialog*>(form))
        return dialog->exec();

    // The form may delete itself on closing, so this pointer tells after the loop whether it still
    // exists.
    QPointer<QWidget> guard(form);
    const Qt::WindowModality modality = form->windowModality();
    if (!form->isWindow())
        form->setWindowFlag(Qt::Window);
    form->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    HideWatcher watcher(loop);
    form->installEventFilter(&watcher);
    QObject::connect(form, &QObject::destroyed, &loop, &QEventLoop::quit);
    form->show();
    loop.exec(QEventLoop::DialogExec);
    if (guard) {
        form->removeEventFilter(&watcher);
        form->setWindowModality(modality);
    }
    return 0;
}

void showModeless(QWidget* form)
{
    if (!form)
        return;
    form->show();
    form->raise();
    form->activateWindow();
}

namespace {
// A count rather than a flag, so nested StartupInstances objects work: 0, 1, 2, 1, 0 stays above
// zero until the outermost is gone.
int g_startupDepth = 0;
}

StartupInstances::StartupInstances()
{
    ++g_startupDepth;
}

StartupInstances::~StartupInstances()
{
    --g_startupDepth;
}

bool StartupInstances::beingCreated()
{
    return g_startupDepth > 0;
}

void openAtLoad(Table& table)
{
    if (!StartupInstances::beingCreated())
        table.open();
}

} // namespace varko
