// Bad input through the real forms on a fresh SQLite file: impossible dates, money and
// margins that are no numbers, quantities of nothing, texts longer than their column and
// order numbers of no open order are each refused with a box that names the problem, and
// nothing reaches the database; the form then takes a good value. Quotes, SQL fragments,
// control characters, emoji and accented capitals are good texts: stored exactly as given.
#include <QApplication>
#include <QInputMethodEvent>
#include <QPlainTextEdit>

#include "../orders/WorkFormSupport.h"
#include "MessageTable.h"
#include "controls/DbEdit.h"
#include "controls/DbMemo.h"
#include "orders/UntConclusaoOS.h"
#include "registers/UntCadCliente.h"
#include "registers/UntCadTS.h"

using namespace varko;
using namespace varko::test;

namespace {

// A table name cannot be bound as a parameter, so it is put into the text between quotes. The
// result of next() needs no check, as count(*) yields one row even for an empty table.
int rowCount(Connection& c, const QString& table)
{
    Rows q = c.select(QString("SELECT count(*) FROM \"%1\"").arg(table));
    q.next();
    return q.value(0).toInt();
}

// The one row of `table`, `column` as stored ("<no row>" when there is none).
QString storedText(Connection& c, const QString& table, const QString& column)
{
    // Reads the first row with no ordering, so callers check that the count is 1 before they rely
    // on the value.
    Rows q = c.select(QString("SELECT \"%1\" FROM \"%2\"").arg(column, table));
    return q.next() ? q.value(0).toString() : QStringLiteral("<no row>");
}

// What the user gives a box: typed key by key, committed by an input method (emoji come
// so from the system's picker), or pasted in one go, which no key filter sees.
void give(QWidget* box, const QString& how, const QString& text)
{
    // The box must hold the focus before the input, so that the later click or Tab really leaves
    // it and sets off what the form does on leaving.
    box->setFocus(Qt::TabFocusReason);
    auto* line = qobject_cast<QLineEdit*>(box);
    auto* memo = qobject_cast<QPlainTextEdit*>(box);
    // Replaces the whole content in one call, without key events and without the clearing below.
    if (how == "set") {
        if (line)
            line->setText(text);
        else if (memo)
            memo->setPlainText(text);
        return;
    }
    // Selects what the box already holds, such as the date that "&Novo" presets, so that the one
    // Backspace below removes all of it.
    if (line)
        line->selectAll();
    else if (memo)
        memo->selectAll();
    // A line box is cleared even when the text is empty: that is how the "date: erased" row
    // empties the preset date. A memo is left alone when there is nothing to type.
    if (!text.isEmpty() || line)
        QTest::keyClick(box, Qt::Key_Backspace);
    // In a box with an input mask the cursor could otherwise stand past the first position. From
    // the start, "3" fills the first day digit and the box reads "3 /  /  ".
    if (line)
        line->setCursorPosition(0);
    // The text arrives as one committed string and not as key presses, which is the way for
    // characters that no single key produces.
    if (how == "ime") {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(box, &commit);
        return;
    }
    type(box, text);
}

// A text longer than the column, put into the box by code: typing stops at the column's
// length, so only a program can hand the form such a text. The box's own limit goes first.
void overfill(QWidget* box, const QString& text)
{
    // QLineEdit cuts a text to its maximum length, so the limit is raised first. Without that, a
    // name of 101 letters would arrive as 100 and be accepted. The plain text box has no such
    // limit to raise.
    if (auto* line = qobject_cast<QLineEdit*>(box)) {
        line->setMaxLength(text.size());
        line->setText(text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(box)) {
        memo->setPlainText(text);
    }
}

// Shows a form as the active window, as the user has it before typing.
bool showActive(QWidget* form)
{
    form->show();
    form->activateWindow();
    return QTest::qWaitForWindowActive(form);
}

// Builds the length cases: repeated("A", 101) is one letter past a column of 100. A count of zero
// gives an empty text.
QString repeated(const QString& unit, int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += unit;
    return s;
}

} // namespace

// Each row runs badInput(), which picks one of four helpers by form. A helper gives the input,
// checks the outcome, and after a refusal goes on with the same form to show that a good value
// still works.
class TstBadInput : public QObject
{
    Q_OBJECT

private slots:
    // A new fixture for each row: the message count starts at zero, the tables that are counted
    // start empty, and the first order added gets number 1.
    void init() { m_fx = std::make_unique<OrdersFixture>(); }
    // The forms work on the fixture's database, so they are closed before it goes.
    void cleanup()
    {
        closeAllForms();
        m_fx.reset();
    }

