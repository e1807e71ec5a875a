// The bound edit box, memo and drop-down list on a real SQLite file: what they show, when
// typing puts the table into edit state or is refused, when the typed text is written, and
// how a text the column refuses is reported.
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "TestDatabase.h"
#include "controls/DbComboBox.h"
#include "controls/DbEdit.h"
#include "controls/DbMemo.h"
#include "controls/HandlerGuard.h"
#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/DataSource.h"
#include "data/DatabaseError.h"
#include "data/Table.h"

using namespace varko;
using varko::test::TestDatabase;

namespace {

// Reads one column of one row back through the connection, not through a Table, so a test sees
// what reached the database and not what a form still holds. Gives an invalid QVariant when no row
// has that key.
QVariant stored(Connection& c, const QString& table, const QString& column, int key)
{
    // The table must be one the schema knows, because its definition is used at once to find the
    // key column's name.
    const TableDef* def = schema::table(table);
    // Identifiers cannot be bound as parameters, so the names are put into the quoted SQL text;
    // the key value goes through the placeholder.
    Rows q = c.select(
        QString("SELECT \"%1\" FROM \"%2\" WHERE \"%3\" = ?").arg(column, table, def->key().name),
        {key});
    return q.next() ? q.value(0) : QVariant();
}

// Types any text, accents included (QTest::keyClicks takes ASCII only).
void type(QWidget* w, const QString& text)
{
    // The key code comes from the upper-case letter while the event's text keeps the letter as
    // given: for "ã" the key is that of "Ã" and the text is "ã". The box therefore has to do any
    // case change itself.
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key(c.toUpper().unicode()), QString(c),
                            Qt::NoModifier);
}

// A client form's worth of bound controls over TbCliente, and a plain box to leave to.
struct ClientForm
{
    // Declares the fields and binds the boxes while the table is still closed, so a test decides
    // when to open it. Razao_Social is left undeclared on purpose of one refusal case, which binds
    // a box to it.
    explicit ClientForm(Connection& c)
    {
        table = std::make_unique<Table>(c, "TbCliente");
        table->addField("Codigo_Cliente").setDisplayFormat("00000");
        table->addField("Nome");
        table->addField("Data_Cad");
        // The 1 in the second part keeps the literal dash in the stored text, and the last part
        // makes "_" the mark of an unfilled place. Eight digits 12345678 are thus stored as
        // "12345-678", and an empty focused box shows "_____-___".
        table->addField("CEP").setEditMask("00000\\-999;1;_");
        table->addField("UF");
        table->addField("Obs");
        // Sorting by name fixes the row order the tests walk: Ana first, then Bruno.
        table->setIndexFieldNames("Nome");
        ds = std::make_unique<DataSource>(table.get());

        // The layout hands the boxes to the window as their parent, so the window deletes them and
        // the raw pointers below need no delete.
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* w : std::initializer_list<QWidget*>{code, nome, data, cep, uf, obs, other})
            layout->addWidget(w);
        code->setDataSource(ds.get());
        code->setDataField("Codigo_Cliente");
        nome->setDataSource(ds.get());
        nome->setDataField("Nome");
        data->setDataSource(ds.get());
        data->setDataField("Data_Cad");
        cep->setDataSource(ds.get());
        cep->setDataField("CEP");
        // The order of the items matters: one press of the down arrow from PE must land on PB.
        uf->addItems({"PE", "PB", "SP"});
        uf->setDataSource(ds.get());
        uf->setDataField("UF");
        obs->setDataSource(ds.get());
        obs->setDataField("Obs");
    }

    // Focus changes reach the boxes reliably only in an active window, so tests that depend on
    // them check this result first. It is false when the window does not become active in time.
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    // Members are destroyed from last to first, so the window and its boxes go before the data
    // source, and the data source before the table it points to.
    std::unique_ptr<Table> table;
    std::unique_ptr<DataSource> ds;
    QWidget window;
    DbEdit* code = new DbEdit;
    DbEdit* nome = new DbEdit;
    DbEdit* data = new DbEdit;
    DbEdit* cep = new DbEdit;
    DbComboBox* uf = new DbComboBox;
    DbMemo* obs = new DbMemo;
    QLineEdit* other = new QLineEdit;
};

} // namespace

