// A receipt sent to the client by e-mail: the shop's e-mail settings and texts, the sending
// in a worker thread under a progress window (never a frozen one), the messages of every
// failure, and the record of each receipt the server took.
#pragma once

#include "orders/SmtpMail.h"
#include "orders/UntQrepAbertOS.h"

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace varko {

class Connection;
class ReportPreview;

namespace receiptmail {

// The shop's e-mail settings (ShopSettings.h), the defaults where none is stored. The
// password is not among them (MailPassword.h).
struct MailSettings
{
    QString host;
    int port = 587;
    smtp::Security security = smtp::Security::StartTls;
    QString user;
    QString sender;
    int timeoutSeconds = 30;
    QString subject;
    QString body;

    bool configured() const { return !host.isEmpty(); }
};

MailSettings load(Connection& connection);
void store(Connection& connection, const MailSettings& settings);

extern const QString kDefaultSubject;
extern const QString kDefaultBody;

// The template with {cliente}, {os} (00123) and {empresa} filled in.
QString filled(const QString& text, const QString& client, int order, const QString& business);
// "Recibo da OS 00123.pdf".
QString attachmentName(int order);

// A receipt the server took.
struct Sent
{
    int order = 0;
    ReceiptKind kind = ReceiptKind::Opening;
    QString address;
    QDateTime when;
    QString user;
};
// The last receipt of the order sent, of either kind.
std::optional<Sent> lastSent(Connection& connection, int order);
void recordSent(Connection& connection, const Sent& sent);

// Who is sending: the attendant logged in (the main window tells).
void setAttendant(std::function<QString()> attendant);

// The message for a failure; `test`: of the "Testar" button, else of a sending.
QString failureText(const smtp::Result& result, const QString& host, int port,
                    const QString& address, bool test);

// The small window shown while the server is talked to: what is being done, a busy bar and
// "&Cancelar", which asks the worker to stop and waits for it. It closes by itself when the
// work ends.
class TFrmEnviando : public QDialog
{
    Q_OBJECT
public:
    TFrmEnviando(QWidget* parent, const QString& text);
    QLabel* LblTexto;
    QPushButton* BdcCancelar;
    void BdcCancelarClick();
    const std::atomic_bool& cancelled() const { return m_cancel; }

protected:
    void reject() override; // Esc or the title bar's button: the same as "Cancelar"
    void closeEvent(QCloseEvent* event) override;

private:
    std::atomic_bool m_cancel{false};
    bool m_finished = false;
    friend smtp::Result runWithProgress(QWidget*, const QString&,
                                        std::function<smtp::Result(const std::atomic_bool&)>);
};

// Runs `work` in a worker thread while TFrmEnviando shows over `parent`; returns its result
// when it ended (a cancelled work ends within a second).
smtp::Result runWithProgress(QWidget* parent, const QString& text,
                             std::function<smtp::Result(const std::atomic_bool&)> work);

// The server of the settings with this PC's password.
smtp::Server serverOf(const MailSettings& settings, const QString& password);

// Sends the receipt's PDF (`pdf`, the file's bytes) of that order to its client's address:
// the checks and their messages, the progress window, the message of the outcome, the
// record of a sending the server took. True when it was sent.
bool sendReceipt(QWidget* parent, Connection& connection, int order, ReceiptKind kind,
                 const QByteArray& pdf);
// The same from a receipt's preview: the PDF is the one its export writes.
bool sendFromPreview(ReportPreview& preview, Connection& connection, int order, ReceiptKind kind);
// The same from the desk: the receipt as first printed (its payment one for a paid order),
// or produced afresh for an order printed before receipts were kept.
bool sendFromDesk(QWidget* parent, Connection& connection, TQRAbertOS& receipt, int order,
                  bool paid);
// Adds "Enviar por e-mail" to a receipt's preview.
void addSendAction(ReportPreview& preview, Connection& connection, int order, ReceiptKind kind);

} // namespace receiptmail
} // namespace varko