    // form: client register, service-type register, add-item dialog, order-number prompt.
    // box: the control given the input (or the prompt's/dialog's only one).
    // how: type, ime, set (pasted or set by code), over (longer than the column).
    // message: the box the form must show; empty for a good text, which must be stored
    // as `stored`.
    void badInput_data()
    {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("stored");

        // Refused rows leave out `stored`, and good rows pass an empty message. The helpers take
        // the empty message as the sign that the input must be accepted.
        auto row = [](const char* name, const char* form, const char* box, const char* how,
                      const QString& input, const QString& message, const QString& stored = {}) {
            QTest::newRow(name) << QString(form) << QString(box) << QString(how) << input << message
                                << stored;
        };
        // `shown` is the text as the box displays it, which can differ from the keys typed: "abc"
        // is shown as "ABC", and a masked box adds its slashes and blanks.
        auto date = [](const QString& shown, const char* column) {
            return QString("'%1' não é uma data válida para %2").arg(shown, column);
        };
        auto moneyMsg = [](const QString& shown) {
            return QString("'%1' não é um valor monetário válido para Valor").arg(shown);
        };
        auto integer = [](const QString& shown) {
            return QString("'%1' não é um número inteiro válido para Imposto").arg(shown);
        };
        auto number = [](const QString& shown) {
            return QString("'%1' não é um número válido para Qtd").arg(shown);
        };
        // Filled in from left to right, so tooLong("Cidade", 51, 50) reads "O texto informado para
        // Cidade tem 51 caracteres; o máximo permitido é 50."
        auto tooLong = [](const char* column, int size, int max) {
            return QString("O texto informado para %1 tem %2 caracteres; o máximo permitido é %3.")
                .arg(column)
                .arg(size)
                .arg(max);
        };

        // Dates: the registration date takes four-digit years, the birth date is typed
        // through its six-digit mask.
        const char* cad = "TxtDCadCliente";
        const char* birth = "TxtDNascCadCliente";
        row("date: 31 February", "client", cad, "type", "31/02/2026",
            date("31/02/2026", "Data_Cad"));
        row("date: day and month zero", "client", cad, "type", "00/00/0000",
            date("00/00/0000", "Data_Cad"));
        // 2025 is not divisible by 4, so February ends on the 28th. This tells a check of the real
        // calendar from one that merely allows days up to 29.
        row("date: 29 February of a common year", "client", cad, "type", "29/02/2025",
            date("29/02/2025", "Data_Cad"));
        row("date: 31 April", "client", cad, "type", "31/04/2026", date("31/04/2026", "Data_Cad"));
        row("date: month 13", "client", cad, "type", "01/13/2026", date("01/13/2026", "Data_Cad"));
        row("date: half typed, no year", "client", cad, "type", "22/12/",
            date("22/12/", "Data_Cad"));
        row("date: half typed, day only", "client", cad, "type", "2", date("2", "Data_Cad"));
        row("date: letters", "client", cad, "type", "abc", date("ABC", "Data_Cad"));
        row("date: month by name", "client", cad, "type", "22/dez/2026",
            date("22/DEZ/2026", "Data_Cad"));
        row("date: time of day out of range", "client", cad, "type", "22/12/2026 25:00",
            date("22/12/2026 25:00", "Data_Cad"));
        // An erased date is a missing required value and not an invalid date, so the box of the
        // missing data is expected.
        row("date: erased", "client", cad, "type", "",
            messageBox("TFrmCadCliente.BdcSalvarClick: missing data").text);
        // Only the digits are typed, as the mask supplies the slashes: "310226" becomes
        // "31/02/26".
        row("birth: 31 February", "client", birth, "type", "310226",
            date("31/02/26", "Data_Nascimento"));
        row("birth: 29 February of a common year", "client", birth, "type", "290225",
            date("29/02/25", "Data_Nascimento"));
        row("birth: zeros", "client", birth, "type", "000000", date("00/00/00", "Data_Nascimento"));
        // Four digits fill the day and the month, and the year stays as two blanks. Those trailing
        // blanks are part of the expected message.
        row("birth: half typed", "client", birth, "type", "3112",
            date("31/12/  ", "Data_Nascimento"));
        row("birth: day only", "client", birth, "type", "3", date("3 /  /  ", "Data_Nascimento"));

        // Money in the value box of the service-type register.
        row("money: letters", "service", "TxtVlr", "type", "12a", moneyMsg("12A"));
        row("money: letters only", "service", "TxtVlr", "type", "abc", moneyMsg("ABC"));
        row("money: two commas", "service", "TxtVlr", "type", "1,2,3", moneyMsg("1,2,3"));
        // This is past 9223372036854775807, the largest signed 64-bit integer, so it must be
        // refused rather than wrapped or cut.
        row("money: twenty digits", "service", "TxtVlr", "type", "12345678901234567890",
            moneyMsg("12345678901234567890"));
        row("money: two signs", "service", "TxtVlr", "type", "--5", moneyMsg("--5"));

        // Margins are whole numbers.
        row("margin: letters", "service", "TxtImposto", "type", "abc", integer("ABC"));
        row("margin: a fraction", "service", "TxtImposto", "type", "1,5", integer("1,5"));
        // Eleven nines lie past 2147483647, the largest 32-bit integer, so the text is all digits
        // and still no valid margin.
        row("margin: past the integer range", "service", "TxtImposto", "type", "99999999999",
            integer("99999999999"));
        row("margin: a percent sign", "service", "TxtImposto", "type", "10%", integer("10%"));

        // Quantities in the add-item dialog.
        const QString noQuantity = messageBox("TFrmIncluirItenComp.BdcOkClick: no quantity").text;
        row("quantity: letters", "item", "EdQutCompra", "set", "abc", number("abc"));
        // A double ends near 1.8e308, so 1e400 already fails as a number. The 1e300 of the next
        // row is a valid double and fails later, when it is multiplied by the price of 10 and the
        // subtotal leaves the money range.
        row("quantity: beyond a double", "item", "EdQutCompra", "set", "1e400", number("1e400"));
        row("quantity: a subtotal past the money range", "item", "EdQutCompra", "set", "1e300",
            "Valor monetário fora do intervalo permitido");
        row("quantity: two commas", "item", "EdQutCompra", "set", "1,2,3", number("1,2,3"));
        // Minus zero parses as a number and equals zero, so it gets the box for no quantity and
        // not the one for an invalid number.
        row("quantity: minus zero", "item", "EdQutCompra", "set", "-0", noQuantity);
        row("quantity: zero", "item", "EdQutCompra", "set", "0", noQuantity);
        row("quantity: empty", "item", "EdQutCompra", "set", "", noQuantity);

        // Texts longer than their column.
        row("too long: client name of 101", "client", "TxtRSCadCliente", "over", repeated("A", 101),
            tooLong("Razao_Social", 101, 100));
        row("too long: trade name of 101", "client", "TxtNomeFanCadCliente", "over",
            repeated("B", 101), tooLong("Nome", 101, 100));
        row("too long: city of 51", "client", "TxtCidadeCadCliente", "over", repeated("C", 51),
            tooLong("Cidade", 51, 50));
        row("too long: description of 256", "service", "TxtDescricao", "over", repeated("d", 256),
            tooLong("Descricao", 256, 255));
        // The limit counts characters and not bytes: 300 of these take 600 bytes in UTF-8, yet the
        // message must say 300.
        row("too long: description of 300 accented", "service", "TxtDescricao", "over",
            repeated(QString("ç"), 300), tooLong("Descricao", 300, 255));

        // Good texts: stored exactly as given.
        const char* name = "TxtRSCadCliente";
        const char* obs = "TxtOBSCadCliente";
        const char* descr = "TxtDescricao";
        // The name box turns typed letters into capitals, accented ones too, so the expected text
        // differs from the input in case only.
        row("text: apostrophe", "client", name, "type", "d'ávila", {}, "D'ÁVILA");
        row("text: quote always true", "client", name, "type", "' or '1'='1", {}, "' OR '1'='1");
        row("text: statement end and comment", "client", name, "type", "x\";-- drop", {},
            "X\";-- DROP");
        row("text: accented capitals", "client", name, "type", "ÁÉÍÓÚ ÂÊÔ ÃÕ ÀÇÜ", {},
            "ÁÉÍÓÚ ÂÊÔ ÃÕ ÀÇÜ");
        row("text: emoji in the name", "client", name, "ime", QString("ANA 😀🔧"), {},
            QString("ANA 😀🔧"));
        // The NUL is added as a QChar because a C string literal would end at it and lose "BIA".
        // The stored value has to keep what follows the NUL.
        row("text: NUL pasted in the name", "client", name, "set",
            QString("ANA") + QChar(0) + "BIA", {}, QString("ANA") + QChar(0) + "BIA");
        // The notes keep their lower case, unlike the name. The tab, the line feed and the three
        // other control characters must come back unchanged.
        row("text: control characters in the notes", "client", obs, "set",
            QString("a\tb\nd") + QChar(0x1B) + QChar(0x07) + QChar(0x7F) + "e", {},
            QString("a\tb\nd") + QChar(0x1B) + QChar(0x07) + QChar(0x7F) + "e");
        row("text: bare carriage return in the notes", "client", obs, "set", "linha 1\rlinha 2", {},
            "linha 1\rlinha 2");
        row("text: quotes and backslash in the notes", "client", obs, "type", "it's \"ok\" \\ ; --",
            {}, "it's \"ok\" \\ ; --");
        row("text: injection in the description", "service", descr, "type",
            "x'); DELETE FROM TBL_Servicos_Tipos; --", {},
            "x'); DELETE FROM TBL_Servicos_Tipos; --");
        row("text: accented capitals in the description", "service", descr, "type", "Ñ É Ç Ã Õ Â",
            {}, "Ñ É Ç Ã Õ Â");
        row("text: emoji in the description", "service", descr, "ime", QString("Tela 📱 ✔️"),
            {}, QString("Tela 📱 ✔️"));
        row("text: NUL in the description", "service", descr, "set", QString("a") + QChar(0) + "b",
            {}, QString("a") + QChar(0) + "b");
        // The longest text the column takes. With the row of 256 above it pins the limit from both
        // sides.
        row("text: description of exactly 255", "service", descr, "set", repeated("z", 255), {},
            repeated("z", 255));
        row("text: name of exactly 100", "client", name, "set", repeated("N", 100), {},
            repeated("N", 100));

        // Order numbers in the order-number prompt.
        const QString invalid = messageBox("TFrmConclusaoOS.TxtNOSExit: no open order").text;
        row("order: zeros", "prompt", "TxtNOS", "type", "00000", invalid);
        row("order: no such number", "prompt", "TxtNOS", "type", "99999", invalid);
        // Order 2 exists, but orderPrompt() adds it as paid, so it is refused like a number that
        // was never given out.
        row("order: a paid order", "prompt", "TxtNOS", "type", "2", invalid);
        row("order: a blank inside", "prompt", "TxtNOS", "type", "1 2", invalid);
        row("order: letters", "prompt", "TxtNOS", "type", "abc", invalid);
        row("order: six digits, no such order", "prompt", "TxtNOS", "type", "123456", invalid);
        row("order: minus one", "prompt", "TxtNOS", "type", "-1", invalid);
        row("order: a plus sign", "prompt", "TxtNOS", "type", "+1", invalid);
        row("order: a decimal", "prompt", "TxtNOS", "type", "1,0", invalid);
        // An empty box has its own message, apart from the one for a number without an open order.
        row("order: empty", "prompt", "TxtNOS", "type", "",
            messageBox("TFrmConclusaoOS.TxtNOSExit: empty").text);
        // Set by code, so the eleven characters do not pass through the keyboard. The value ends
        // in 1, the number of the open order, and must still be refused.
        row("order: pasted past the box", "prompt", "TxtNOS", "set", "00000000001", invalid);
    }
    void badInput()
    {
        // Only the form is read here; each helper fetches the other columns it needs from the same
        // row. Any name other than the first three goes to the order prompt.
        QFETCH(QString, form);
        if (form == "client")
            clientRegister();
        else if (form == "service")
            serviceRegister();
        else if (form == "item")
            addItemDialog();
        else
            orderPrompt();
    }

private:
    // Every box shown since `from` is the expected one, and there is one at least.
    void checkRefused(int from, const QString& message)
    {
        const QList<msg::testing::Shown>& shown = m_fx->seam->shown();
        // Guards the reads of shown[from] below, which would be out of range if no box had come.
        QVERIFY2(shown.size() > from, "no message");
        // One box for one click: the box of a refused box takes the click that left it.
        QCOMPARE(shown.size(), from + 1);
        // A refusal only informs. A question would be wrong here, since no answer was queued for
        // it.
        QVERIFY(shown[from].kind == msg::Kind::Error || shown[from].kind == msg::Kind::Information);
        QCOMPARE(shown[from].text, message);
    }

