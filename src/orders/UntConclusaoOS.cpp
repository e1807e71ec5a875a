// The order-number prompt: the number is checked on leaving its box and on "&Confirma",
// then the work form opens on that open order and takes over from the prompt.
#include "orders/UntConclusaoOS.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <limits>

#include "controls/ControlEvents.h"
#include "controls/FormRef.h"
#include "controls/HandlerGuard.h"
#include "controls/Keys.h"
#include "controls/MessageBox.h"
#include "data/ProcessConnection.h"
#include "orders/OrderStages.h"
#include "orders/UntOS.h"

namespace varko {

QPointer<TFrmConclusaoOS> FrmConclusaoOS;

const QString TFrmConclusaoOS::kEmptyNumber = QStringLiteral("Informe o número da OS!!!");
const QString TFrmConclusaoOS::kInvalidNumber =
    QStringLiteral("O número da OS que você\rdigitou não é válido ou não existe!");

bool TFrmConclusaoOS::isOrderNumber(const QString& text)
{
    if (text.isEmpty() || text.size() > kNumberLength)
        return false;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

std::optional<qint64> TFrmConclusaoOS::orderNumber(const QString& text)
{
    if (!isOrderNumber(text))
        return std::nullopt;
    // Ten digits at most: a qint64 holds them all.
    const qint64 n = text.toLongLong();
    if (n > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return n;
}

TFrmConclusaoOS::TFrmConclusaoOS(QWidget* parent)
    : Form(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("FrmConclusaoOS");
    setWindowTitle("...::: VARKO - Conclusão de OS :::...");
    setKeyPreview(true); // Esc closes the prompt, whatever the box holds
    setCentredOnShow(true);

    TbConclusaoOS = new Table(Conect(), "TBL_Ordem_Servico", this);
    TbConclusaoOS->setObjectName("TbConclusaoOS");
    for (const ColumnDef& c : TbConclusaoOS->definition().columns) {
        if (c.name != QLatin1String("TOS"))
            TbConclusaoOS->addField(c.name);
    }
    TbConclusaoOS->fieldByName("Cod_Ordem").setReadOnly(true).setDisplayFormat("00000");
    TbConclusaoOS->setIndexFieldNames("Cod_Cliente");
    TbConclusaoOS->setFilter("Confirma=False");
    TbConclusaoOS->setFiltered(true);
    DsConclusaoOS = new DataSource(TbConclusaoOS, this);
    DsConclusaoOS->setObjectName("DsConclusaoOS");

    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    Image1->setPixmap(style()->standardIcon(QStyle::SP_FileDialogInfoView).pixmap(32, 32));
    Label1 = new QLabel("Ordem de Serviço", this);
    Label1->setObjectName("Label1");
    QFont heading = Label1->font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    Label1->setFont(heading);

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName("GroupBox1");
    Label2 = new QLabel("Nº da Ordem", GroupBox1);
    Label2->setObjectName("Label2");
    TxtNOS = new QLineEdit(GroupBox1);
    TxtNOS->setObjectName("TxtNOS");
    TxtNOS->setMaxLength(kNumberLength);
    Label2->setBuddy(TxtNOS);
    auto* group = new QHBoxLayout(GroupBox1);
    group->addWidget(Label2);
    group->addWidget(TxtNOS, 1);

    BdcConf =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), "&Confirma", this);
    BdcConf->setObjectName("BdcConf");
    BdcFechar =
        new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), "&Fechar", this);
    BdcFechar->setObjectName("BdcFechar");

    auto* head = new QHBoxLayout;
    head->addWidget(Image1);
    head->addWidget(Label1);
    head->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BdcConf);
    buttons->addWidget(BdcFechar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(head);
    v->addWidget(GroupBox1);
    v->addLayout(buttons);

    setTabOrder(TxtNOS, BdcConf);
    setTabOrder(BdcConf, BdcFechar);
    enterMovesFocus({TxtNOS}); // Enter goes on to "&Confirma", checking the number

    connectHandler(BdcConf, &QPushButton::clicked, this, &TFrmConclusaoOS::BdcConfClick);
    connectHandler(BdcFechar, &QPushButton::clicked, this, &TFrmConclusaoOS::BdcFecharClick);
    connectHandler(this, &Form::closed, this, &TFrmConclusaoOS::FormClose);
    TxtNOS->installEventFilter(this);
    BdcConf->installEventFilter(this);
    BdcFechar->installEventFilter(this);
    TxtNOS->setFocus();
}

void TFrmConclusaoOS::FormShow()
{
    // Nothing is read yet: the check reads the one open order of the typed number, as it is
    // stored at that moment.
}

