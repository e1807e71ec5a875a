/*
 * Sends each message either to a modal QMessageBox or, while the test seam is on, to a record in
 * memory. The public calls all go through show(), which looks first at the one SeamState held by
 * seam(). With the seam on, it appends the message to the list and takes a question's answer from
 * the front of the queue; otherwise it blocks in exec() until the user closes the box.
 */
#include "controls/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <deque>

#include "controls/WindowHints.h"

namespace varko::msg {

namespace {

struct SeamState
{
    bool on = false;
    std::deque<bool> answers;
    QList<testing::Shown> shown;
};

SeamState& seam()
{
    static SeamState s;
    return s;
}

QString boxText(const QString& text)
{
    QString t = text;
    // The pair goes first: "a\r\nb\rc" becomes "a\nb\nc", while replacing lone "\r" first would
    // turn the pair into two breaks.
    t.replace("\r\n", "\n");
    t.replace('\r', '\n');
    return t;
}

bool show(Kind kind, const QString& text, const QString& title)
{
    SeamState& s = seam();
    if (s.on) {
        // Recorded as the caller passed it, before boxText() changes the line breaks.
        s.shown.append({kind, title, text});
        if (kind != Kind::Question)
            return true;
        if (s.answers.empty())
            return false;
        const bool yes = s.answers.front();
        s.answers.pop_front();
        return yes;
    }
    QWidget* parent = ownerWindow();
    QMessageBox box(parent);
    box.setWindowTitle(title);
    box.setText(boxText(text));
    switch (kind) {
    case Kind::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case Kind::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case Kind::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case Kind::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    if (kind == Kind::Question) {
        QPushButton* yes = box.addButton("&Sim", QMessageBox::YesRole);
        QPushButton* no = box.addButton("&Não", QMessageBox::NoRole);
        box.setDefaultButton(yes);
        // Esc or closing the window counts as No, so only a press of the Yes button returns true.
        box.setEscapeButton(no);
        box.exec();
        return box.clickedButton() == yes;
    }
    box.addButton(QMessageBox::Ok);
    box.exec();
    return true;
}

} // namespace

void information(const QString& text, const QString& title)
{
    show(Kind::Information, text, title);
}

void warning(const QString& text, const QString& title)
{
    show(Kind::Warning, text, title);
}

void error(const QString& text, const QString& title)
{
    show(Kind::Error, text, title);
}

bool question(const QString& text, const QString& title)
{
    return show(Kind::Question, text, title);
}

namespace testing {

// The state is shared, so use one Seam at a time: making or destroying one discards all records
// and queued answers.
Seam::Seam()
{
    seam() = SeamState();
    seam().on = true;
}

Seam::~Seam()
{
    seam() = SeamState();
}

void Seam::queueAnswer(bool yes)
{
    seam().answers.push_back(yes);
}

const QList<Shown>& Seam::shown() const
{
    return seam().shown;
}

Shown Seam::last() const
{
    // With nothing recorded this is an Information entry with empty texts; count() tells the two
    // cases apart.
    return seam().shown.isEmpty() ? Shown{Kind::Information, {}, {}} : seam().shown.last();
}

void Seam::clear()
{
    seam().shown.clear();
    seam().answers.clear();
}

bool active()
{
    return seam().on;
}

} // namespace testing
} // namespace varko::msg
