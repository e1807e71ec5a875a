// The client picker: incremental search by the beginning of the name, a choice only by a
// double click, Esc leaving the opening form's client box as it was.
#include "orders/UntListCliente.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "controls/FieldDataLink.h"
#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "controls/Keys.h"
#include "data/LiveTables.h"
#include "data/ProcessConnection.h"
#include "orders/UntAbertOS.h"

namespace varko {

QPointer<TFrmListCli> FrmListCli;

TFrmListCli::TFrmListCli(QWidget* parent)
    : Form(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("FrmListCli");
    setWindowTitle("...::: VARKO - Listagem de Cliente :::...");
    setKeyPreview(true); // Esc closes the picker without choosing
    setCentredOnShow(true);

    // Open from the start: every picker reads the clients as they are when it is made.
    TbListCliente = new Table(Conect(), "TbCliente", this);
    TbListCliente->setObjectName("TbListCliente");
    TbListCliente->addAllFields();
    TbListCliente->fieldByName("Codigo_Cliente").setReadOnly(true).setDisplayFormat("00000");
    TbListCliente->setIndexFieldNames("Razao_Social");
    DsListCliente = new DataSource(TbListCliente, this);
    DsListCliente->setObjectName("DsListCliente");
    openAtLoad(*TbListCliente);
    // A client added or changed on another computer shows in the list by itself.
    (new LiveTables(Conect(), this))->add(TbListCliente);

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(32, 32));
    Label1 = new QLabel("Busca pelo Nome", this);
    Label1->setObjectName("Label1");
    QFont heading = Label1->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    Label1->setFont(heading);
    Label2 = new QLabel("Diguite o nome", this);
    Label2->setObjectName("Label2");
    TxtLocCliente = new QLineEdit(this);
    TxtLocCliente->setObjectName("TxtLocCliente");
    Label2->setBuddy(TxtLocCliente);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    DBGrid1 = new DbGrid(GroupBox1);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataSource(DsListCliente);
    // The width a grid gives a 100-character text column; on a screen too narrow for the
    // three columns the name gives way, so the telephone is never out of sight.
    const int nameWidth = DBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 100 + 4;
    const int around = 80; // the frames, margins and the grid's scroll bar
    const int frame = 20;  // the window manager's frame, unknown until shown
    const int available =
        screen() ? screen()->availableGeometry().width() - around - frame : nameWidth;
    DBGrid1->addColumn("Codigo_Cliente", "Código", 58);
    DBGrid1->addColumn("Razao_Social", "Nome/Nome Fantasia",
                       std::max(150, std::min(nameWidth, available - 58 - 107)));
    DBGrid1->addColumn("Fone", "Fone", 107);
    // Row lines without column lines; the selection stays shown without the focus.
    DBGrid1->setShowGrid(false);
    DBGrid1->setStyleSheet("QTableView::item { border-bottom: 1px solid #C8C8C8; }");
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    QPalette p = DBGrid1->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight,
               p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    DBGrid1->setPalette(p);

    auto* box = new QVBoxLayout(GroupBox1);
    box->addWidget(DBGrid1);
    auto* head = new QHBoxLayout;
    head->addWidget(Image1);
    head->addWidget(Label1);
    head->addStretch();
    auto* v = new QVBoxLayout(this);
    v->addLayout(head);
    v->addWidget(Label2);
    v->addWidget(TxtLocCliente);
    v->addWidget(GroupBox1, 1);
    // As wide as the three columns.
    int columns = 0;
    for (int c = 0; c < 3; ++c)
        columns += DBGrid1->columnWidth(c);
    resize(std::max(560, columns + around), 420);
    setTabOrder(TxtLocCliente, DBGrid1);

    connectHandler(TxtLocCliente, &QLineEdit::textChanged, this, &TFrmListCli::TxtLocClienteChange);
    connectHandler(this, &Form::closed, this, &TFrmListCli::FormClose);
    TxtLocCliente->installEventFilter(this);
    forceCharCase(TxtLocCliente, CharCase::Upper); // the search box is upper case
    DBGrid1->viewport()->installEventFilter(this);
    TxtLocCliente->setFocus();
}

void TFrmListCli::FormShow()
{
    TbListCliente->open(); // open since it was made: nothing changes
}

void TFrmListCli::TxtLocClienteChange()
{
    const QString typed = TxtLocCliente->text();
    if (typed.isEmpty()) {
        // An empty beginning is not a search: only a name equal to it would be found.
        TbListCliente->locate("Razao_Social", typed, {true, false});
        return;
    }
    // A name that begins with the letters as typed, accents counting, comes first: "ÂN"
    // finds ÂNGELA before ANA; without one, the beginning as the order compares it.
    int exact = TbListCliente->firstRowBeginningAsTyped("Razao_Social", typed);
    if (exact == -2) {
        const Field& name = TbListCliente->fieldByName("Razao_Social");
        exact = TbListCliente->firstRowBeginning("Razao_Social", typed, [&](int row) {
            return TbListCliente->rowValue(row, name.column())
                .toString()
                .startsWith(typed, Qt::CaseInsensitive);
        });
    }
    if (exact >= 0) {
        TbListCliente->moveTo(exact);
        return;
    }
    TbListCliente->locate("Razao_Social", typed, {true, true});
}

bool TFrmListCli::TxtLocClienteKeyPress(QKeyEvent* key)
{
    // Enter neither chooses nor moves on.
    return isEnterKey(key);
}

void TFrmListCli::DBGrid1DblClick()
{
    const QString name = TbListCliente->isEmpty()
                             ? QString()
                             : TbListCliente->fieldByName("Razao_Social").asString();
    if (FrmAbrtOS)
        FrmAbrtOS->TxtCliente->setText(name);
    close();
}

void TFrmListCli::FormClose()
{
    TbListCliente->close();
}

void TFrmListCli::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
    guarded([this] { FormShow(); });
}

bool TFrmListCli::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TxtLocCliente && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (TxtLocClienteKeyPress(key))
            return true;
    }
    if (watched == DBGrid1->viewport() && event->type() == QEvent::MouseButtonDblClick &&
        !m_inDblClick) {
        // The grid takes the click first: it makes the clicked row current, if the press
        // before has not.
        m_inDblClick = true;
        QCoreApplication::sendEvent(watched, event);
        m_inDblClick = false;
        guarded([this] { DBGrid1DblClick(); });
        return true;
    }
    return Form::eventFilter(watched, event);
}

} // namespace varko
