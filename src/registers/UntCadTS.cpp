// The service-type register TFrmCadTS.
#include "registers/UntCadTS.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QStackedLayout>

#include "controls/ControlEvents.h"
#include "controls/FormRef.h"
#include "controls/Keys.h"
#include "controls/MessageBox.h"
#include "controls/Skin.h"
#include "data/Field.h"
#include "data/LiveTables.h"
#include "data/Money.h"
#include "data/ProcessConnection.h"

namespace varko {

// Keeps the catalogue of service types: one table object is edited through the boxes and the
// register cycle, while a second one on the same table feeds the grid. A service's price is worked
// out from its value and margin when the focus leaves the margin box, and again from the save
// check if the focus is still there. After a save or delete the grid's table is closed and
// reopened to show the change. Separately, two one-second timers hand over to each other to
// alternate two drawn logos, starting when the form is shown.
QPointer<TFrmCadTS> FrmCadTS;

const QString TFrmCadTS::kInsufficientData =
    QStringLiteral("Dados Insuficiente para realizar o cadastro!");
const QString TFrmCadTS::kComputedBox =
    QStringLiteral("Esse  campo não pode ser alterado!\rVocê pode alterar somente os campos "
                   "Vlr. sem Margem e a Margem de lucro (se existir).");
// The entries appear in this order in TxtLocTG. That list is a required control, so a service
// without warranty still needs the first entry chosen; an empty list is refused.
const QStringList TFrmCadTS::kWarranties = {
    QStringLiteral("Sem garantia"), QStringLiteral("1 mês"),    QStringLiteral("2 meses"),
    QStringLiteral("3 meses"),      QStringLiteral("4 meses"),  QStringLiteral("5 meses"),
    QStringLiteral("6 meses"),      QStringLiteral("7 meses"),  QStringLiteral("8 meses"),
    QStringLiteral("9 meses"),      QStringLiteral("10 meses"), QStringLiteral("11 meses"),
    QStringLiteral("12 meses")};

namespace {

// Both table objects pass through here, so the boxes and the grid share the same formats,
// alignment and order by description. A column used by either of them has to be declared here.
void declareColumns(Table* t)
{
    // The number, the money columns and the margin are left-aligned.
    t->addField("Cod_Servico")
        .setReadOnly(true)
        .setDisplayFormat("00000")
        .setAlignment(Qt::AlignLeft);
    t->addField("Descricao");
    t->addField("Temp_Garantia");
    t->addField("Valor").setCurrency(true).setAlignment(Qt::AlignLeft);
    t->addField("Valor_S_Imp").setCurrency(true).setAlignment(Qt::AlignLeft);
    // Not a currency column: it holds a percentage, which TxtImpostoExit() reads as a plain
    // number.
    t->addField("Imposto").setAlignment(Qt::AlignLeft);
    t->setIndexFieldNames("Descricao");
}

// The two logos are drawn here rather than shipped as files: the product's name, and the
// maker's.
QPixmap drawLogo(const QString& big, const QString& small, const QColor& from, const QColor& to,
                 const QColor& ink)
{
    // A new QPixmap starts with undefined pixels, so the gradient has to cover the whole rectangle
    // before anything else is drawn.
    QPixmap pm(360, 150);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ground(0, 0, 0, pm.height());
    ground.setColorAt(0, from);
    ground.setColorAt(1, to);
    p.fillRect(pm.rect(), ground);
    p.setPen(QPen(ink, 3));
    // The inset of 4 keeps the 3-pixel pen wholly inside the pixmap; drawn on its edge, the outer
    // half of the line would be cut off.
    p.drawRoundedRect(pm.rect().adjusted(4, 4, -4, -4), 12, 12);
    QFont f("Arial", 40, QFont::Bold);
    p.setFont(f);
    p.drawText(QRect(0, 10, pm.width(), 90), Qt::AlignCenter, big);
    f.setPointSize(14);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(0, 95, pm.width(), 40), Qt::AlignCenter, small);
    return pm;
}

} // namespace