bool TFrmConclusaoOS::isOpenOrder(qint64 number)
{
    // Read by its key: the open order of that number or no row, whatever the number of
    // orders stored.
    TbConclusaoOS->close();
    TbConclusaoOS->setFilter(QString("Cod_Ordem=%1 and Confirma=False").arg(number));
    TbConclusaoOS->open();
    return TbConclusaoOS->locate("Cod_Ordem", number);
}

void TFrmConclusaoOS::refuse(const QString& text, bool clear)
{
    m_refused = true;
    msg::information(text);
    TxtNOS->setFocus(Qt::OtherFocusReason);
    if (clear)
        TxtNOS->clear();
}

bool TFrmConclusaoOS::checkTyped()
{
    const QString typed = TxtNOS->text();
    if (typed.isEmpty()) {
        refuse(kEmptyNumber, false);
        return false;
    }
    if (!isOrderNumber(typed)) {
        refuse(kInvalidNumber, true);
        return false;
    }
    return true;
}

bool TFrmConclusaoOS::cancelled(qint64 number)
{
    try {
        return currentStage(Conect(), int(number)) == Stage::Cancelado;
    } catch (const DatabaseError&) {
        // Not read (the server cannot be reached): the prompt goes on as it does without
        // stages; the work form refuses items and payment for a cancelled order.
        return false;
    }
}

void TFrmConclusaoOS::TxtNOSExit()
{
    if (!checkTyped())
        return;
    // Leading zeros name the same order: the value counts. A number beyond what the order
    // number's column holds names no order. A cancelled order is not one of the open orders
    // it takes.
    const std::optional<qint64> number = orderNumber(TxtNOS->text());
    if (!number || !isOpenOrder(*number) || cancelled(*number))
        refuse(kInvalidNumber, true);
}

void TFrmConclusaoOS::BdcConfClick()
{
    // Pressed by its accelerator the button leaves the box unchecked: the number's form is
    // checked again; whether an open order has it, the work form finds out.
    if (!checkTyped())
        return;
    // A number beyond the column's range is handed on as zero: no order has it, and the work
    // form says so.
    const qint64 number = orderNumber(TxtNOS->text()).value_or(0);
    if (cancelled(number)) {
        refuse(kInvalidNumber, true);
        return;
    }
    if (!openWorkForm(number))
        close();
}

bool TFrmConclusaoOS::openWorkForm(int number)
{
    // One work form at a time: the open one comes to the front instead.
    if (TFrmOS::bringOpenToFront())
        return false;
    createForm(FrmOS);
    // The filter is set before the order table opens, so only that order is read, once.
    Table* orders = FrmOS->TbOS;
    const QString filter = QString("Cod_Ordem=%1 and Confirma=False").arg(number);
    if (orders->active()) {
        orders->refresh();
        FrmOS->TbItemOS->refresh();
        FrmOS->TbProOS->refresh();
        orders->setFiltered(true);
        orders->setFilter(filter);
    } else {
        orders->setFilter(filter);
        orders->setFiltered(true);
        orders->open(); // the items follow the order
        FrmOS->TbProOS->refresh();
    }
    // The work form closes the prompt as it appears and stays open on its own; an order
    // that another copy has paid meanwhile is not found there, and it says so.
    showModeless(FrmOS);
    return true;
}

void TFrmConclusaoOS::BdcFecharClick()
{
    close();
}

void TFrmConclusaoOS::FormClose()
{
    TbConclusaoOS->close();
}

void TFrmConclusaoOS::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
    guarded([this] { FormShow(); });
}

bool TFrmConclusaoOS::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == TxtNOS && event->type() == QEvent::FocusOut && !m_inExit) {
        const auto* focus = static_cast<QFocusEvent*>(event);
        const Qt::FocusReason r = focus->reason();
        // A button's accelerator taking the focus is not leaving the box to be checked
        // either.
        if (!movesFocusInWindow(focus) || r == Qt::ShortcutFocusReason)
            return Form::eventFilter(watched, event);
        // The box finishes leaving first; then the check.
        m_inExit = true;
        QCoreApplication::sendEvent(TxtNOS, event);
        m_refused = false;
        const bool passed = guarded([this] { TxtNOSExit(); });
        m_inExit = false;
        // When a click on a button took the focus away, the message has taken that click.
        if (r == Qt::MouseFocusReason && (!passed || m_refused)) {
            m_swallowClick = true;
            QTimer::singleShot(0, this, [this] { m_swallowClick = false; });
        }
        return true;
    }
    if ((watched == BdcConf || watched == BdcFechar) && m_swallowClick &&
        (event->type() == QEvent::MouseButtonPress ||
         event->type() == QEvent::MouseButtonDblClick)) {
        m_swallowClick = false;
        return true;
    }
    return Form::eventFilter(watched, event);
}

} // namespace varko
