// The user register TFrmUsuario.
#include "registers/UntCadUsu.h"

#include <QGridLayout>
#include <QLabel>

#include "controls/Keys.h"
#include "controls/MessageBox.h"
#include "data/Field.h"
#include "data/Password.h"
#include "data/ProcessConnection.h"

namespace varko {

QPointer<TFrmUsuario> FrmUsuario;

const QString TFrmUsuario::kInsufficientData =
    QStringLiteral("Dados insuficiente para salvar o cadastro...\r"
                   "Volte e preencha os campos pendentes...");
const QString TFrmUsuario::kPasswordMismatch =
    QStringLiteral("A senha do usuário não confere\rVolte e rediguite as senhas");
const QString TFrmUsuario::kLoggedIn = QStringLiteral(
    "Este usuário não pode ser excluído neste momento,\r"
    "porque se encontra logado no sistema!!!\r"
    "Volte e entre com outra conta do nível administrador para poder executar esta ação...");
const QString TFrmUsuario::kUserDeleted = QStringLiteral("Usuário excluido com sucesso...");

namespace {

// Runs last whenever the user row is written (by "&Salvar" or by a move of the locator):
// a typed password becomes its Argon2id hash, in Senha and ConfSenha alike, so no plain
// password reaches the database. A confirmation equal to the password gets the very same
// hash text, so the row saved again unchanged still passes the equality check; one that
// differs gets a hash of its own and keeps differing. Stored hashes are left as they are.
class PasswordHashing : public QObject, public DataLink
{
public:
    PasswordHashing(DataSource* ds, QObject* parent) : QObject(parent), m_ds(ds)
    {
        ds->addLink(this);
    }
    ~PasswordHashing() override
    {
        if (m_ds)
            m_ds->removeLink(this);
    }

    void updateRecord() override
    {
        Table* t = m_ds ? m_ds->table() : nullptr;
        if (!t || !t->isEditing() || !t->modified())
            return;
        Field& senha = t->fieldByName("Senha");
        Field& conf = t->fieldByName("ConfSenha");
        const QString typed = senha.asString();
        const QString typedConf = conf.asString();
        QString newSenha = typed;
        if (!typed.isEmpty() && !password::isHash(typed))
            newSenha = password::hash(typed);
        QString newConf = typedConf;
        if (!typedConf.isEmpty() && !password::isHash(typedConf)) {
            if (typedConf == typed || password::verify(typedConf, newSenha))
                newConf = newSenha;
            else
                newConf = password::hash(typedConf);
        }
        if (newSenha != typed)
            senha.setText(newSenha);
        if (newConf != typedConf)
            conf.setText(newConf);
    }

private:
    QPointer<DataSource> m_ds;
};

} // namespace

TFrmUsuario::TFrmUsuario(QWidget* parent) : RegisterForm(parent)
{
    setObjectName("FrmUsuario");
    setWindowTitle(QStringLiteral("...::: VARKO - Cadastro de Usuário :::..."));

    TbUsu = new Table(Conect(), "TbCadUso", this);
    TbUsu->setObjectName("TbUsu");
    TbUsu->addField("Codigo").setReadOnly(true).setDisplayFormat("00000");
    for (const char* c : {"Nome", "Login", "Senha", "ConfSenha", "Acesso"})
        TbUsu->addField(c);
    TbUsu->setIndexFieldNames("Nome");
    DSUsuario = new DataSource(TbUsu, this);
    DSUsuario->setObjectName("DSUsuario");

    QWidget* area = body();
    auto edit = [&](DbEdit*& box, const char* name, const char* column) {
        box = new DbEdit(area);
        box->setObjectName(name);
        box->setDataSource(DSUsuario);
        box->setDataField(column);
        box->setCharCase(CharCase::Upper);
    };
    edit(TxtCodUsu, "TxtCodUsu", "Codigo");
    edit(TxtNomUsu, "TxtNomUsu", "Nome");
    edit(TxtLogin, "TxtLogin", "Login");
    edit(TxtSenha, "TxtSenha", "Senha");
    edit(TxtConf, "TxtConf", "ConfSenha");
    TxtSenha->setPasswordChar('*');
    TxtConf->setPasswordChar('*');
    TxtCodUsu->setMaximumWidth(90);
    TxtAcesso = new DbComboBox(area);
    TxtAcesso->setObjectName("TxtAcesso");
    TxtAcesso->addItems(
        {QStringLiteral("AVANÇADO"), QStringLiteral("MÉDIO"), QStringLiteral("BÁSICO")});
    TxtAcesso->setDataSource(DSUsuario);
    TxtAcesso->setDataField("Acesso");
    TxtAcesso->setCharCase(CharCase::Upper);
    // After the bound controls, so it sees what they wrote.
    new PasswordHashing(DSUsuario, this);

    auto* g = new QGridLayout(area);
    auto label = [&](const char* text, QWidget* buddy, int row, int column) {
        auto* l = new QLabel(QString::fromUtf8(text), area);
        l->setBuddy(buddy);
        g->addWidget(l, row, column);
    };
    label("Código", TxtCodUsu, 0, 0);
    g->addWidget(TxtCodUsu, 1, 0);
    label("Nome", TxtNomUsu, 2, 0);
    g->addWidget(TxtNomUsu, 3, 0, 1, 3);
    label("Login", TxtLogin, 4, 0);
    g->addWidget(TxtLogin, 5, 0, 1, 3);
    label("Senha", TxtSenha, 6, 0);
    label("Confirma", TxtConf, 6, 1);
    label("Acesso", TxtAcesso, 6, 2);
    g->addWidget(TxtSenha, 7, 0);
    g->addWidget(TxtConf, 7, 1);
    g->addWidget(TxtAcesso, 7, 2);
    g->setRowStretch(8, 1);

    bindCycle(
        {TbUsu, DSUsuario, TxtCodUsu, "TxtLocUsu", QStringLiteral("Localizar Usuário:"), "Nome"});
    TxtLocUsu = Locator;

    setTabChain({TxtCodUsu, TxtNomUsu, TxtLogin, TxtSenha, TxtConf, TxtAcesso, BdcNovo, BdcSalvar,
                 BdcAlterar, BdcExcluir, BdcCancelar, TxtLocUsu});
    enterMovesFocus({TxtCodUsu, TxtNomUsu, TxtLogin, TxtSenha, TxtConf, TxtAcesso});
    resize(520, 300);
}

QList<QWidget*> TFrmUsuario::requiredControls() const
{
    // The confirmation is not among them: an empty one fails the comparison instead.
    return {TxtNomUsu, TxtLogin, TxtSenha, TxtAcesso};
}

bool TFrmUsuario::checkSave()
{
    // What was typed, character for character, before any hashing.
    if (TxtSenha->text() == TxtConf->text())
        return true;
    msg::information(kPasswordMismatch);
    TxtSenha->setFocus();
    // Both columns of the row are emptied, not only the boxes: a row nobody typed into is
    // put into edit for it first, as typing would.
    if (!TxtSenha->dataLink().edit())
        return false;
    TxtSenha->clear();
    TxtConf->clear();
    TxtSenha->dataLink().write();
    TxtConf->dataLink().write();
    return false;
}

bool TFrmUsuario::checkDelete()
{
    const QString logged = m_mainStatusBar ? m_mainStatusBar->panelText(1) : QString();
    if (!m_mainStatusBar || TxtLogin->text() != logged)
        return true;
    msg::information(kLoggedIn);
    TxtLocUsu->setFocus();
    TxtLocUsu->dropDown();
    return false;
}

} // namespace varko
