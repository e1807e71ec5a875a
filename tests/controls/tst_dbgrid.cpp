// The bound grid and its lazy model on a real SQLite file: declared columns and titles,
// display texts, the selected row as the table's current row both ways, a pending row
// settled by a selection, and a grid over 100 000 rows that holds no widget per row.
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "TestDatabase.h"
#include "controls/DbGrid.h"
#include "controls/MessageBox.h"
#include "data/Clock.h"
#include "data/DataSource.h"
#include "data/Table.h"

using namespace varko;
using varko::test::TestDatabase;

namespace {

struct ServiceTypes
{
    explicit ServiceTypes(Connection& c)
    {
        table = std::make_unique<Table>(c, "TBL_Servicos_Tipos");
        table->addField("Cod_Servico").setDisplayFormat("00000");
        table->addField("Descricao");
        table->addField("Temp_Garantia");
        table->addField("Valor");
        table->setIndexFieldNames("Descricao");
        ds = std::make_unique<DataSource>(table.get());
        grid.setDataSource(ds.get());
        grid.addColumn("Cod_Servico", "Código", 50);
        grid.addColumn("Descricao", "Descrição", 200);
        grid.addColumn("Temp_Garantia", "Garantia", 80, Qt::AlignHCenter, false);
        grid.addColumn("Valor", "Valor", 90);
        grid.resize(500, 300);
    }

    QString cell(int row, int column) const
    {
        return grid.model()->index(row, column).data().toString();
    }

    std::unique_ptr<Table> table;
    std::unique_ptr<DataSource> ds;
    DbGrid grid;
};

void addService(Connection& c, const QString& descricao, qlonglong valor)
{
    c.exec("INSERT INTO \"TBL_Servicos_Tipos\" (\"Descricao\", \"Temp_Garantia\", \"Valor\") "
           "VALUES (?, '90 dias', ?)",
           {descricao, valor});
}

} // namespace