    void clientRegister()
    {
        QFETCH(QString, box);
        QFETCH(QString, how);
        QFETCH(QString, input);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        Connection& c = m_fx->db->connection();
        TFrmCadCliente* f = createForm(FrmCadCliente);
        QVERIFY(showActive(f));
        QTest::mouseClick(f->BdcNovo, Qt::LeftButton);
        // The data column holds the object name of the box, so a renamed control makes the check
        // below fail instead of skipping the case.
        auto* w = f->findChild<QWidget*>(box);
        QVERIFY(w);
        // A box on a page that is not in front is hidden and cannot take the focus, so the address
        // page is brought forward first.
        if (f->DadosEndereco->isAncestorOf(w))
            f->PageControl1->setCurrentWidget(f->DadosEndereco);
        // The name is required. Without it, a case for another box would be refused for the
        // missing name and not for its own input.
        if (box != "TxtRSCadCliente")
            give(f->TxtRSCadCliente, "type", "ana");
        if (how == "over")
            overfill(w, input);
        else
            give(w, how, input);
        // The click moves the focus out of the box and then asks to save, so a bad value may be
        // refused at either point. checkRefused() accepts one box in all.
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);

        if (message.isEmpty()) {
            QCOMPARE(m_fx->seam->count(), 0);
            QCOMPARE(rowCount(c, "TbCliente"), 1);
            // The column comes from the box itself. The notes are a DbMemo and the other boxes a
            // DbEdit, and a box of neither type would leave a null pointer here.
            const QString column = qobject_cast<DbEdit*>(w) ? qobject_cast<DbEdit*>(w)->dataField()
                                                            : qobject_cast<DbMemo*>(w)->dataField();
            // Applies to the row of that name only. Abort ends the test at the failing comparison,
            // so the mode is not checked for that row; if the comparison starts to pass, the test
            // reports an unexpected pass.
            QEXPECT_FAIL("text: bare carriage return in the notes",
                         "the notes box turns a pasted carriage return into a line feed", Abort);
            QCOMPARE(storedText(c, "TbCliente", column), stored);
            QCOMPARE(f->mode(), RegisterForm::Mode::Idle);
            return;
        }
        checkRefused(0, message);
        QCOMPARE(rowCount(c, "TbCliente"), 0);
        // The form must still be in its new-record mode: the refusal keeps the pending row instead
        // of dropping it.
        QCOMPARE(f->mode(), RegisterForm::Mode::New);

