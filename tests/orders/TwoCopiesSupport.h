// Two copies of the program on one database: each copy is a child process of the test that
// runs the program's own forms (offscreen) on the same SQLite file or PostgreSQL database,
// and takes one step a line from its standard input: it presses the keys and buttons an
// attendant would, and answers with what it showed (message boxes, receipts) and what its
// forms now show, as one line of JSON.
#pragma once

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <unistd.h>

#include "WorkFormSupport.h"
#include "app/UntLogin.h"
#include "app/UntPrincipal.h"
#include "controls/DbComboBox.h"
#include "data/Password.h"
#include "data/ProcessConnection.h"
#include "orders/UntAbertOS.h"
#include "orders/UntConclusaoOS.h"
#include "orders/UntConsultaOS.h"
#include "orders/UntFormaPgto.h"
#include "orders/UntLaudo.h"
#include "orders/UntListCliente.h"
#include "registers/UntCadCliente.h"

#include <QScrollBar>

namespace varko::test {

// The child side: one copy of the program, driven step by step.
class CopyOfTheProgram : public QObject
{
public:
    explicit CopyOfTheProgram(const QString& url)
    {
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(10, 30), Qt::UTC));
        // As in the program, closing a window never ends the copy.
        QApplication::setQuitOnLastWindowClosed(false);
        FrmInicial = new TFrmInicial(url);
        QRAbertOS = new TQRAbertOS(Conect(), BusinessInfo{});
        m_seam = std::make_unique<msg::testing::Seam>();
        m_closer = std::make_unique<PreviewCloser>();
        m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_input, &QSocketNotifier::activated, this, [this] { readInput(); });
    }

