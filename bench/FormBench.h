// Measures that drive the program's own forms as a person waits on them: on a private X
// server with a window manager, in a child process per size, each timing stopped when the
// window it waits for has been painted.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace varko::bench {

// A private X server with openbox on it, for as long as the object lives; name() is empty
// when either could not start.
class Display
{
public:
    Display();
    ~Display();
    const QString& name() const { return m_name; }
    // This environment with the display set and Qt on it (xcb).
    QProcessEnvironment environment() const;

private:
    QProcess m_xvfb, m_wm;
    QString m_name;
};

// payment_open_growth, payment_open_1m, receipt_growth, prompt_growth and prompt_open_100k
// on order files made here; `self` is this program, started again as the child.
void orderFormsBench(const std::function<bool(const char*)>& wants, const QString& dir,
                     const QString& self);

// listing_pdf_100k and listing_memory_growth: the client listing's preview made to its end
// and exported through its button.
void listingFormBench(const std::function<bool(const char*)>& wants, const QString& c10k,
                      const std::function<QString()>& need100k,
                      const std::function<QString()>& need1m, const QString& self);

// picker_key_1m on a file of 1 000 000 clients.
void pickerKeyBench(const QString& c1m, const QString& self);

// item_ok_10k: an item's "Ok" on an order among 10 000, files made in `dir`.
void itemOkBench(const QString& dir, const QString& self);

// The child (`--form-child <kind> <database>`): prints `<name> <seconds>` lines.
int formChild(const QString& kind, const QString& database);

} // namespace varko::bench