        // The same pending row takes a good value and is saved.
        const int before = m_fx->seam->count();
        QApplication::processEvents(); // the refused box takes the focus back
        // The date boxes need a valid date in their own format. Each other box gets "BOM", which
        // is already in capitals and so reads the same whether or not the box changes case.
        if (box == "TxtDCadCliente")
            give(w, "type", "28/02/2026");
        else if (box == "TxtDNascCadCliente")
            give(w, "type", "280226");
        else
            give(w, "set", "BOM");
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(m_fx->seam->count(), before);
        QCOMPARE(rowCount(c, "TbCliente"), 1);
        QCOMPARE(f->mode(), RegisterForm::Mode::Idle);
        // The stored date can carry a time of day, so only its start is compared. For the birth
        // date this also shows that the two-digit year 26 was taken as 2026.
        if (box == "TxtDCadCliente")
            QVERIFY(storedText(c, "TbCliente", "Data_Cad").startsWith("2026-02-28"));
        else if (box == "TxtDNascCadCliente")
            QVERIFY(storedText(c, "TbCliente", "Data_Nascimento").startsWith("2026-02-28"));
        else
            QCOMPARE(storedText(c, "TbCliente", qobject_cast<DbEdit*>(w)->dataField()),
                     QString("BOM"));
    }

