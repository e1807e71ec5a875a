// The shared editing cycle of the registers: five buttons, the locator and the closing.
#include "registers/RegisterForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "controls/ControlEvents.h"
#include "controls/MessageBox.h"
#include "data/LiveTables.h"

namespace varko {

const QString RegisterForm::kNoRowToDelete =
    QStringLiteral("Não existe cadastro selecionado para ser excluido...\r"
                   "Volte e selecione o cadastro que deseja exluir...");
const QString RegisterForm::kDeleteQuestion =
    QStringLiteral("A T E N Ç Ã O...\rDeseja realmente excluir este registro?");
const QString RegisterForm::kDeleted = QStringLiteral("Registro excluido com sucesso...");
const QString RegisterForm::kCancelQuestion =
    QStringLiteral("A T E N Ç Ã O ! ! !\rRealmente deseja cancelar esta ação???");
const QString RegisterForm::kDeletedElsewhere =
    QStringLiteral("O cadastro exibido foi excluído em outro computador.");

// Builds the button bar, the locator row and an empty body, and ends idle. No table is known yet:
// bindCycle() must run before a button is used, because the click handlers use m_table without a
// null check.
RegisterForm::RegisterForm(QWidget* parent)
    : Form(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setKeyPreview(true); // Esc closes the form
    setCentredOnShow(true);

    PnBDCUsu = new QFrame(this);
    PnBDCUsu->setObjectName("PnBDCUsu");
    PnBDCUsu->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* bar = new QHBoxLayout(PnBDCUsu);
    auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromUtf8(text), PnBDCUsu);
        b->setObjectName(name);
        b->setAutoDefault(false);
        b->setCursor(Qt::PointingHandCursor);
        bar->addWidget(b);
        return b;
    };
    BdcNovo = button("BdcNovo", "&Novo");
    BdcSalvar = button("BdcSalvar", "&Salvar");
    BdcAlterar = button("BdcAlterar", "&Alterar");
    BdcExcluir = button("BdcExcluir", "&Excluir");
    BdcCancelar = button("BdcCancelar", "&Cancelar");
    bar->addStretch();

    PNLocUsu = new QFrame(this);
    PNLocUsu->setObjectName("PNLocUsu");
    PNLocUsu->setFrameStyle(QFrame::Panel | QFrame::Raised);
    auto* loc = new QHBoxLayout(PNLocUsu);
    LblLocalizar = new QLabel(PNLocUsu);
    LblLocalizar->setObjectName("LblLocalizar");
    Locator = new DbLookupComboBox(PNLocUsu);
    Locator->setMinimumWidth(320);
    // A mnemonic in the label's text, which bindCycle() sets, moves the focus to the locator.
    LblLocalizar->setBuddy(Locator);
    loc->addWidget(LblLocalizar);
    loc->addWidget(Locator, 1);
    LblOutraCopia = new QLabel(PNLocUsu);
    LblOutraCopia->setObjectName("LblOutraCopia");
    LblOutraCopia->hide();
    loc->addWidget(LblOutraCopia);

    m_body = new QWidget(this);
    m_body->setObjectName("PnDados");

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(4, 4, 4, 4);
    outer->addWidget(PnBDCUsu);
    outer->addWidget(PNLocUsu);
    outer->addWidget(m_body, 1);

    connectHandler(BdcNovo, &QPushButton::clicked, this, &RegisterForm::BdcNovoClick);
    connectHandler(BdcSalvar, &QPushButton::clicked, this, &RegisterForm::BdcSalvarClick);
    connectHandler(BdcAlterar, &QPushButton::clicked, this, &RegisterForm::BdcAlterarClick);
    connectHandler(BdcExcluir, &QPushButton::clicked, this, &RegisterForm::BdcExcluirClick);
    connectHandler(BdcCancelar, &QPushButton::clicked, this, &RegisterForm::BdcCancelarClick);
    connectHandler(Locator, &DbLookupComboBox::entryChosen, this,
                   &RegisterForm::locatorEntryChosen);
    connectExit(Locator, this, &RegisterForm::locatorLeft);
    connect(this, &Form::closed, this, [this] { guarded([this] { FormClose(); }); });

    setIdle();
}

// Ties the cycle to one table and lists its rows in the locator. The same column serves as key and
// as shown field, so the value the user picks is also the one that identifies the row.
void RegisterForm::bindCycle(const Binding& b)
{
    m_table = b.table;
    m_source = b.source;
    m_codeBox = b.codeBox;
    Locator->setObjectName(b.locatorName);
    LblLocalizar->setText(b.locatorLabel);
    Locator->setListSource(b.source);
    Locator->setKeyField(b.locatorColumn);
    Locator->setListField(b.locatorColumn);
    // What another copy commits to the rows the locator lists shows by itself.
    auto* live = new LiveTables(b.table->connection(), this);
    live->add(b.table);
    connect(live, &LiveTables::reloaded, this, [this](Table*, int, int, bool currentRemoved) {
        rowsChangedElsewhere(currentRemoved);
    });
}

void RegisterForm::rowsChangedElsewhere(bool currentRemoved)
{
    // Other reloads need no notice. Once shown, it stays until setCycleButtons() next hides it.
    if (!currentRemoved)
        return;
    LblOutraCopia->setText(kDeletedElsewhere);
    LblOutraCopia->show();
}