class TstDbGrid : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        Clock::fix(QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC));
        m_db = std::make_unique<TestDatabase>(Engine::SQLite);
        Connection& c = m_db->connection();
        addService(c, "Formatação", 800000);
        addService(c, "Backup", 12345600);
        addService(c, "Limpeza", 500000);
        m_seam = std::make_unique<msg::testing::Seam>();
    }
    void cleanup()
    {
        m_seam.reset();
        m_db.reset();
        Clock::fix(std::nullopt);
    }

    void columnsAsTheFormDeclaresThem()
    {
        ServiceTypes s(m_db->connection());
        s.grid.setTitleColor(QColor("navy"));
        QFont bold;
        bold.setBold(true);
        s.grid.setTitleFont(bold);
        QAbstractItemModel* m = s.grid.model();
        QCOMPARE(m->columnCount(), 4);
        QCOMPARE(m->rowCount(), 0); // closed table: no rows
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), "Descrição");
        QCOMPARE(m->headerData(1, Qt::Horizontal, Qt::ForegroundRole).value<QColor>(),
                 QColor("navy"));
        QVERIFY(m->headerData(1, Qt::Horizontal, Qt::FontRole).value<QFont>().bold());
        QCOMPARE(s.grid.horizontalHeader()->sectionSize(1), 200);
        QVERIFY(s.grid.isColumnHidden(2));
        QVERIFY(!s.grid.isColumnHidden(3));
        QCOMPARE(s.grid.selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(s.grid.editTriggers(), QAbstractItemView::NoEditTriggers);

        s.table->open();
        QCOMPARE(m->rowCount(), 3);
        // In the table's order, through the fields' formats; numbers to the right.
        QCOMPARE(s.cell(0, 1), "Backup");
        QCOMPARE(s.cell(0, 0), "00002");
        QCOMPARE(s.cell(0, 3), "R$1.234,56");
        QCOMPARE(s.cell(1, 1), "Formatação");
        const auto align = [&](int column) {
            return Qt::Alignment(m->index(0, column).data(Qt::TextAlignmentRole).toInt());
        };
        QVERIFY(align(3) & Qt::AlignRight);
        QVERIFY(align(1) & Qt::AlignLeft);
        QVERIFY(align(2) & Qt::AlignHCenter);
        s.table->close();
        QCOMPARE(m->rowCount(), 0);
    }

    void selectedRowIsTheCurrentRowBothWays()
    {
        ServiceTypes s(m_db->connection());
        s.table->open();
        QCOMPARE(s.grid.currentIndex().row(), 0);
        s.grid.selectRow(2);
        QCOMPARE(s.table->currentRow(), 2);
        QCOMPARE(s.table->fieldByName("Descricao").asString(), "Limpeza");
        s.table->first();
        QCOMPARE(s.grid.currentIndex().row(), 0);
        QVERIFY(s.grid.selectionModel()->isRowSelected(0, QModelIndex()));
        QCOMPARE(s.grid.selectionModel()->selectedRows().size(), 1);
        s.table->last();
        QCOMPARE(s.grid.currentIndex().row(), 2);
        QTest::keyClick(&s.grid, Qt::Key_Up);
        QCOMPARE(s.table->currentRow(), 1);
    }

    // Rows read again by key (as another copy's commit has them) reach the grid row by row,
    // never as a reset: a row changed in place, one renamed to another place, one added and
    // one deleted; every cell then shows the table's rows, and the current row stays
    // selected.
    void rowsReadAgainByKeyFollowRowByRow()
    {
        Connection& c = m_db->connection();
        addService(c, "Montagem", 100000);
        ServiceTypes s(m_db->connection());
        s.table->open();
        s.grid.show();
        QVERIFY(s.table->locate("Descricao", "Limpeza"));
        QAbstractItemModel* m = s.grid.model();
        QSignalSpy resets(m, &QAbstractItemModel::modelReset);
        QSignalSpy removed(m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
        // Backup 2, Formatação 1, Limpeza 3, Montagem 4: Limpeza's price, Formatação renamed
        // past Montagem, Backup deleted, Instalação added.
        c.exec("UPDATE \"TBL_Servicos_Tipos\" SET \"Valor\" = 700000 WHERE \"Cod_Servico\" = 3");
        c.exec("UPDATE \"TBL_Servicos_Tipos\" SET \"Descricao\" = 'Reparo' WHERE "
               "\"Cod_Servico\" = 1");
        c.exec("DELETE FROM \"TBL_Servicos_Tipos\" WHERE \"Cod_Servico\" = 2");
        addService(c, "Instalação", 200000);
        const Table::Reloaded r = s.table->reloadKeys({1, 2, 3, 5});
        QCOMPARE(r.changed, 3);
        QCOMPARE(r.removed, 1);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), 2);  // Backup, and Formatação from its old place
        QCOMPARE(inserted.size(), 2); // Instalação, and Reparo at its new place
        QVERIFY(!changed.isEmpty());
        QCOMPARE(m->rowCount(), 4);
        const QStringList want{"Instalação", "Limpeza", "Montagem", "Reparo"};
        for (int row = 0; row < 4; ++row)
            QCOMPARE(s.cell(row, 1), want[row]);
        QCOMPARE(s.cell(1, 3), "R$70,00");
        QCOMPARE(s.table->fieldByName("Descricao").asString(), "Limpeza");
        QCOMPARE(s.grid.currentIndex().row(), 1);
        QVERIFY(s.grid.selectionModel()->isRowSelected(1, QModelIndex()));
    }

    // A value written into the current row shows in its cell at once; Cancel shows the old.
    void cellsFollowFieldChanges()
    {
        ServiceTypes s(m_db->connection());
        s.table->open();
        QSignalSpy changed(s.grid.model(), &QAbstractItemModel::dataChanged);
        s.table->edit();
        s.table->fieldByName("Valor").setText("10");
        QCOMPARE(s.cell(0, 3), "R$10,00");
        QVERIFY(!changed.isEmpty());
        s.table->cancel();
        QCOMPARE(s.cell(0, 3), "R$1.234,56");
        s.table->append();
        QCOMPARE(s.grid.model()->rowCount(), 4);
        QCOMPARE(s.grid.currentIndex().row(), 3);
        s.table->cancel();
        QCOMPARE(s.grid.model()->rowCount(), 3);
    }

    // Selecting a row settles the pending row first. An untouched new row is dropped and the
    // rows after it move up: the row the user pointed at is the one that becomes current.
    void selectingARowSettlesThePendingRow()
    {
        ServiceTypes s(m_db->connection());
        s.table->open();
        s.table->moveTo(1); // Formatação
        s.table->insert();  // new row shown before it: Backup, (new), Formatação, Limpeza
        QCOMPARE(s.grid.model()->rowCount(), 4);
        QCOMPARE(s.grid.currentIndex().row(), 1);
        s.grid.selectRow(2);
        QCOMPARE(s.table->state(), TableState::Browse);
        QCOMPARE(s.table->rowCount(), 3);
        QCOMPARE(s.table->fieldByName("Descricao").asString(), "Formatação");
        QCOMPARE(s.grid.currentIndex().row(), s.table->currentRow());

        // A changed new row is posted by the selection, and takes its place in the order
        // before the row pointed at.
        s.table->append();
        s.table->fieldByName("Descricao").setText("Antivírus");
        s.grid.selectRow(0);
        QCOMPARE(s.table->state(), TableState::Browse);
        QCOMPARE(s.table->rowCount(), 4);
        QCOMPARE(s.table->fieldByName("Descricao").asString(), "Backup");
        QCOMPARE(s.table->currentRow(), 1);
        QCOMPARE(s.cell(0, 1), "Antivírus");
        QCOMPARE(s.grid.currentIndex().row(), 1);
        QCOMPARE(m_seam->count(), 0);
    }

    // A row that cannot be written keeps the table where it was: the error box, the same
    // row current and selected, still in edit state.
    void aFailedSettleKeepsTheRow()
    {
        ServiceTypes s(m_db->connection());
        s.table->open();
        s.table->edit();
        s.table->fieldByName("Descricao").setText("Backup completo");
        // Another copy of the program changes the same row meanwhile.
        std::unique_ptr<Connection> other = m_db->openAnother();
        other->exec("UPDATE \"TBL_Servicos_Tipos\" SET \"Descricao\" = 'Backup de dados' "
                    "WHERE \"Cod_Servico\" = 2");
        s.grid.selectRow(2);
        QCOMPARE(m_seam->count(), 1);
        QCOMPARE(m_seam->last().kind, msg::Kind::Error);
        QCOMPARE(s.table->state(), TableState::Edit);
        QCOMPARE(s.table->currentRow(), 0);
        QCOMPARE(s.grid.currentIndex().row(), 0);
    }

    // A new row its form stored itself is read by key in place of the pending one: the
    // rows between are told as changed, nothing is read or laid out again, and a value
    // wider than its column still widens it. A move never paints the titles again.
    void aStoredNewRowShowsInPlaceOfThePendingOne()
    {
        ServiceTypes s(m_db->connection());
        s.grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.grid));
        s.table->open();
        s.table->moveTo(1);
        s.table->insert(); // Backup, (new), Formatação, Limpeza
        QSignalSpy resets(s.grid.model(), &QAbstractItemModel::modelReset);
        QSignalSpy changed(s.grid.model(), &QAbstractItemModel::dataChanged);
        addService(m_db->connection(), "Reparo de placa", 99999999990000LL);
        Rows q =
            m_db->connection().select("SELECT max(\"Cod_Servico\") FROM \"TBL_Servicos_Tipos\"");
        QVERIFY(q.next());
        QVERIFY(s.table->showStoredInsert(q.value(0).toLongLong()));
        QCOMPARE(resets.count(), 0);
        QVERIFY(!changed.isEmpty());
        const auto first = changed.first();
        QCOMPARE(first.at(0).toModelIndex().row(), 1);
        QCOMPARE(first.at(1).toModelIndex().row(), 3);
        QCOMPARE(s.grid.model()->rowCount(), 4);
        for (const auto& [row, name] : std::initializer_list<std::pair<int, const char*>>{
                 {0, "Backup"}, {1, "Formatação"}, {2, "Limpeza"}, {3, "Reparo de placa"}})
            QCOMPARE(s.cell(row, 1), QString::fromUtf8(name));
        QCOMPARE(s.cell(3, 3), "R$9.999.999.999,00");
        QCOMPARE(s.grid.currentIndex().row(), 3);
        QVERIFY(s.grid.selectionModel()->isRowSelected(3, QModelIndex()));
        QVERIFY(s.grid.columnWidth(3) >= s.grid.valuesWidth(3));

        struct Paints : QObject
        {
            int count = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                count += e->type() == QEvent::Paint;
                return false;
            }
        } titles;
        QCoreApplication::processEvents();
        s.grid.horizontalHeader()->viewport()->installEventFilter(&titles);
        s.grid.selectRow(0);
        QTest::keyClick(&s.grid, Qt::Key_Down);
        QCoreApplication::processEvents();
        QCOMPARE(s.table->currentRow(), 1);
        QCOMPARE(titles.count, 0);
    }

    void aHundredThousandRowsOpenAndScrollWithoutAWidgetPerRow()
    {
        Connection& c = m_db->connection();
        c.exec("DELETE FROM \"TBL_Servicos_Tipos\"");
        {
            Transaction tx(c);
            c.exec(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000) "
                "INSERT INTO \"TBL_Servicos_Tipos\" (\"Descricao\", \"Valor\") "
                "SELECT printf('Serviço %06d', i), i * 10000 FROM n");
            tx.commit();
        }
        ServiceTypes s(c);
        s.table->setIndexFieldNames(QString()); // the key's order
        s.grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&s.grid));
        const int widgetsBefore = int(s.grid.findChildren<QWidget*>().size());
        s.table->open();
        QCOMPARE(s.grid.model()->rowCount(), 100000);
        s.grid.scrollToBottom();
        QCoreApplication::processEvents();
        QCOMPARE(s.grid.verticalScrollBar()->value(), s.grid.verticalScrollBar()->maximum());
        s.grid.selectRow(99999);
        QCOMPARE(s.table->currentRow(), 99999);
        QCOMPARE(s.table->fieldByName("Descricao").asString(), "Serviço 100000");
        QCOMPARE(s.cell(99999, 3), "R$100.000,00");
        s.grid.scrollToTop();
        QCoreApplication::processEvents();
        // The grid's scroll bars, header and viewport; nothing per row.
        QCOMPARE(int(s.grid.findChildren<QWidget*>().size()), widgetsBefore);
        QVERIFY(widgetsBefore < 30);
    }

private:
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<msg::testing::Seam> m_seam;
};

QTEST_MAIN(TstDbGrid)
#include "tst_dbgrid.moc"
