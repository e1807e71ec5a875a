// A status bar of fixed panels, each a text of its own, numbered from 0 as the forms name
// them ("panel 1 holds the logged-in login").
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QString>
#include <vector>

namespace varko {

class StatusPanels : public QStatusBar
{
    Q_OBJECT
public:
    explicit StatusPanels(QWidget* parent = nullptr);

    // Adds a panel of that width in pixels with a fixed text. A panel grows when its text
    // does not fit.
    int addPanel(int width, const QString& text = QString());
    // Adds a panel that takes the room left at the end of the bar. A text longer than that
    // room is cut at its edge and shown whole in the panel's tip: the panel never widens
    // the window.
    int addStretchPanel();
    int panelCount() const { return int(m_panels.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);
    QLabel* panel(int index) const { return m_panels.at(size_t(index)); }

private:
    static void fit(QLabel* panel);

    std::vector<QLabel*> m_panels;
};

// The logged-in user as the main window's status bar holds it (the bar named "StatusBar" of a
// top-level window, the shown one first): the login of panel 1 and the access level of
// panel 3. Empty when no such window is open. The forms read them from there, as the main
// window does.
QString loggedLogin();
QString loggedLevel();

} // namespace varko