// The order matters: the tables and data links come first, then the boxes bound to them, then
// bindCycle(), which needs the code box, and last the tab chain, which needs the locator.
TFrmCadTS::TFrmCadTS(QWidget* parent) : RegisterForm(parent)
{
    setObjectName("FrmCadTS");
    setWindowTitle(QStringLiteral("...::: VARKO - Tipos de Serviços :::..."));

    TbCadTS = new Table(Conect(), "TBL_Servicos_Tipos", this);
    TbCadTS->setObjectName("TbCadTS");
    declareColumns(TbCadTS);
    DsCadTS = new DataSource(TbCadTS, this);
    DsCadTS->setObjectName("DsCadTS");
    TbConsTS = new Table(Conect(), "TBL_Servicos_Tipos", this);
    TbConsTS->setObjectName("TbConsTS");
    declareColumns(TbConsTS);
    DsConsTS = new DataSource(TbConsTS, this);
    DsConsTS->setObjectName("DsConsTS");
    // The grid follows what another copy commits to the catalogue.
    (new LiveTables(Conect(), this))->add(TbConsTS);

    QWidget* area = body();
    auto* editing = new QWidget(area);
    editing->setObjectName("PnCadTS");
    // Takes the member pointer by reference and fills it, so each box must be made here before the
    // labels and the grid layout use it.
    auto edit = [&](DbEdit*& box, const char* name, const char* column) {
        box = new DbEdit(editing);
        box->setObjectName(name);
        box->setDataSource(DsCadTS);
        box->setDataField(column);
        box->setCharCase(CharCase::Upper);
    };
    edit(TxtCodTS, "TxtCodTS", "Cod_Servico");
    TxtLocTG = new DbComboBox(editing);
    TxtLocTG->setObjectName("TxtLocTG");
    TxtLocTG->addItems(kWarranties);
    TxtLocTG->setDataSource(DsCadTS);
    TxtLocTG->setDataField("Temp_Garantia");
    TxtDescricao = new DbMemo(editing);
    TxtDescricao->setObjectName("TxtDescricao");
    TxtDescricao->setDataSource(DsCadTS);
    TxtDescricao->setDataField("Descricao");
    TxtDescricao->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TxtDescricao->setFixedHeight(70);
    edit(TxtVlr, "TxtVlr", "Valor");
    edit(TxtImposto, "TxtImposto", "Imposto");
    edit(TxtSI, "TxtSI", "Valor_S_Imp");
    // The look is matched by object name, so renaming the box means changing this selector too.
    skin::setLooks(this, {{"#TxtSI", {QColor(Qt::yellow)}}}); // a computed value

    auto* g = new QGridLayout(editing);
    g->setContentsMargins(0, 0, 0, 0);
    auto label = [&](const char* text, QWidget* buddy, int row, int column, int span = 1) {
        auto* l = new QLabel(QString::fromUtf8(text), editing);
        if (buddy)
            l->setBuddy(buddy);
        g->addWidget(l, row, column, 1, span);
    };
    label("Código", TxtCodTS, 0, 0);
    label("Tempo Garantia", TxtLocTG, 0, 1, 3);
    g->addWidget(TxtCodTS, 1, 0);
    g->addWidget(TxtLocTG, 1, 1, 1, 3);
    label("Descrição", TxtDescricao, 2, 0);
    g->addWidget(TxtDescricao, 3, 0, 1, 4);
    label("Vlr. sem Margem", TxtVlr, 4, 0);
    label("Margem", TxtImposto, 4, 1);
    label("Vlr. com Margem", TxtSI, 4, 3);
    g->addWidget(TxtVlr, 5, 0);
    g->addWidget(TxtImposto, 5, 1);
    label("%", nullptr, 5, 2);
    g->addWidget(TxtSI, 5, 3);

    // The two logos in one place, both stretched to the area, both hidden at first.
    PnLogos = new QWidget(area);
    PnLogos->setObjectName("PnLogos");
    PnLogos->setMinimumSize(240, 100);
    auto* stack = new QStackedLayout(PnLogos);
    // StackAll lets each label's own show() and hide() decide what is seen, which is how the timer
    // handlers switch the logos.
    stack->setStackingMode(QStackedLayout::StackAll);
    LogoSoft = new QLabel(PnLogos);
    LogoSoft->setObjectName("LogoSoft");
    LogoSoft->setPixmap(drawLogo("VARKO", QStringLiteral("Sistema de Ordem de Serviço"),
                                 QColor(0x00, 0x00, 0x80), QColor(0x1F, 0x4E, 0xA8), Qt::white));
    LogoTalvex = new QLabel(PnLogos);
    LogoTalvex->setObjectName("LogoTalvex");
    LogoTalvex->setPixmap(drawLogo("Talvex", QStringLiteral("Talvex Software"), Qt::white,
                                   QColor(0xDC, 0xE6, 0xF8), QColor(0x00, 0x00, 0x80)));
    for (QLabel* logo : {LogoSoft, LogoTalvex}) {
        logo->setScaledContents(true);
        stack->addWidget(logo);
        // Hidden after being added, because the first widget put into a stacked layout becomes
        // current and is shown by it.
        logo->hide();
    }

    DBGrid1 = new DbGrid(area);
    DBGrid1->setObjectName("DBGrid1");
    DBGrid1->setDataSource(DsConsTS);
    DBGrid1->addColumn("Cod_Servico", QStringLiteral("Código"), 58, Qt::AlignLeft);
    DBGrid1->addColumn("Descricao", QStringLiteral("Descrição"), 220, Qt::AlignLeft);
    DBGrid1->addColumn("Temp_Garantia", QStringLiteral("Tempo de Garantia"), 107, Qt::AlignHCenter);
    DBGrid1->addColumn("Valor", QStringLiteral("Valor"), 75, Qt::AlignLeft);
    DBGrid1->addColumn("Imposto", QStringLiteral("Imposto"), 63, Qt::AlignHCenter);
    DBGrid1->addColumn("Valor_S_Imp", QStringLiteral("Vlr. Sem Imposto"), 100, Qt::AlignHCenter);
    DBGrid1->setTitleColor(skin::kNavy);

    auto* left = new QVBoxLayout;
    left->addWidget(editing);
    left->addWidget(PnLogos, 1);
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->addLayout(left);
    row->addWidget(DBGrid1, 1);

    // TbCadTS is still closed here, as the binding requires; the cycle opens it later.
    bindCycle(
        {TbCadTS, DsCadTS, TxtCodTS, "TxtLocCliente", QStringLiteral("Localizar"), "Descricao"});
    TxtLocCliente = Locator;

    setTabChain({TxtLocCliente, TxtCodTS, TxtLocTG, TxtDescricao, TxtVlr, TxtImposto, TxtSI,
                 BdcNovo, BdcSalvar, BdcAlterar, BdcExcluir, BdcCancelar, DBGrid1});
    enterMovesFocus({TxtCodTS, TxtLocTG, TxtDescricao, TxtVlr, TxtImposto, TxtSI});

    // Both timers are only set up here. FormShow() starts the first, and from then on each handler
    // starts the other.
    TLS = new QTimer(this);
    TLS->setObjectName("TLS");
    TLS->setInterval(1000);
    TLTalvex = new QTimer(this);
    TLTalvex->setObjectName("TLTalvex");
    TLTalvex->setInterval(1000);
    connectHandler(TLS, &QTimer::timeout, this, &TFrmCadTS::TLSTimer);
    connectHandler(TLTalvex, &QTimer::timeout, this, &TFrmCadTS::TLTalvexTimer);
    connectExit(TxtImposto, this, &TFrmCadTS::TxtImpostoExit);
    connectClick(TxtSI, this, &TFrmCadTS::TxtSIClick);

    // Only the grid's table is opened with the form; the editing one is left to the cycle.
    openAtLoad(*TbConsTS);
    resize(900, 420);
}

