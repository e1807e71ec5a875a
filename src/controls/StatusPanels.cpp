#include "controls/StatusPanels.h"

#include <QApplication>

namespace varko {

StatusPanels::StatusPanels(QWidget* parent) : QStatusBar(parent)
{
    setSizeGripEnabled(false);
}

int StatusPanels::addPanel(int width, const QString& text)
{
    auto* l = new QLabel(text, this);
    l->setFixedWidth(width);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    addWidget(l);
    m_panels.push_back(l);
    fit(l);
    return int(m_panels.size()) - 1;
}

int StatusPanels::addStretchPanel()
{
    auto* l = new QLabel(this);
    l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    l->setProperty("stretchPanel", true);
    addWidget(l, 1);
    m_panels.push_back(l);
    return int(m_panels.size()) - 1;
}

QString StatusPanels::panelText(int index) const
{
    if (index < 0 || index >= panelCount())
        return QString();
    return m_panels[size_t(index)]->text();
}

void StatusPanels::setPanelText(int index, const QString& text)
{
    if (index >= 0 && index < panelCount()) {
        QLabel* l = m_panels[size_t(index)];
        l->setText(text);
        if (l->property("stretchPanel").toBool())
            l->setToolTip(text);
        else
            fit(l);
    }
}

void StatusPanels::fit(QLabel* panel)
{
    // A panel keeps its width unless its text needs more; it never shrinks back, so the
    // panels after it do not move each second.
    panel->ensurePolished();
    const int needed = panel->sizeHint().width();
    if (needed > panel->minimumWidth())
        panel->setFixedWidth(needed);
}

namespace {

// A logoff hides the main window and the next login opens another: the shown one is the
// logged-in user's; a hidden one counts only when none is shown.
QString mainPanelText(int index)
{
    const StatusPanels* hidden = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const auto* bar =
            w->findChild<StatusPanels*>(QStringLiteral("StatusBar"), Qt::FindDirectChildrenOnly);
        if (!bar || bar->panelCount() <= index)
            continue;
        if (w->isVisible())
            return bar->panelText(index);
        if (!hidden)
            hidden = bar;
    }
    return hidden ? hidden->panelText(index) : QString();
}

} // namespace

QString loggedLogin()
{
    return mainPanelText(1);
}

QString loggedLevel()
{
    return mainPanelText(3);
}

} // namespace varko