private:
    void readInput()
    {
        char buf[4096];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            m_input->setEnabled(false);
            QCoreApplication::exit(0);
            return;
        }
        m_buffer.append(buf, int(n));
        int at;
        while ((at = m_buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_buffer.left(at));
            m_buffer.remove(0, at + 1);
            // Run from the event loop, so that a step that opens a modal form does not
            // keep the next one from being read.
            QTimer::singleShot(0, this, [this, line] { run(line); });
        }
    }

    void run(const QString& line)
    {
        const QStringList w = line.split('\t');
        const QString cmd = w.value(0);
        m_seam->clear();
        const int receiptsBefore = int(m_closer->reports.size());
        auto replied = std::make_shared<bool>(false);
        // A step that opens a modal form answers once the form is up; the others when done.
        QWidget* modalBefore = QApplication::activeModalWidget();
        auto* watch = new QTimer(this);
        watch->setInterval(5);
        connect(watch, &QTimer::timeout, this, [=, this] {
            QWidget* m = QApplication::activeModalWidget();
            if (!*replied && m && m != modalBefore && !qobject_cast<ReportPreview*>(m)) {
                *replied = true;
                reply(receiptsBefore);
            }
        });
        watch->start();
        step(cmd, w);
        watch->stop();
        watch->deleteLater();
        if (*replied)
            return;
        *replied = true;
        // After what the step closed has unwound (a modal loop it ended).
        QTimer::singleShot(0, this, [this, receiptsBefore] { reply(receiptsBefore); });
    }

    void step(const QString& cmd, const QStringList& w)
    {
        TFrmOS* os = FrmOS && FrmOS->isVisible() ? FrmOS.data() : nullptr;
        TFrmIncluirItenComp* dlg = FrmIncluirItenComp;
        TFrmFormaPgto* pay = FrmFormaPgto;
        if (cmd == "open") { // the order-number prompt, the number typed, "&Confirma"
            TFrmConclusaoOS* p = createForm(FrmConclusaoOS);
            showModeless(p);
            QApplication::setActiveWindow(p);
            p->TxtNOS->setFocus();
            QTest::keyClicks(p->TxtNOS, w.value(1));
            QTest::keyClick(p->TxtNOS, Qt::Key_Return);
            if (FrmConclusaoOS)
                QTest::mouseClick(p->BdcConf, Qt::LeftButton);
            if (FrmOS) {
                QApplication::setActiveWindow(FrmOS);
                // Unlocked, as after the restricted-area password.
                FrmOS->ExcluirServio->setVisible(true);
                FrmOS->ExcluirServio->setEnabled(true);
            }
        } else if (cmd == "f10") { // the main window's "&Conclusão de OS"
            if (!FrmPrincipal)
                createForm(FrmPrincipal);
            FrmPrincipal->Venda->trigger();
        } else if (cmd == "f2" && os) {
            press(os, Qt::Key_F2);
        } else if (cmd == "add" && dlg) { // "&Incluir", a service, the quantity, "&Ok"
            QApplication::setActiveWindow(dlg);
            QTest::mouseClick(dlg->BdcIncluir, Qt::LeftButton);
            if (dlg->TxtLocProdComp->isEnabled()) {
                chooseService(dlg->TxtLocProdComp, w.value(1));
                dlg->TxtLocProdComp->closeUp();
                dlg->EdQutCompra->setText(w.value(2));
                QTest::mouseClick(dlg->BdcOk, Qt::LeftButton);
            }
        } else if (cmd == "esc" && dlg) {
            press(dlg, Qt::Key_Escape);
        } else if (cmd == "remove" && os && !dlg && !pay) { // item at row n, answered Yes
            Table* items = os->TbItemOS;
            if (items->rowCount() > 0)
                items->moveTo(std::min(w.value(1).toInt(), items->rowCount() - 1));
            m_seam->queueAnswer(true);
            os->ExcluirServio->trigger();
        } else if (cmd == "f3" && os && !dlg && !pay) { // "Confirmar Ordem", answered Yes
            m_seam->queueAnswer(true);
            press(os, Qt::Key_F3);
        } else if (cmd == "f6" && os && !dlg && !pay) {
            press(os, Qt::Key_F6);
        } else if (cmd == "travel" && pay) {
            typeInto(pay->TxtDesloc, w.value(1));
            QApplication::setActiveWindow(pay);
            QTest::keyClick(pay->TxtDesloc, Qt::Key_Tab);
        } else if (cmd == "pay" && pay) { // option, amount received, F2
            typeInto(pay->TxtOpPgto, QStringLiteral("A VISTA"));
            typeInto(pay->TxtVlrRec, w.value(1));
            press(pay->TxtVlrRec, Qt::Key_F2);
        } else if (cmd == "escpay" && pay) {
            press(pay->TxtVlrRec, Qt::Key_Escape);
        } else if (cmd == "intake") { // the main window's "&Abertura de OS"
            showModal(createForm(FrmAbrtOS));
        } else if (cmd == "novo" && FrmAbrtOS) { // "&Nova Ordem", the equipment, the client
            TFrmAbrtOS* f = FrmAbrtOS;
            QApplication::setActiveWindow(f);
            QTest::mouseClick(f->BdcNovo, Qt::LeftButton);
            f->TxtLocTOS->hidePopup();
            typeInto(f->TxtDescEquip, w.value(1));
            f->TxtCliente->setText(w.value(2)); // as the client picker writes it
        } else if (cmd == "escintake" && FrmAbrtOS) {
            QApplication::setActiveWindow(FrmAbrtOS);
            press(FrmAbrtOS->TxtDescEquip, Qt::Key_Escape);
        } else if (cmd == "close" && os && !dlg && !pay) {
            os->close();
        } else if (cmd == "loginform") {
            showModeless(createForm(FrmLogin));
        } else if (cmd == "login" && FrmLogin) {
            TFrmLogin* f = FrmLogin;
            QApplication::setActiveWindow(f);
            f->TxtLocUsoLogin->setFocus();
            QTest::keyClicks(f->TxtLocUsoLogin, w.value(1));
            f->EdSenha->setFocus();
            QTest::keyClicks(f->EdSenha, w.value(2));
            f->BdcEntrar->click();
        } else if (cmd == "logoff" && FrmPrincipal) {
            FrmPrincipal->LogoffExecute();
        } else if (cmd == "exit" && FrmPrincipal) {
            m_seam->queueAnswer(true);
            FrmPrincipal->EncerrarSistema->trigger();
        } else if (cmd == "picker") { // the client picker, the beginning of a name typed
            TFrmListCli* f = createForm(FrmListCli);
            showModeless(f);
            QApplication::setActiveWindow(f);
            f->TxtLocCliente->setFocus();
            QTest::keyClicks(f->TxtLocCliente, w.value(1));
        } else if (cmd == "scroll" && FrmListCli) { // the picker's grid scrolled to a row
            FrmListCli->DBGrid1->verticalScrollBar()->setValue(w.value(1).toInt());
        } else if (cmd == "register") { // the client register, "&Alterar", a client chosen
            TFrmCadCliente* f = createForm(FrmCadCliente);
            showModeless(f);
            QApplication::setActiveWindow(f);
            QTest::mouseClick(f->BdcAlterar, Qt::LeftButton);
            f->TxtLocCliente->closeUp();
            chooseService(f->TxtLocCliente, w.value(1));
            f->TxtLocCliente->closeUp();
        } else if (cmd == "typecity" && FrmCadCliente) { // typed into the city, not left
            FrmCadCliente->TxtCidadeCadCliente->setFocus();
            FrmCadCliente->TxtCidadeCadCliente->selectAll();
            QTest::keyClicks(FrmCadCliente->TxtCidadeCadCliente, w.value(1));
        } else if (cmd == "laudo" && os && !dlg && !pay) { // "&Laudo..."
            QTest::mouseClick(os->BdcLaudo, Qt::LeftButton);
        } else if (cmd == "laudook" && FrmLaudo) { // the report and the serial typed, "&Ok"
            TFrmLaudo* d = FrmLaudo;
            QApplication::setActiveWindow(d);
            d->TxtLaudo->setPlainText(w.value(1));
            if (w.size() > 2)
                d->GrpEquipamento->TxtSerie->setText(w.value(2));
            QTest::mouseClick(d->BdcOk, Qt::LeftButton);
        } else if (cmd == "laudoesc" && FrmLaudo) {
            press(FrmLaudo->TxtLaudo, Qt::Key_Escape);
        } else if (cmd == "desk") { // the order desk, "Situação" chosen, a search typed
            TFrmConsultaOS* f = createForm(FrmConsultaOS);
            showModeless(f);
            QApplication::setActiveWindow(f);
            f->CbSituacao->setCurrentIndex(w.value(1).toInt());
            f->TxtBusca->setFocus();
            QTest::keyClicks(f->TxtBusca, w.value(2));
        } else if (cmd == "deskrow" && FrmConsultaOS) { // Down pressed in the search box
            for (int i = 0; i < w.value(1).toInt(); ++i)
                QTest::keyClick(FrmConsultaOS->TxtBusca, Qt::Key_Down);
        } else if (cmd == "quit") {
            QCoreApplication::exit(0);
        }
    }

    static void typeInto(QWidget* box, const QString& text)
    {
        QApplication::setActiveWindow(box->window());
        box->setFocus(Qt::TabFocusReason);
        if (auto* e = qobject_cast<QLineEdit*>(box))
            e->selectAll();
        else if (auto* c = qobject_cast<QComboBox*>(box); c && c->lineEdit())
            c->lineEdit()->selectAll();
        type(box, text);
    }

    void reply(int receiptsBefore)
    {
        QJsonObject o;
        QJsonArray msgs;
        static const char* kinds[] = {"information", "warning", "error", "question"};
        for (const msg::testing::Shown& s : m_seam->shown())
            msgs.append(QJsonObject{{"kind", kinds[int(s.kind)]}, {"text", s.text}});
        o["msgs"] = msgs;
        QJsonArray receipts;
        for (int i = receiptsBefore; i < int(m_closer->reports.size()); ++i) {
            QJsonArray texts;
            for (const ProducedPage& p : m_closer->reports[size_t(i)].pages)
                for (const PageText& t : p.texts)
                    texts.append(t.text);
            receipts.append(texts);
        }
        o["receipts"] = receipts;
        TFrmOS* os = FrmOS && FrmOS->isVisible() ? FrmOS.data() : nullptr;
        o["workForm"] = os != nullptr;
        if (os) {
            o["order"] = os->TxtCodOS->text();
            o["orderOpen"] = os->orderOpen();
            o["total"] = os->DBEdit5->text();
            o["items"] = os->TbItemOS->rowCount();
            o["f2"] = os->Inserir->isEnabled();
            o["f3"] = os->Salvar->isEnabled();
            o["f6"] = os->OpodePagamento->isEnabled();
            o["note"] = os->LblOutraCopia->isHidden() ? QString() : os->LblOutraCopia->text();
            o["stage"] = os->LblEtapa->text();
        }
        o["dialog"] = FrmIncluirItenComp && FrmIncluirItenComp->isVisible();
        o["payment"] = FrmFormaPgto && FrmFormaPgto->isVisible();
        if (FrmFormaPgto)
            o["paymentTotal"] = FrmFormaPgto->TxtTOS->text();
        if (TFrmListCli* f = FrmListCli; f && f->isVisible()) {
            Table* t = f->TbListCliente;
            o["pickerRows"] = t->rowCount();
            o["pickerCurrent"] =
                t->isEmpty() ? QString() : t->fieldByName("Razao_Social").asString();
            o["pickerTyped"] = f->TxtLocCliente->text();
            o["pickerFocus"] = f->TxtLocCliente->hasFocus();
            o["pickerScroll"] = f->DBGrid1->verticalScrollBar()->value();
        }
        if (TFrmCadCliente* f = FrmCadCliente; f && f->isVisible()) {
            o["registerRows"] = f->TbCadCliente->active() ? f->TbCadCliente->rowCount() : -1;
            o["registerName"] = f->TxtRSCadCliente->text();
            o["registerCity"] = f->TxtCidadeCadCliente->text();
            o["registerNote"] = f->LblOutraCopia->isHidden() ? QString() : f->LblOutraCopia->text();
        }
        if (TFrmConsultaOS* f = FrmConsultaOS; f && f->isVisible()) {
            QJsonArray rows;
            for (const OrderRow& r : f->Ordens->rows())
                rows.append(QJsonArray{r.number, r.stage, r.total.toString()});
            o["deskRows"] = rows;
            const OrderRow* c = f->chosen();
            o["deskCurrent"] = c ? c->number : 0;
            o["deskTyped"] = f->TxtBusca->text();
            o["deskFocus"] = f->TxtBusca->hasFocus();
            o["deskScroll"] = f->GridOrdens->verticalScrollBar()->value();
            o["deskNote"] = f->StatusBar->panelText(3);
            QStringList counts;
            for (const QLabel* l : f->LblEtapas)
                counts << l->text();
            o["deskCounts"] = counts.join(" / ");
        }
        o["opening"] = FrmAbrtOS && FrmAbrtOS->isVisible();
        o["laudo"] = FrmLaudo && FrmLaudo->isVisible();
        if (TFrmLaudo* d = FrmLaudo; d && d->isVisible()) {
            o["laudoText"] = d->TxtLaudo->toPlainText();
            o["laudoSerial"] = d->GrpEquipamento->TxtSerie->text();
        }
        o["main"] = FrmPrincipal && FrmPrincipal->isVisible();
        o["login"] = FrmLogin && FrmLogin->isVisible();
        std::fputs(QJsonDocument(o).toJson(QJsonDocument::Compact).constData(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    std::unique_ptr<msg::testing::Seam> m_seam;
    std::unique_ptr<PreviewCloser> m_closer;
    QSocketNotifier* m_input;
    QByteArray m_buffer;
};

// The test's side: starts a copy and sends it steps.
class Copy
{
public:
    Copy(const QString& program, const QString& url)
    {
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start(program, {"--copy", url});
        m_started = m_proc.waitForStarted(30000);
    }
    ~Copy()
    {
        if (m_proc.state() == QProcess::Running) {
            m_proc.write("quit\n");
            if (!m_proc.waitForFinished(10000))
                m_proc.kill();
        }
        m_proc.waitForFinished(10000);
    }
    bool started() const { return m_started; }

    // One step; what the copy answers (an empty object when it did not answer).
    QJsonObject operator()(const QStringList& step)
    {
        send(step);
        return receive();
    }
    // The same in two halves, so that both copies can take a step at the same time.
    void send(const QStringList& step)
    {
        m_step = step.join(' ');
        m_proc.write((step.join('\t') + '\n').toUtf8());
    }
    QJsonObject receive()
    {
        QElapsedTimer t;
        t.start();
        while (!m_proc.canReadLine() && t.elapsed() < 20000)
            m_proc.waitForReadyRead(100);
        const QByteArray answer = m_proc.readLine();
        // VARKO_TRACE=1 shows every step and answer, to follow a replayed seed.
        if (qEnvironmentVariableIsSet("VARKO_TRACE"))
            qInfo("%s -> %s", qPrintable(m_step), answer.trimmed().constData());
        last = QJsonDocument::fromJson(answer).object();
        return last;
    }
    QJsonObject last;

private:
    QProcess m_proc;
    QString m_step;
    bool m_started = false;
};

inline QStringList errorsOf(const QJsonObject& answer)
{
    QStringList out;
    for (const QJsonValue& m : answer["msgs"].toArray())
        if (m["kind"].toString() == "error" || m["kind"].toString() == "warning")
            out << m["text"].toString();
    return out;
}

} // namespace varko::test