// The price may not be worked out yet when these are checked, since checkSave() runs afterwards.
QList<QWidget*> TFrmCadTS::requiredControls() const
{
    // The computed box is not among them.
    return {TxtLocTG, TxtDescricao, TxtVlr, TxtImposto};
}

bool TFrmCadTS::checkSave()
{
    // "&Salvar" by its Alt letter leaves the focus in the margin box: the margin typed is
    // written and the price worked out from it, as on leaving the box, so that the price
    // stored always belongs to the margin stored.
    if (focusWidget() == TxtImposto) {
        // Must come before TxtImpostoExit(), which takes the margin from the row and gives up
        // while the box still holds unwritten text.
        DsCadTS->updateRecord();
        TxtImpostoExit();
    }
    return true;
}

void TFrmCadTS::afterSaveOrDelete()
{
    // The grid reads the catalogue again, with the change.
    TbConsTS->close();
    TbConsTS->open();
}

void TFrmCadTS::showEvent(QShowEvent* event)
{
    // The base class has its own work on showing, so it runs before the logos start.
    RegisterForm::showEvent(event);
    guarded([this] { FormShow(); });
}

void TFrmCadTS::FormShow()
{
    // Neither logo is visible until this first interval ends: Talvex appears after one second,
    // VARKO after two, Talvex again after three.
    TLTalvex->start();
}

void TFrmCadTS::TLTalvexTimer()
{
    LogoSoft->hide();
    LogoTalvex->show();
    // A QTimer repeats until stopped; left running, it would fire again during the other logo's
    // turn.
    TLTalvex->stop();
    TLS->start();
}

void TFrmCadTS::TLSTimer()
{
    LogoTalvex->hide();
    LogoSoft->show();
    TLS->stop();
    TLTalvex->start();
}

// Works from the row, not from the boxes' text, so both the value and the margin must already be
// written. A value of 80.00 with a margin of 25 gives a price of 100.00.
void TFrmCadTS::TxtImpostoExit()
{
    // Without a margin there is nothing to add, and the price already in the row stays as it is.
    if (TxtImposto->text().isEmpty())
        return;
    if (TxtImposto->modified())
        return; // the table refused the typed margin: nothing to compute from
    // The value is read afresh each time, so passing through the margin box after changing only
    // the value also brings the price up to date.
    const Money value = TbCadTS->fieldByName("Valor").asMoney();
    const double margin = TbCadTS->fieldByName("Imposto").asFloat();
    // V × P / 100 + V, rounded once to the ten-thousandth, halves to the even one.
    const Money price = value.plusPercent(margin);
    Field& computed = TbCadTS->fieldByName("Valor_S_Imp");
    // Passing through the box of a row only being looked at changes nothing, so it needs no
    // edit state; only a price that really changes is written.
    if (!computed.isNull() && computed.asMoney() == price)
        return;
    // Reached when the row has no price yet or a different one. With 80.00 and 25 already stored
    // as 100.00, the comparison above returns first.
    computed.setAsMoney(price);
}

void TFrmCadTS::TxtSIClick()
{
    msg::information(kComputedBox);
    // Moves the focus out of the computed box to the value, one of the two figures the price comes
    // from.
    TxtVlr->setFocus();
}

} // namespace varko