// Follows a text along its path: typed into a box, written to the table's field when the focus
// leaves or Post asks for it, and written to the database by Post. The tests check these stages
// separately, using the field's value for the second and stored() for the third. Qt Test runs
// init() and cleanup() around each test and each data row, so no rows, messages or clock setting
// pass from one to the next.
class TstDbControls : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // With the clock fixed, nothing that asks Clock for the time depends on the day the tests
        // run.
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC));
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        Connection& c = m_db->connection();
        // In a new database the two rows get the keys 1 and 2, which the tests pass to stored()
        // and expect in the code box. Bruno has no date, CEP or memo text, so moving to him shows
        // how the boxes treat missing values.
        c.exec("INSERT INTO \"TbCliente\" (\"Nome\", \"Data_Cad\", \"CEP\", \"UF\", \"Obs\") "
               "VALUES ('Ana', '2026-12-01T00:00:00.000', '50000-100', 'PE', 'linha 1')");
        c.exec("INSERT INTO \"TbCliente\" (\"Nome\", \"UF\") VALUES ('Bruno', 'SP')");
        // Records the message boxes raised during a test, so that their number, kind, title and
        // text can be checked.
        m_seam = std::make_unique<msg::testing::Seam>();
    }
    void cleanup()
    {
        // The reverse of init(), ending with the clock released so that the fixed time does not
        // outlive the test.
        m_seam.reset();
        m_db.reset();
        Clock::fix(std::nullopt);
    }

    // The window is never shown here, so no box has the focus and the texts are the idle display
    // forms.
    void showsTheCurrentRowAndFollowsMoves()
    {
        ClientForm f(m_db->connection());
        QCOMPARE(f.nome->text(), QString()); // closed table: nothing
        f.table->open();
        // Key 1 through the display format "00000".
        QCOMPARE(f.code->text(), "00001");
        QCOMPARE(f.nome->text(), "Ana");
        QCOMPARE(f.data->text(), "01/12/2026");
        QCOMPARE(f.cep->displayText(), "50000-100");
        QCOMPARE(f.uf->currentText(), "PE");
        QCOMPARE(f.obs->toPlainText(), "linha 1");
        f.table->next();
        QCOMPARE(f.code->text(), "00002");
        QCOMPARE(f.nome->text(), "Bruno");
        QCOMPARE(f.data->text(), QString());
        QCOMPARE(f.cep->displayText(), QString()); // an idle empty box shows no mask places
        QCOMPARE(f.uf->currentText(), "SP");
        QCOMPARE(f.obs->toPlainText(), QString());
        // A value written by code shows at once.
        f.table->edit();
        // The table must be in edit state before code may change a field. The box follows the
        // field without a post.
        f.table->fieldByName("Nome").setText("Bruna");
        QCOMPARE(f.nome->text(), "Bruna");
        f.table->close();
        QCOMPARE(f.nome->text(), QString());
    }

    // Money shows in the currency format, and as its edit text while the box has the focus
    // and can change it; a read-only box keeps the display text.
    void moneyShowsEditTextWhileFocused()
    {
        Connection& c = m_db->connection();
        // Money is stored as a whole number of ten-thousandths: 12345600 / 10000 = 1234.56, shown
        // as "R$1.234,56".
        c.exec(
            "INSERT INTO \"TBL_Servicos_Tipos\" (\"Descricao\", \"Valor\") VALUES ('Formatar', ?)",
            {qlonglong(12345600)});
        Table t(c, "TBL_Servicos_Tipos");
        t.addField("Descricao");
        t.addField("Valor");
        DataSource ds(&t);
        QWidget w;
        auto* valor = new DbEdit(&w);
        auto* fixo = new DbEdit(&w);
        auto* other = new QLineEdit(&w);
        auto* layout = new QVBoxLayout(&w);
        layout->addWidget(valor);
        layout->addWidget(fixo);
        layout->addWidget(other);
        for (DbEdit* e : {valor, fixo}) {
            e->setDataSource(&ds);
            e->setDataField("Valor");
        }
        // Both boxes are bound to the same field, so the one difference between them is this flag.
        fixo->setReadOnly(true);
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // The focus is put on the plain box before the table opens, so that neither money box
        // holds it when the first value is shown.
        other->setFocus();
        t.open();
        QCOMPARE(valor->text(), "R$1.234,56");
        valor->setFocus();
        QCOMPARE(valor->text(), "1234,56");
        QCOMPARE(t.state(), TableState::Browse); // focus alone is not typing
        // One step checks two things: the box that loses the focus returns to the currency format,
        // and the read-only box that gains it does not change to the edit text.
        fixo->setFocus();
        QCOMPARE(valor->text(), "R$1.234,56");
        QCOMPARE(fixo->text(), "R$1.234,56");
        valor->setFocus();
        // The selection makes the typed text replace "1234,56" instead of adding to it.
        valor->selectAll();
        QTest::keyClicks(valor, "99,9");
        other->setFocus();
        // "99,9" is 99.9 × 10000 = 999000 units, and leaving the box formats it again with two
        // decimals.
        QCOMPARE(t.fieldByName("Valor").asMoney(), Money::fromUnits(999000));
        QCOMPARE(valor->text(), "R$99,90");
    }

    // The expected texts are Ana's seeded values with the typed X at the end.
    void typingPutsBrowseIntoEditAndLeavingWrites_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("expected");
        QTest::newRow("edit box") << "nome"
                                  << "AnaX";
        QTest::newRow("memo") << "obs"
                              << "linha 1X";
        QTest::newRow("drop-down list") << "uf"
                                        << "PEX";
    }
    // Runs the same steps on three kinds of control: the first letter starts the edit, leaving the
    // box writes the field, and Post writes the row.
    void typingPutsBrowseIntoEditAndLeavingWrites()
    {
        QFETCH(QString, control);
        QFETCH(QString, expected);
        ClientForm f(m_db->connection());
        QVERIFY(f.show());
        f.table->open();
        QWidget* box = control == "nome"  ? static_cast<QWidget*>(f.nome)
                       : control == "obs" ? static_cast<QWidget*>(f.obs)
                                          : static_cast<QWidget*>(f.uf);
        const QString column = control == "nome" ? "Nome" : control == "obs" ? "Obs" : "UF";
        box->setFocus();
        // In a memo, End alone stops at the end of the line; with Ctrl it goes to the end of the
        // text.
        QTest::keyClick(box, Qt::Key_End, control == "obs" ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(f.table->state(), TableState::Browse); // moving the caret is not typing
        QTest::keyClicks(box, "X");
        QCOMPARE(f.table->state(), TableState::Edit);
        // The typed letter is still in the box alone: the state has changed, but the field keeps
        // its old value until the focus leaves.
        QCOMPARE(f.table->fieldByName(column).asString(), control == "nome"  ? "Ana"
                                                          : control == "obs" ? "linha 1"
                                                                             : "PE");
        f.other->setFocus();
        QCOMPARE(f.table->fieldByName(column).asString(), expected);
        // Leaving the box does not post. The row stays in edit state, so other boxes can still be
        // changed before it is written or cancelled.
        QCOMPARE(f.table->state(), TableState::Edit);
        f.table->post();
        QCOMPARE(stored(m_db->connection(), "TbCliente", column, 1).toString(), expected);
        QCOMPARE(m_seam->count(), 0);
    }

    // The reasons lie at different levels: the box itself, the field, the table, and a missing
    // link between them.
    void keystrokeRefusedWhenTheFieldCannotChange_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("read-only box") << "readonly";
        QTest::newRow("counter field") << "counter";
        QTest::newRow("read-only field") << "readonlyfield";
        QTest::newRow("closed table") << "closed";
        QTest::newRow("no data source") << "nosource";
        QTest::newRow("undeclared column") << "undeclared";
    }
    // Sets up one reason per row and expects the keys to have no effect and raise no message,
    // rather than fail later when the text is written.
    void keystrokeRefusedWhenTheFieldCannotChange()
    {
        QFETCH(QString, why);
        ClientForm f(m_db->connection());
        QVERIFY(f.show());
        f.table->open();
        DbEdit* box = f.nome;
        if (why == "readonly")
            box->setReadOnly(true);
        else if (why == "counter")
            box = f.code;
        else if (why == "readonlyfield")
            f.table->fieldByName("Nome").setReadOnly(true);
        else if (why == "closed")
            f.table->close();
        else if (why == "nosource")
            box->setDataSource(nullptr);
        else
            box->setDataField("Razao_Social");
        box->setFocus();
        // Taken after the setup and the focus change, since closing the table or removing the data
        // source changes what the box shows.
        const QString before = box->text();
        for (DbEdit* target : {box}) {
            // Backspace and Delete are tried as well as letters, because they change the text
            // without inserting any.
            QTest::keyClicks(target, "zz");
            QTest::keyClick(target, Qt::Key_Backspace);
            QTest::keyClick(target, Qt::Key_Delete);
        }
        QCOMPARE(box->text(), before);
        QCOMPARE(f.table->state(), why == "closed" ? TableState::Inactive : TableState::Browse);
        QVERIFY(!box->modified());
        // Leaving must not try to write either: an unmodified box has nothing pending, so no error
        // box may appear.
        f.other->setFocus();
        QCOMPARE(m_seam->count(), 0);
    }

    // Post asks every bound control for its pending text: typed and still focused, or set
    // by code on a box that never had the focus.
    void postWritesThePendingTextOfEveryControl()
    {
        ClientForm f(m_db->connection());
        QVERIFY(f.show());
        f.table->open();
        f.obs->setPlainText("por código");
        // A text set by code is a change too, but only typing puts the table into edit.
        QCOMPARE(f.table->state(), TableState::Browse);
        QVERIFY(f.obs->modified());
        // Neither of these two boxes has had the focus, so no focus change could write them; their
        // texts must be collected by Post.
        f.uf->setEditText("PB");
        // The digits are given without the dash; the mask puts it in, and the row ends up with
        // "12345-678".
        f.cep->setText("12345678");
        f.nome->setFocus();
        QTest::keyClicks(f.nome, "!");
        // The letter has put the table into edit state, but the box still has the focus, so the
        // field is unchanged until the post below.
        QCOMPARE(f.table->fieldByName("Nome").asString(), "Ana");
        f.table->post();
        Connection& c = m_db->connection();
        QCOMPARE(stored(c, "TbCliente", "Nome", 1).toString(), "Ana!");
        QCOMPARE(stored(c, "TbCliente", "Obs", 1).toString(), "por código");
        QCOMPARE(stored(c, "TbCliente", "UF", 1).toString(), "PB");
        QCOMPARE(stored(c, "TbCliente", "CEP", 1).toString(), "12345-678");
        // Once written, a text is no longer pending. A flag left set would have it written again
        // on the next focus change or post.
        for (bool modified :
             {f.nome->modified(), f.obs->modified(), f.uf->modified(), f.cep->modified()})
            QVERIFY(!modified);
        QCOMPARE(f.table->state(), TableState::Browse);
    }

    // A move settles the row: what was typed goes with it.
    void aMoveWritesTheTypedTextBeforeLeavingTheRow()
    {
        ClientForm f(m_db->connection());
        QVERIFY(f.show());
        f.table->open();
        f.nome->setFocus();
        f.nome->selectAll();
        QTest::keyClicks(f.nome, "Alice");
        // The table is sorted by name, and "Alice" still comes before "Bruno", so the next row is
        // Bruno even after the rename.
        f.table->next();
        QCOMPARE(f.table->state(), TableState::Browse);
        QCOMPARE(stored(m_db->connection(), "TbCliente", "Nome", 1).toString(), "Alice");
        QCOMPARE(f.nome->text(), "Bruno");
        QVERIFY(!f.nome->modified());
    }

    // Cancel must clear the box's pending text as well as the row's changes; otherwise leaving the
    // box afterwards would write "zzz" and start a new edit.
    void cancelForgetsTheTypedText()
    {
        ClientForm f(m_db->connection());
        QVERIFY(f.show());
        f.table->open();
        f.nome->setFocus();
        QTest::keyClicks(f.nome, "zzz");
        f.table->cancel();
        QCOMPARE(f.nome->text(), "Ana");
        QVERIFY(!f.nome->modified());
        f.other->setFocus();
        QCOMPARE(f.table->state(), TableState::Browse);
    }

    // On an empty table, typing starts a new row (the table layer's Edit appends), and the
    // typed letter is not lost on the way.
    void typingIntoAnEmptyTableStartsANewRow()
    {
        // Done before the form opens its table, so the table opens with no rows.
        m_db->connection().exec("DELETE FROM \"TbCliente\"");
        ClientForm f(m_db->connection());
        QVERIFY(f.show());
        f.table->open();
        f.nome->setFocus();
        QTest::keyClicks(f.nome, "Zeca");
        // Insert and not Edit: there was no row to change. The first letter must survive the
        // refresh of the boxes that the new row brings.
        QCOMPARE(f.table->state(), TableState::Insert);
        QCOMPARE(f.nome->text(), "Zeca");
        f.table->post();
        QCOMPARE(f.table->rowCount(), 1);
        QCOMPARE(f.table->fieldByName("Nome").asString(), "Zeca");
    }

    // A date the column refuses: the error box with the field's message, the focus stays,
    // the table keeps its state and the row keeps its value. From Post the error stops the
    // write, and the handler guard shows it once.
    void aBadDateShowsTheErrorAndKeepsTheFocus()
    {
        ClientForm f(m_db->connection());
        QVERIFY(f.show());
        f.table->open();
        f.data->setFocus();
        f.data->selectAll();
        // February has no 31st, so the text has the right shape but names no date.
        QTest::keyClicks(f.data, "31/02/2026");
        QCOMPARE(f.table->state(), TableState::Edit);
        f.other->setFocus();
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last().kind, msg::Kind::Error);
        QCOMPARE(m_seam->last().title, QString("Talvex Software"));
        QVERIFY2(m_seam->last().text.contains("31/02/2026"), qPrintable(m_seam->last().text));
        // The focus may come back only after pending events have run, so the check is repeated
        // until it holds or times out.
        QTRY_VERIFY(f.data->hasFocus());
        QCOMPARE(f.data->text(), "31/02/2026");
        QVERIFY(f.data->modified());
        QCOMPARE(f.table->state(), TableState::Edit);
        // The refused text stays in the box for correction, while the field still holds the seeded
        // 1 December.
        QCOMPARE(f.table->fieldByName("Data_Cad").asDateTime().date(), QDate(2026, 12, 1));

        m_seam->clear();
        // The box is still pending, so Post tries the same text and fails again. guarded() turns
        // the error into one message box and returns false.
        QVERIFY(!guarded([&] { f.table->post(); }));
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(f.table->state(), TableState::Edit);
        // The row in the database is untouched, as Post failed before writing it.
        QCOMPARE(stored(m_db->connection(), "TbCliente", "Data_Cad", 1).toString(),
                 "2026-12-01T00:00:00.000");

        // Corrected, it is written and shown in the date format.
        m_seam->clear();
        // Read as day, month and two-digit year: "1/2/26" becomes 1 February 2026 and is shown as
        // "01/02/2026".
        f.data->selectAll();
        QTest::keyClicks(f.data, "1/2/26");
        f.other->setFocus();
        QCOMPARE(m_seam->count(), 0);
        QCOMPARE(f.data->text(), "01/02/2026");
        f.table->post();
        QCOMPARE(f.table->fieldByName("Data_Cad").asDateTime().date(), QDate(2026, 2, 1));
    }

    // The case is passed as an int, which the test table can hold without registering the enum as
    // a metatype.
    void letterCaseIsForcedWhileTyping_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("charCase");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        const int upper = int(CharCase::Upper), lower = int(CharCase::Lower);
        QTest::newRow("edit upper") << "edit" << upper << "joão 1a"
                                    << "JOÃO 1A";
        QTest::newRow("edit lower") << "edit" << lower << "MARIA Ç"
                                    << "maria ç";
        QTest::newRow("edit normal") << "edit" << int(CharCase::Normal) << "Ana B"
                                     << "Ana B";
        QTest::newRow("memo upper") << "memo" << upper << "rua das flores"
                                    << "RUA DAS FLORES";
        QTest::newRow("memo lower") << "memo" << lower << "ABC"
                                    << "abc";
        QTest::newRow("list upper") << "list" << upper << "pe"
                                    << "PE";
    }
    void letterCaseIsForcedWhileTyping()
    {
        QFETCH(QString, control);
        QFETCH(int, charCase);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        ClientForm f(m_db->connection());
        QVERIFY(f.show());
        f.table->open();
        // A new row gives empty boxes and a table that already accepts changes, so what is shown
        // at the end comes from the typed text alone.
        f.table->append();
        const CharCase cc = CharCase(charCase);
        QWidget* box = nullptr;
        if (control == "edit") {
            f.nome->setCharCase(cc);
            box = f.nome;
        } else if (control == "memo") {
            f.obs->setCharCase(cc);
            box = f.obs;
        } else {
            f.uf->setCharCase(cc);
            box = f.uf;
        }
        box->setFocus();
        // The accented rows are the reason for using type() here.
        type(box, typed);
        const QString shown = control == "edit"   ? f.nome->text()
                              : control == "memo" ? f.obs->toPlainText()
                                                  : f.uf->currentText();
        QCOMPARE(shown, expected);
    }

    // What is not typed key by key changes the text as typing does: the context menu's
    // entries put a browse table into edit first (never the not-editing error), and pasted
    // or composed letters (dead keys, an input method) take the forced case too.
    void pastedAndComposedTextIsTyping_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("expected");
        // The edit box forces the case on its whole text, so "Ana" and a pasted "josé" give
        // "ANAJOSÉ". The memo changes just the pasted part: "linha 1" keeps its small letters and
        // the result is "linha 1JOSÉ".
        QTest::newRow("edit paste") << "edit"
                                    << "edit-paste"
                                    << "ANAJOSÉ";
        QTest::newRow("edit cut") << "edit"
                                  << "edit-cut"
                                  << "";
        QTest::newRow("edit delete") << "edit"
                                     << "edit-delete"
                                     << "";
        QTest::newRow("memo paste") << "memo"
                                    << "edit-paste"
                                    << "linha 1JOSÉ";
        QTest::newRow("memo cut") << "memo"
                                  << "edit-cut"
                                  << "";
    }
    // Opens the real context menu, finds the entry and fires it with the table in browse state,
    // then checks that the table went into edit and that leaving the box writes the result.
    void pastedAndComposedTextIsTyping()
    {
        QFETCH(QString, control);
        QFETCH(QString, entry);
        QFETCH(QString, expected);
        ClientForm f(m_db->connection());
        QVERIFY(f.show());
        f.table->open();
        f.nome->setCharCase(CharCase::Upper);
        f.obs->setCharCase(CharCase::Upper);
        QWidget* box = control == "edit" ? static_cast<QWidget*>(f.nome) : f.obs;
        box->setFocus();
        QVERIFY(!f.table->isEditing());
        // Small letters on the clipboard, so that a paste which skipped the forced case would
        // show.
        QGuiApplication::clipboard()->setText(QStringLiteral("josé"));
        // Paste needs the caret at the end to add to the text; cut and delete need a selection to
        // act on.
        if (entry == "edit-paste") {
            if (control == "edit")
                f.nome->end(false);
            else
                f.obs->moveCursor(QTextCursor::End);
        } else if (control == "edit") {
            f.nome->selectAll();
        } else {
            f.obs->selectAll();
        }
        // The event is marked as coming from the keyboard, so no mouse press has to be simulated,
        // which could move the caret or drop the selection.
        QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(2, 2),
                                  box->mapToGlobal(QPoint(2, 2)));
        QCoreApplication::sendEvent(box, &menuKey);
        QMenu* menu = nullptr;
        // The assignment inside the check is intended: it looks for the popup again on each try
        // until the menu is open.
        QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
        // The memo's entries carry names; the line edit's are known by their keys.
        const QString keys = entry == "edit-paste" ? QKeySequence(QKeySequence::Paste).toString()
                             : entry == "edit-cut" ? QKeySequence(QKeySequence::Cut).toString()
                                                   : QString();
        QAction* action = nullptr;
        for (QAction* a : menu->actions()) {
            // The test for empty keys is needed because a text ends with the empty string in every
            // case; without it, the delete row would match any entry.
            if (a->objectName() == entry || (!keys.isEmpty() && a->text().endsWith(keys)) ||
                (entry == "edit-delete" && a->text() == "Delete"))
                action = a;
        }
        QVERIFY2(action, qPrintable("no context-menu entry " + entry));
        menu->hide();
        // Fires the entry as a click would, with the popup already hidden.
        action->trigger();
        QCOMPARE(m_seam->count(), 0);
        QVERIFY(f.table->isEditing());
        const QString shown = control == "edit" ? f.nome->text() : f.obs->toPlainText();
        QCOMPARE(shown, expected);
        f.other->setFocus();
        QCOMPARE(m_seam->count(), 0);
        QCOMPARE(f.table->fieldByName(control == "edit" ? "Nome" : "Obs").asString(), expected);
    }
    // An input method delivers a letter as a commit and not as a key press, so the case has to be
    // applied on that path too. "jos" is typed and "é" is composed, giving "JOSÉ".
    void composedLettersTakeTheCase()
    {
        ClientForm f(m_db->connection());
        QVERIFY(f.show());
        f.table->open();
        f.table->append();
        f.nome->setCharCase(CharCase::Upper);
        // A box with no data source at all, to show that forceCharCase() works on an ordinary
        // QLineEdit without the bound control.
        QLineEdit plain;
        forceCharCase(&plain, CharCase::Upper);
        for (QLineEdit* box : {static_cast<QLineEdit*>(f.nome), &plain}) {
            box->setFocus();
            type(box, "jos");
            QInputMethodEvent composed;
            composed.setCommitString(QStringLiteral("é"));
            QCoreApplication::sendEvent(box, &composed);
            QCOMPARE(box->text(), QStringLiteral("JOSÉ"));
        }
        // The drop-down list's box too (its column holds two letters).
        f.uf->setCharCase(CharCase::Upper);
        f.uf->setFocus();
        // UF takes two letters, so the box is emptied to leave room for one typed and one
        // composed.
        f.uf->lineEdit()->clear();
        type(f.uf, "s");
        QInputMethodEvent composed;
        composed.setCommitString(QStringLiteral("é"));
        // Sent to the inner line edit, which is where the drop-down list takes its text.
        QCoreApplication::sendEvent(f.uf->lineEdit(), &composed);
        QCOMPARE(f.uf->currentText(), QStringLiteral("SÉ"));
    }

    // Text(n) columns take at most n characters; the box and the memo stop there.
    void maximumLengthComesFromTheColumn()
    {
        Table t(m_db->connection(), "TBL_Itens_Ordem_Servico");
        t.addField("Unidade"); // Text(3)
        t.addField("Info_Adic");
        DataSource ds(&t);
        QWidget w;
        auto* edit = new DbEdit(&w);
        auto* memo = new DbMemo(&w);
        // The second memo is bound to a column without a short limit, to show that the stop at
        // three characters comes from the column and not from the control.
        auto* free = new DbMemo(&w);
        auto* layout = new QVBoxLayout(&w);
        layout->addWidget(edit);
        layout->addWidget(memo);
        layout->addWidget(free);
        edit->setDataSource(&ds);
        edit->setDataField("Unidade");
        memo->setDataSource(&ds);
        memo->setDataField("Unidade");
        free->setDataSource(&ds);
        free->setDataField("Info_Adic");
        t.open();
        // The window is never shown; the keys are sent straight to the controls, and the new row
        // puts the table in a state that accepts them.
        t.append();
        QCOMPARE(edit->maxLength(), 3);
        // The fourth letter is dropped: "abcd" leaves "abc", and "wxyz" in the memo below leaves
        // "wxy".
        QTest::keyClicks(edit, "abcd");
        QCOMPARE(edit->text(), "abc");
        QTest::keyClicks(memo, "wxyz");
        QCOMPARE(memo->toPlainText(), "wxy");
        QCOMPARE(memo->maxLength(), 3);
        QTest::keyClicks(free, "sem limite de tamanho");
        QCOMPARE(free->toPlainText(), "sem limite de tamanho");
    }

    // Hiding affects the display alone: text() still gives "Ana", so what would be written to the
    // field is not the stars. A null character turns the hiding off.
    void passwordCharHidesTheText()
    {
        ClientForm f(m_db->connection());
        f.table->open();
        f.nome->setPasswordChar('*');
        QCOMPARE(f.nome->echoMode(), QLineEdit::Password);
        QCOMPARE(f.nome->displayText(), "***");
        QCOMPARE(f.nome->text(), "Ana");
        f.nome->setPasswordChar(QChar());
        QCOMPARE(f.nome->displayText(), "Ana");
    }

    // A masked field is typed through its mask and stores the mask's text.
    void maskedFieldTypesThroughTheMask()
    {
        ClientForm f(m_db->connection());
        QVERIFY(f.show());
        f.table->open();
        f.table->next(); // Bruno: no CEP
        QCOMPARE(f.cep->displayText(), QString());
        f.cep->setFocus();
        QCOMPARE(f.cep->displayText(), "_____-___");
        // The digits must start at the first place of the mask; typing then steps over the dash by
        // itself.
        f.cep->setCursorPosition(0);
        QTest::keyClicks(f.cep, "54321987");
        QCOMPARE(f.cep->displayText(), "54321-987");
        f.other->setFocus();
        QCOMPARE(f.table->fieldByName("CEP").asString(), "54321-987");
        f.table->post();
        QCOMPARE(stored(m_db->connection(), "TbCliente", "CEP", 2).toString(), "54321-987");
    }

    // Choosing an item writes it at once; a typed text waits for the focus to leave.
    void dropDownListWritesAChoiceAtOnce()
    {
        ClientForm f(m_db->connection());
        QVERIFY(f.show());
        f.table->open();
        f.uf->setFocus();
        // The arrow key goes through the same check as a letter: it puts the table into edit, then
        // the choice is written without waiting for the focus to leave.
        QTest::keyClick(f.uf, Qt::Key_Down); // PE -> PB
        QCOMPARE(f.table->state(), TableState::Edit);
        QCOMPARE(f.table->fieldByName("UF").asString(), "PB");
        QVERIFY(!f.uf->modified());
        f.uf->lineEdit()->selectAll();
        // RN is not among the items, so this also shows that the list accepts a free text, which
        // stays pending until the focus leaves.
        QTest::keyClicks(f.uf, "RN");
        QCOMPARE(f.table->fieldByName("UF").asString(), "PB");
        f.other->setFocus();
        QCOMPARE(f.table->fieldByName("UF").asString(), "RN");
        // A closed table refuses the arrows as it refuses letters.
        f.table->cancel();
        // The edit was cancelled first, so closing finds no changed row to settle.
        f.table->close();
        f.uf->setFocus();
        QTest::keyClick(f.uf, Qt::Key_Down);
        QTest::keyClicks(f.uf, "x");
        QCOMPARE(f.uf->currentText(), QString());
        QCOMPARE(m_seam->count(), 0);
    }

    // Destroying the data link before its controls leaves them empty, not dangling.
    void controlsOutliveTheirDataSource()
    {
        ClientForm f(m_db->connection());
        f.table->open();
        // Leaves a pending text in the box, the harder case: when the link goes, there is no
        // longer a field to write it to.
        f.nome->setText("pendente");
        f.ds.reset();
        QCOMPARE(f.nome->field(), nullptr);
        // With the data source gone, closing and destroying the table must not reach the boxes
        // through the old link.
        f.table->close();
        f.table.reset();
        // Binding a column with no data source is allowed and leaves the box empty.
        f.nome->setDataField("Nome");
        QCOMPARE(f.nome->text(), QString());
    }

private:
    // Held by pointer so that init() can build a new database for each test and cleanup() can drop
    // it at a chosen moment.
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<msg::testing::Seam> m_seam;
};

// Widgets, focus and the clipboard need a full QApplication, which this macro creates.
QTEST_MAIN(TstDbControls)
#include "tst_dbcontrols.moc"