// Links neighbours in pairs: A, B, C gives A to B and B to C. A chain of one or none changes
// nothing.
void RegisterForm::setTabChain(const QList<QWidget*>& chain)
{
    for (qsizetype i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
}

// The first matching type wins. A control of none of these types gives an empty string, which
// BdcSalvarClick() takes as not filled in, so such a control among the required ones would block
// each save.
QString RegisterForm::shownText(const QWidget* control)
{
    if (const auto* lookup = qobject_cast<const DbLookupComboBox*>(control))
        return lookup->text();
    if (const auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (const auto* memo = qobject_cast<const QPlainTextEdit*>(control))
        return memo->toPlainText();
    if (const auto* rich = qobject_cast<const QTextEdit*>(control))
        return rich->toPlainText();
    return QString();
}

// The mode is not stored but read from the table and the locator: with the table open, an enabled
// locator means Change and a disabled one New. The locator flag passed to setCycleButtons()
// therefore decides the mode as well, and enabling the locator elsewhere would change it.
RegisterForm::Mode RegisterForm::mode() const
{
    if (!m_table || !m_table->active())
        return Mode::Idle;
    return Locator->isEnabled() ? Mode::Change : Mode::New;
}

// Sets the whole bar in one call so that no button keeps its state from the previous mode. It also
// hides the notice of a row deleted elsewhere, which belongs to the row shown before the change.
void RegisterForm::setCycleButtons(bool novo, bool salvar, bool alterar, bool excluir,
                                   bool cancelar, bool locator)
{
    BdcNovo->setEnabled(novo);
    BdcSalvar->setEnabled(salvar);
    BdcAlterar->setEnabled(alterar);
    BdcExcluir->setEnabled(excluir);
    BdcCancelar->setEnabled(cancelar);
    Locator->setEnabled(locator);
    LblOutraCopia->hide();
}

void RegisterForm::setIdle()
{
    setCycleButtons(true, false, true, false, false, false);
}

// The order matters: beforeNew() runs while the table is not yet opened here, and presetNewRow()
// needs the appended row to fill. The locator stays disabled, which makes mode() report New.
void RegisterForm::BdcNovoClick()
{
    beforeNew();
    m_table->open();
    m_table->append();
    presetNewRow();
    if (QWidget* first = firstField())
        first->setFocus();
    setCycleButtons(false, true, false, false, true, false);
}

void RegisterForm::BdcSalvarClick()
{
    // The first empty control refuses the save before anything is posted. Only an empty text
    // counts, so a lone blank passes. The focus goes where focusAfterRefusal() says, not
    // necessarily to the control found empty.
    for (QWidget* c : requiredControls()) {
        if (shownText(c).isEmpty()) {
            msg::information(insufficientDataMessage());
            if (QWidget* f = focusAfterRefusal())
                f->setFocus();
            return;
        }
    }
    // Runs only once the required controls are filled. A refusal leaves the table open and the
    // buttons as they were, so the user can go on editing.
    if (!checkSave())
        return;
    // The table closes at once: nothing is read again.
    m_table->post();
    m_table->close();
    // By the time afterSaveOrDelete() runs, the table has been closed and the buttons are idle. An
    // exception from post() would skip all of this and leave the editing state in place.
    setIdle();
    afterSaveOrDelete();
}

void RegisterForm::BdcAlterarClick()
{
    m_table->open();
    m_table->append();
    m_table->edit(); // nothing in insert state
    // Must come before the locator is used, since a disabled widget cannot take the focus. It also
    // turns mode() from New, as it reads once the table is open, to Change.
    setCycleButtons(false, true, false, true, true, true);
    // Opening the list moves to a stored row, which drops the untouched new row.
    Locator->dropDown();
    Locator->setFocus();
}

void RegisterForm::BdcExcluirClick()
{
    // An empty code box stands for no row selected. The locator is then opened for a choice and
    // the cycle stays as it is.
    if (m_codeBox->text().isEmpty()) {
        msg::information(kNoRowToDelete);
        Locator->dropDown();
        Locator->setFocus();
        return;
    }
    // Checked before the question, so the user is not asked to confirm a deletion that would then
    // be refused.
    if (!checkDelete())
        return;
    if (!msg::question(kDeleteQuestion))
        return;
    m_table->deleteRow();
    msg::information(deletedMessage());
    m_table->close();
    setIdle();
    afterSaveOrDelete();
}

// Answering no leaves the row and the buttons untouched. Otherwise the edit is dropped before the
// table closes, and afterSaveOrDelete() is not called, as nothing was saved or deleted.
void RegisterForm::BdcCancelarClick()
{
    if (!msg::question(kCancelQuestion))
        return;
    m_table->cancel();
    m_table->close();
    setIdle();
}

// findChildren() searches the whole object tree under the form, so further tables a form owns are
// closed along with the cycle's own. A table whose parent is outside that tree is not reached.
void RegisterForm::FormClose()
{
    // A row still pending is discarded, not saved.
    for (Table* t : findChildren<Table*>())
        t->close();
}

void RegisterForm::showEvent(QShowEvent* event)
{
    Form::showEvent(event);
}

} // namespace varko
