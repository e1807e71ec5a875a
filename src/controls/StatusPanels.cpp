#include "controls/StatusPanels.h"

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
    if (index >= 0 && index < panelCount())
        m_panels[size_t(index)]->setText(text);
}

} // namespace varko