    void serviceRegister()
    {
        QFETCH(QString, box);
        QFETCH(QString, how);
        QFETCH(QString, input);
        QFETCH(QString, message);
        QFETCH(QString, stored);
        Connection& c = m_fx->db->connection();
        TFrmCadTS* f = createForm(FrmCadTS);
        QVERIFY(showActive(f));
        QTest::mouseClick(f->BdcNovo, Qt::LeftButton);
        // Every other box holds a good value; the one under test is given its input last.
        const QList<std::pair<QWidget*, QString>> good = {{f->TxtLocTG, "1 mês"},
                                                          {f->TxtDescricao, "Memória"},
                                                          {f->TxtVlr, "10"},
                                                          {f->TxtImposto, "15"}};
        // The box under test is skipped here, so that the only bad or unusual value on the form is
        // the one it gets below.
        for (const auto& [w, text] : good)
            if (w->objectName() != box)
                give(w, "type", text);
        auto* w = f->findChild<QWidget*>(box);
        QVERIFY(w);
        if (how == "over")
            overfill(w, input);
        else
            give(w, how, input);
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);

        if (message.isEmpty()) {
            QCOMPARE(m_fx->seam->count(), 0);
            QCOMPARE(rowCount(c, "TBL_Servicos_Tipos"), 1);
            // The good rows for this form all test the description, so the column is fixed here.
            QCOMPARE(storedText(c, "TBL_Servicos_Tipos", "Descricao"), stored);
            QCOMPARE(f->mode(), RegisterForm::Mode::Idle);
            return;
        }
        checkRefused(0, message);
        QCOMPARE(rowCount(c, "TBL_Servicos_Tipos"), 0);
        QCOMPARE(f->mode(), RegisterForm::Mode::New);

