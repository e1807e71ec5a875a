// Every message to the user: a modal box of one of four kinds. The default title is
// "Talvex Software"; "\r" in a text is shown as a line break.
//
// Tests switch the boxes off with testing::Seam: nothing is shown, every box is recorded
// (kind, title, text) and questions take the answers queued beforehand.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace varko::msg {

inline const QString kDefaultTitle = QStringLiteral("Talvex Software");

enum class Kind
{
    Information,
    Warning,
    Error,
    Question
};

void information(const QString& text, const QString& title = kDefaultTitle);
void warning(const QString& text, const QString& title = kDefaultTitle);
void error(const QString& text, const QString& title = kDefaultTitle);
// True only when the answer is Yes.
bool question(const QString& text, const QString& title = kDefaultTitle);

namespace testing {

struct Shown
{
    Kind kind;
    QString title;
    QString text;
};

// While a Seam lives, no box is shown. Questions take the queued answers in order; a
// question without a queued answer is answered No. Each box may run a hook, so a test can
// act while "the box is open" (a timer tick, say).
class Seam
{
public:
    Seam();
    ~Seam();
    Seam(const Seam&) = delete;
    Seam& operator=(const Seam&) = delete;

    void queueAnswer(bool yes);
    const QList<Shown>& shown() const;
    Shown last() const;
    void clear();
    int count() const { return int(shown().size()); }
};

bool active();

} // namespace testing
} // namespace varko::msg