        const int before = m_fx->seam->count();
        // Lets pending events run, such as focus moves left over from the refusal, before the box
        // is filled again.
        QApplication::processEvents();
        // Finds the good value of the box under test by its pointer. The other boxes are not
        // touched, so the save also proves that the refusal left their values in place.
        for (const auto& [g, text] : good)
            if (g == w)
                give(w, "type", text);
        QTest::mouseClick(f->BdcSalvar, Qt::LeftButton);
        QCOMPARE(m_fx->seam->count(), before);
        QCOMPARE(rowCount(c, "TBL_Servicos_Tipos"), 1);
        QCOMPARE(f->mode(), RegisterForm::Mode::Idle);
        // The same text is expected whichever box was bad: the description was either typed at the
        // start or corrected just now.
        QCOMPARE(storedText(c, "TBL_Servicos_Tipos", "Descricao"), QString("Memória"));
    }

    void addItemDialog()
    {
        QFETCH(QString, input);
        QFETCH(QString, message);
        Connection& c = m_fx->db->connection();
        const int order = addOrder(c, "MARIA DA SILVA");
        // The price of 10 is what the subtotals rest on: a quantity of 2 must give 20.
        addService(c, "FORMATAÇÃO", "10");
        QVERIFY(openWorkForm(order));
        TFrmIncluirItenComp* dlg = openAddItem();
        addItem(dlg, "FORMATAÇÃO", input);
        checkRefused(0, message);
        // The refused item must leave neither a row nor a change in the order's total, which are
        // stored separately.
        QCOMPARE(storedItems(c, order).size(), 0);
        QCOMPARE(storedTotal(c, order), Money());

        // A good quantity then stores the item and its total; the dialog may have started
        // afresh.
        const int before = m_fx->seam->count();
        // If the add button is enabled, the entry starts over with the service. Otherwise the
        // dialog still holds the service chosen before, and only the quantity is replaced and
        // confirmed.
        if (dlg->BdcIncluir->isEnabled())
            addItem(dlg, "FORMATAÇÃO", "2");
        else {
            dlg->EdQutCompra->setText("2");
            QTest::mouseClick(dlg->BdcOk, Qt::LeftButton);
        }
        QCOMPARE(m_fx->seam->count(), before);
        const QList<StoredItem> items = storedItems(c, order);
        QCOMPARE(items.size(), 1);
        QCOMPARE(items[0].qty, 2.0);
        QCOMPARE(items[0].subTotal, money("20"));
        QCOMPARE(storedTotal(c, order), money("20"));
    }

    void orderPrompt()
    {
        QFETCH(QString, how);
        QFETCH(QString, input);
        QFETCH(QString, message);
        Connection& c = m_fx->db->connection();
        // The numbers are checked because the data rows rely on them: 1 is the open order and 2
        // the paid one.
        QCOMPARE(addOrder(c, "MARIA DA SILVA"), 1);
        QCOMPARE(addOrder(c, "JOSÉ SANTOS", true), 2); // paid: no longer open
        TFrmConclusaoOS* p = createForm(FrmConclusaoOS);
        QVERIFY(showActive(p));
        if (how == "set")
            p->TxtNOS->setText(input);
        else
            QTest::keyClicks(p->TxtNOS, input);
        // Leaving the box is what starts the check of the number, so the Tab comes after both ways
        // of input.
        QTest::keyClick(p->TxtNOS, Qt::Key_Tab);
        checkRefused(0, message);
        // No work form may have been opened, and the focus must be back in the number box so that
        // the user can correct it.
        QVERIFY(!FrmOS);
        QCOMPARE(QApplication::focusWidget(), p->TxtNOS);
        QCOMPARE(rowCount(c, "TBL_Ordem_Servico"), 2);
        const QList<StoredOrder> orders = storedOrders(c);
        // Both orders keep their state: the open one is not confirmed by the failed try, and the
        // paid one stays confirmed.
        QVERIFY(!orders[0].confirmed);
        QVERIFY(orders[1].confirmed);

        // The open order's number is then taken, and "&Confirma" opens it.
        const int before = m_fx->seam->count();
        p->TxtNOS->clear();
        QTest::keyClicks(p->TxtNOS, "1");
        QTest::keyClick(p->TxtNOS, Qt::Key_Tab);
        QCOMPARE(m_fx->seam->count(), before);
        // An accepted number lets the Tab go on to the confirm button, where a refused one sent
        // the focus back.
        QCOMPARE(QApplication::focusWidget(), p->BdcConf);
        QTest::keyClick(p->BdcConf, Qt::Key_Space);
        // Waits with the event loop running, as the work form need not be up when the key press
        // returns. The pointer is tested first because it is null until the form exists.
        QTRY_VERIFY(FrmOS && FrmOS->isVisible());
        QCOMPARE(FrmOS->TbOS->fieldByName("Cod_Ordem").asInteger(), qint64(1));
        QCOMPARE(m_fx->seam->count(), before);
    }

    std::unique_ptr<OrdersFixture> m_fx;
};

QTEST_MAIN(TstBadInput)
#include "tst_bad_input.moc"
