// The message boxes a person meets, word for word: where each is shown, its kind, its title
// and its text ("\r" is the line break, doubled blanks and accents as written). The form
// tests drive a form until it shows the box and compare what the seam of
// controls/MessageBox.h recorded with the row here, never with the program's own constants,
// so a reworded text, another kind or another title fails them.
#pragma once

#include "controls/MessageBox.h"

#include <QString>
#include <QTest>

namespace varko::msg::testing {

// QCOMPARE needs an == for the type it compares, and finds this one by argument-dependent lookup
// because it sits in the same namespace as Shown; the same holds for toString below. Moving either
// to varko::test would hide it from QCOMPARE. The three fields read here are what a form test
// checks: a field added to Shown goes unnoticed until it is compared here, and a failure stays
// hard to read until toString prints it too.
inline bool operator==(const Shown& a, const Shown& b)
{
    // The texts are compared whole and exactly, with no trimming and no folding of case, accents
    // or line breaks. A box that breaks its line with "\n" differs from a row with "\r", and "Esse
    // campo" differs from the "Esse  campo" of TFrmCadTS.TxtSIClick. A row that still holds "%1"
    // does not equal a box whose text had the value put in, so the test must fill the row before
    // it compares.
    return a.kind == b.kind && a.title == b.title && a.text == b.text;
}

// How QCOMPARE prints a box: kind, title and text.
inline char* toString(const Shown& s)
{
    // The number of the msg::Kind enumerator is the index, so the words must stand in the order of
    // the enum in controls/MessageBox.h, counted from 0: a kind whose number is 2 prints as
    // "error". The index is not checked against the four entries. A kind added to the enum
    // therefore needs its word here at the same position, and reordering the enum means reordering
    // this list.
    static const char* const kinds[] = {"information", "warning", "error", "question"};
    // The arg call with three values replaces the markers in one pass, so a "%1" that belongs to
    // the box's own text is printed as it stands: an unfilled "ReceiptMail: sent" row still ends
    // in "Recibo enviado para %1.", which tells the reader that the test forgot to fill it.
    // QTest::toString returns an array made with new[], which QCOMPARE deletes after printing; a
    // direct caller has to delete[] it. Qt Test may shorten a long text in its output, while the
    // comparison above covers the whole text.
    return QTest::toString(QString("%1 | %2 | %3").arg(kinds[int(s.kind)], s.title, s.text));
}

} // namespace varko::msg::testing

namespace varko::test {

// An aggregate filled by position, so the order of the members is part of the format of the table.
// Title and text have the same type: swapping them here or in a row still compiles and shows up
// only as a failed comparison. The members are plain pointers to string literals, which live as
// long as the program, so a row owns nothing and can be copied freely; messageBox makes the
// QStrings when a test asks for them.
struct MessageRow
{
    // The key that messageBox searches for, matched exactly, with case, blanks and accents. It
    // must be unique in the table: with two equal keys the first row is returned and the second is
    // never reached. The form's name belongs to the key because handler names repeat, as
    // BdcOkClick does in TFrmEtapaOS, TFrmLaudo and TFrmConfiguracoes. Renaming a key means
    // changing the tests that ask for it, and the compiler does not point them out.
    const char* where; // form and handler, and the case when the handler shows several
    // Not to be inferred from the case, since similar refusals differ in kind: "not AVANÇADO" is
    // an Error in TFrmEtapaOS.BdcOkClick but Information in TFrmCaixaDia.BdcReabrirClick. A new
    // row takes the kind that its own handler shows, not the one of a similar row.
    msg::Kind kind;
    // Usually kUsualTitle. Two rows of the work form, TFrmOS.ExcluirServioClick and
    // TFrmOS.Image1Click, spell out a title of their own, and replacing those with the constant
    // would make their comparisons fail.
    const char* title;
    // UTF-8, handed out by messageBox as it stands, markers included. What a marker means depends
    // on the row: in "ReceiptMail: no server" "%1" is the server and "%2" the port, in
    // "ReceiptMail: client address not valid" they are the client and the address, and in
    // "ReceiptMail: sent before" the time of sending and the address. Fill two markers with one
    // arg call of two values; with chained calls, a "%2" inside the first value would be replaced
    // by the second. A row that leaves the text out gets a null pointer, which becomes a null
    // QString and equals an empty text.
    const char* text;
};

// A copy kept by hand: when the program's title changes, this line has to change as well, and
// until then the rows that use it fail. As an inline constexpr pointer it is one object for all
// the sources that include the header, and it must stay above the table, whose rows name it.
inline constexpr const char* kUsualTitle = "Talvex Software";

// Neighbouring literals are joined with nothing between them, so the blank at a break must stay
// inside the quotes: "com o " and "administrador..." would otherwise give "com oadministrador...".
// Rows without a marker fix the test's data. The cash question expects 100,00 and counts 50,00, so
// its difference is 50,00 - 100,00 = -50,00. The IMEI ends in 2, but its first 14 digits give a
// Luhn sum of 49, which calls for a 1, so the check refuses it. Rows may be added anywhere: the
// loop takes the array's own size, and no end marker is needed.
inline const MessageRow kMessageTable[] = {
    // The login form.
    {"TFrmLogin.BdcEntrarClick: no login", msg::Kind::Information, kUsualTitle,
     "O login do usuário deve ser informado!"},
    {"TFrmLogin.BdcEntrarClick: no password", msg::Kind::Information, kUsualTitle,
     "A senha do usuário deve ser informada..."},
    {"TFrmLogin.BdcEntrarClick: wrong password", msg::Kind::Error, kUsualTitle,
     "A senha do usuário esta incorreta...\rRedigite a senha ou entre em contato com o "
     "administrador..."},
    {"TFrmLogin.VerificaTimer: third wrong password", msg::Kind::Warning, kUsualTitle,
     "Tentativas de acesso excedidas.\rPrecione a tecla Enter ou clique em Ok para encerrar."},

    // The main window.
    {"TFrmPrincipal.CalculadoraExecute: no calculator", msg::Kind::Error, kUsualTitle,
     "Não foi possível iniciar a calculadora.\rNenhum programa de calculadora foi encontrado "
     "neste computador."},
    {"TFrmPrincipal.TecladoExecute: no on-screen keyboard", msg::Kind::Error, kUsualTitle,
     "Não foi possível iniciar o teclado virtual.\rNenhum programa de teclado virtual foi "
     "encontrado neste computador."},
    {"TFrmAbout.Label14Click: no browser", msg::Kind::Error, kUsualTitle,
     "Não foi possível abrir o navegador de internet.\rVerifique se há um navegador "
     "instalado e definido como padrão neste computador."},
    {"TFrmPrincipal.EnviarExecute", msg::Kind::Information, kUsualTitle,
     "Formulário não liberado para este sistema!!!\rSe desejar incluir Contas a Receber neste "
     "sistema,\rfavor entrar em contato com Talvex Software."},
    {"TFrmPrincipal.CadUsuExecute: not AVANÇADO", msg::Kind::Information, kUsualTitle,
     "Você não tem permissão para acessar este formulário!!!"},
    {"TFrmPrincipal.EncerrarSistemaExecute", msg::Kind::Question, kUsualTitle,
     "A T E N Ç Ã O ! ! !\rRealmente deseja encerrar o sistema ? ? ?"},

    // The editing cycle of the three registers.
    {"RegisterForm.BdcExcluirClick: no row shown", msg::Kind::Information, kUsualTitle,
     "Não existe cadastro selecionado para ser excluido...\rVolte e selecione o cadastro que "
     "deseja exluir..."},
    {"RegisterForm.BdcExcluirClick: question", msg::Kind::Question, kUsualTitle,
     "A T E N Ç Ã O...\rDeseja realmente excluir este registro?"},
    {"RegisterForm.BdcExcluirClick: deleted", msg::Kind::Information, kUsualTitle,
     "Registro excluido com sucesso..."},
    {"RegisterForm.BdcCancelarClick", msg::Kind::Question, kUsualTitle,
     "A T E N Ç Ã O ! ! !\rRealmente deseja cancelar esta ação???"},

    // The client register.
    {"TFrmCadCliente.BdcSalvarClick: missing data", msg::Kind::Information, kUsualTitle,
     "Dados Insuficiente para realizar o cadastro!"},
    {"TFrmCadCliente.BdcOrdensClienteClick: no client", msg::Kind::Information, kUsualTitle,
     "Localize o cliente antes de ver as suas ordens de serviço."},
    {"TFrmCadCliente.checkDelete: one open order", msg::Kind::Question, kUsualTitle,
     "Este cliente tem 1 ordem de serviço em aberto.\rDeseja excluí-lo assim mesmo?"},
    // "%1": how many.
    {"TFrmCadCliente.checkDelete: several open orders", msg::Kind::Question, kUsualTitle,
     "Este cliente tem %1 ordens de serviço em aberto.\rDeseja excluí-lo assim mesmo?"},
    {"TFrmCadCliente.BdcEMailClick: no address", msg::Kind::Information, kUsualTitle,
     "O sistema não pode encontrar nenhum endereço de e-mail!!!"},
    // A typed number whose check digits do not agree: refused when the box is left and on
    // "&Salvar", the text kept in the box.
    {"TFrmCadCliente.TxtCPFCadCliente: wrong CPF", msg::Kind::Error, kUsualTitle,
     "CPF inválido!\rConfira o número digitado."},
    {"TFrmCadCliente.TxtCNPJCadCliente: wrong CNPJ", msg::Kind::Error, kUsualTitle,
     "CNPJ inválido!\rConfira o número digitado."},
    // A number another client holds: a warning, not a refusal (with the clients the tests
    // store first).
    {"TFrmCadCliente.TxtCPFCadClienteExit: held by ANA MARIA", msg::Kind::Warning, kUsualTitle,
     "Este CPF já está cadastrado para o cliente ANA MARIA (código 00001).\rConfira se não é o "
     "mesmo cliente."},
    {"TFrmCadCliente.TxtCNPJCadClienteExit: held by BETA LTDA", msg::Kind::Warning, kUsualTitle,
     "Este CNPJ já está cadastrado para o cliente BETA LTDA (código 00001).\rConfira se não é "
     "o mesmo cliente."},

    // The user register.
    {"TFrmUsuario.BdcSalvarClick: missing data", msg::Kind::Information, kUsualTitle,
     "Dados insuficiente para salvar o cadastro...\rVolte e preencha os campos pendentes..."},
    {"TFrmUsuario.BdcSalvarClick: passwords differ", msg::Kind::Information, kUsualTitle,
     "A senha do usuário não confere\rVolte e rediguite as senhas"},
    {"TFrmUsuario.BdcExcluirClick: logged-in user", msg::Kind::Information, kUsualTitle,
     "Este usuário não pode ser excluído neste momento,\rporque se encontra logado no "
     "sistema!!!\rVolte e entre com outra conta do nível administrador para poder executar "
     "esta ação..."},
    {"TFrmUsuario.BdcExcluirClick: deleted", msg::Kind::Information, kUsualTitle,
     "Usuário excluido com sucesso..."},

    // The service-type register.
    {"TFrmCadTS.BdcSalvarClick: missing data", msg::Kind::Information, kUsualTitle,
     "Dados Insuficiente para realizar o cadastro!"},
    {"TFrmCadTS.TxtSIClick", msg::Kind::Information, kUsualTitle,
     "Esse  campo não pode ser alterado!\rVocê pode alterar somente os campos Vlr. sem Margem "
     "e a Margem de lucro (se existir)."},

    // The service-order opening.
    {"TFrmAbrtOS.BdcSalvarClick: missing data", msg::Kind::Information, kUsualTitle,
     "Dados Insuficiente para realizar o cadastro!"},
    {"TFrmAbrtOS.FormClose: order not stored", msg::Kind::Question, kUsualTitle,
     "A Ordem de Serviço não foi gravada.\rFechar assim mesmo e descartar o que foi digitado?"},

    // The order-number prompt.
    {"TFrmConclusaoOS.TxtNOSExit: empty", msg::Kind::Information, kUsualTitle,
     "Informe o número da OS!!!"},
    {"TFrmConclusaoOS.TxtNOSExit: no open order", msg::Kind::Information, kUsualTitle,
     "O número da OS que você\rdigitou não é válido ou não existe!"},

    // The work form.
    {"TFrmOS.FormShow: no open order", msg::Kind::Error, kUsualTitle,
     "Ordem de Serviço não encontrada!!!\rTente novamente mais tarde"},
    // "%1": the number of the work form that is open.
    {"TFrmOS.bringOpenToFront: another work form open", msg::Kind::Information, kUsualTitle,
     "A Ordem de Serviço %1 já está aberta.\rConclua ou feche essa OS antes de abrir outra."},
    {"TFrmOS.SalvarClick: question", msg::Kind::Question, kUsualTitle,
     "Você confirma esta Ordem de Serviço ???\r\rObs. Uma vez confirmada a OS, você não poderá "
     "cancelar ou incluir novos serviços.\rSó clique em \"SIM\" se tiver ceteza que não "
     "necessitará alterar os serviços !!!"},
    {"TFrmOS.SalvarClick: confirmed", msg::Kind::Information, kUsualTitle,
     "Ordem de Serviço confirmada.\rCadastre agora as condições de pagamento."},
    {"TFrmOS.ExcluirServio1Click: first wrong password", msg::Kind::Warning, kUsualTitle,
     "Senha inválida!\rVocê tem mais 2 tentativas!"},
    {"TFrmOS.ExcluirServio1Click: second wrong password", msg::Kind::Warning, kUsualTitle,
     "Senha inválida!\rÚltima tentativa!"},
    {"TFrmOS.ExcluirServioClick", msg::Kind::Question, "Talvex Informática",
     "A T E N Ç Ã O ! ! !\rDeseja excluir o serviço da OS ??"},
    // With the maker's e-mail and web addresses that the work form's tests set.
    {"TFrmOS.Image1Click", msg::Kind::Information, "Software",
     "--------------------------------------------------------\r"
     "                 TECLAS DE ATALHO                       \r"
     "--------------------------------------------------------\r"
     " F2 - Incluir serviços\r"
     " F3 - Confirma Ordem de Serviço\r"
     " F4 - Cancela e fecha o formulário de OS\r"
     "F11 - Excluir serviços\r"
     "\r"
     " F6 - Opções de Pagamento\r"
     " F8 - Gerar Parcelas\r"
     "\r"
     "--------------------------------------------------------\r"
     "\r"
     "Talvex Software\r"
     "contato@talvex.com.br\r"
     "www.talvex.com.br\r"
     "\r"
     "--------------------------------------------------------"},

    // The add-item dialog.
    {"TFrmIncluirItenComp.BdcOkClick: no quantity", msg::Kind::Information, kUsualTitle,
     "A quantidade de serviço deve ser informada."},

    // The payment form.
    {"TFrmFormaPgto.TxtOpPgtoExit: A PRAZO", msg::Kind::Warning, kUsualTitle,
     "OS a prazo não esta disponível no momento..."},
    {"TFrmFormaPgto.ConfirmaClick: missing data", msg::Kind::Warning, kUsualTitle,
     "Dados insuficiente para confirmar a forma de pagamento!"},

    // The report preview.
    {"ReportPreview.print: no printer", msg::Kind::Question, kUsualTitle,
     "Nenhuma impressora está configurada neste computador.\rPara instalar uma, abra as "
     "configurações de impressoras do sistema ou o endereço http://localhost:631 no "
     "navegador.\r\rDeseja salvar o relatório em PDF?"},
    // (the page setup of a report on paper of 100 × 100 mm, upright)
    {"ReportPreview.printerSetup: the report's own paper", msg::Kind::Information, kUsualTitle,
     "Este relatório é impresso sempre no papel dele, de 100 × 100 mm, em pé: as páginas "
     "dele são desenhadas nessa medida, e o papel não pode ser trocado.\rA impressora e o "
     "número de cópias são escolhidos ao imprimir."},

    // The stages of an order, shown by the handler guard's error box; for the order 00001.
    {"TFrmOS.InserirClick: cancelled", msg::Kind::Error, kUsualTitle,
     "A Ordem de Serviço 00001 está cancelada.\rNão é possível incluir serviços numa OS "
     "cancelada."},
    {"TFrmIncluirItenComp.BdcOkClick: cancelled", msg::Kind::Error, kUsualTitle,
     "A Ordem de Serviço 00001 está cancelada.\rNão é possível incluir serviços numa OS "
     "cancelada."},
    {"TFrmOS.SalvarClick: cancelled", msg::Kind::Error, kUsualTitle,
     "A Ordem de Serviço 00001 está cancelada.\rNão é possível receber o pagamento de uma OS "
     "cancelada."},
    {"TFrmOS.OpodePagamentoClick: cancelled", msg::Kind::Error, kUsualTitle,
     "A Ordem de Serviço 00001 está cancelada.\rNão é possível receber o pagamento de uma OS "
     "cancelada."},
    {"TFrmFormaPgto.ConfirmaClick: cancelled", msg::Kind::Error, kUsualTitle,
     "A Ordem de Serviço 00001 está cancelada.\rNão é possível receber o pagamento de uma OS "
     "cancelada."},
    {"TFrmEtapaOS.BdcOkClick: not AVANÇADO", msg::Kind::Error, kUsualTitle,
     "Você não tem permissão para cancelar a Ordem de Serviço 00001 nem para desfazer o seu "
     "cancelamento!!!\rSomente um usuário com acesso AVANÇADO pode fazê-lo."},
    {"TFrmEtapaOS.BdcOkClick: paid", msg::Kind::Error, kUsualTitle,
     "A Ordem de Serviço 00001 já foi paga e não pode ser cancelada."},
    {"TFrmEtapaOS.BdcOkClick: not paid", msg::Kind::Error, kUsualTitle,
     "A Ordem de Serviço 00001 ainda não foi paga.\rEla passa para \"Entregue\" quando o "
     "pagamento é confirmado."},
    {"TFrmEtapaOS.BdcOkClick: missing order", msg::Kind::Error, kUsualTitle,
     "A Ordem de Serviço 00001 não existe.\rNada foi gravado."},

    // The day's cash and the period's revenue ("Financeiro").
    {"TFrmCaixaDia.BdcFecharClick: bad amount", msg::Kind::Warning, kUsualTitle,
     "Valor inválido em \"Fundo de caixa\": \"dez\".\rDigite um valor como 150,00."},
    {"TFrmCaixaDia.BdcFecharClick: nothing counted", msg::Kind::Warning, kUsualTitle,
     "Digite o dinheiro contado no caixa para fechá-lo."},
    {"TFrmCaixaDia.BdcFecharClick: question", msg::Kind::Question, kUsualTitle,
     "Fechar o caixa de 12/12/2026?\rDinheiro esperado: R$100,00\rDinheiro contado: R$50,00\r"
     "Diferença: -R$50,00"},
    {"TFrmCaixaDia.BdcFecharClick: closed earlier", msg::Kind::Information, kUsualTitle,
     "O caixa de 12/12/2026 já foi fechado em 12/12/2026 18:00 por ANA.\rO fechamento mostrado "
     "é esse; nada foi gravado de novo."},
    {"TFrmCaixaDia.BdcReabrirClick: question", msg::Kind::Question, kUsualTitle,
     "Reabrir o caixa de 12/12/2026?\rO fechamento fica guardado como reaberto."},
    {"TFrmCaixaDia.BdcReabrirClick: not AVANÇADO", msg::Kind::Information, kUsualTitle,
     "Você não tem permissão para reabrir o caixa!!!\rSomente um usuário com acesso AVANÇADO "
     "pode fazê-lo."},
    {"TFrmCaixaDia.BdcReabrirClick: reopened elsewhere", msg::Kind::Error, kUsualTitle,
     "Este fechamento de caixa já foi reaberto em outro computador."},
    {"TFrmReceitas.BdcAtualizarClick: bad period", msg::Kind::Warning, kUsualTitle,
     "A data final é anterior à data inicial.\rCorrija o período."},
    {"TFrmReceitas.BdcCsvClick: written", msg::Kind::Information, kUsualTitle,
     "Arquivo gravado:\rreceitas.csv"},
    {"TFrmReceitas.BdcCsvClick: failed", msg::Kind::Error, kUsualTitle,
     "Não foi possível gravar o arquivo pasta/receitas.csv:\r%1"},

    // The warranty return of the order desk (TFrmRetornoGarantia), from order 00001 delivered
    // on 10/11/2026.
    {"TFrmRetornoGarantia.BdcOkClick: warranty ended", msg::Kind::Error, kUsualTitle,
     "A garantia do serviço \"LIMPEZA\" terminou em 10/12/2026.\rEle não pode voltar em "
     "garantia; nada foi gravado."},
    {"TFrmRetornoGarantia.BdcOkClick: no warranty", msg::Kind::Error, kUsualTitle,
     "O serviço \"FORMATAÇÃO\" não tem garantia com data (\"Sem garantia\").\rEle não pode "
     "voltar em garantia; nada foi gravado."},
    {"TFrmRetornoGarantia.BdcOkClick: no item", msg::Kind::Error, kUsualTitle,
     "Escolha os serviços que voltam em garantia.\rNada foi gravado."},
    {"TFrmRetornoGarantia.BdcOkClick: not paid", msg::Kind::Error, kUsualTitle,
     "A Ordem de Serviço 00001 ainda não foi paga.\rO retorno em garantia é aberto de uma OS "
     "fechada."},
    {"TFrmRetornoGarantia.BdcOkClick: already in an open return", msg::Kind::Error, kUsualTitle,
     "O serviço \"TROCA DE TELA\" já está no retorno em garantia da OS 00002, ainda aberta.\r"
     "Nada foi gravado."},
    {"TFrmConsultaOS.BdcRetornoGarantiaClick: opened", msg::Kind::Information, kUsualTitle,
     "Aberta a OS %1, retorno em garantia da OS 00001."},

    // The first run of a database (beside the system's own boxes).
    {"FirstAdminDialog.BdcCriarClick: restricted password set elsewhere", msg::Kind::Information,
     kUsualTitle,
     "A senha da área restrita deste banco de dados já foi definida em outro computador.\r"
     "Use a senha definida nele."},

    // The settings page of the receipt's paper.
    {"TFrmConfiguracoes.BdcOkClick: receipt paper not stored", msg::Kind::Warning, kUsualTitle,
     "Não foi possível gravar o papel do recibo no arquivo de configurações deste computador. "
     "Verifique se a pasta permite gravação."},

    // "Avisar cliente" (work form and desk), and the PIX and WhatsApp settings pages.
    {"avisarCliente: landline", msg::Kind::Warning, kUsualTitle,
     "O telefone \"(81) 3333-4444\" é um telefone fixo, que não recebe WhatsApp.\rCadastre o "
     "celular do cliente."},
    {"avisarCliente: no telephone", msg::Kind::Warning, kUsualTitle,
     "O cliente \"ANA LUIZA\" não tem telefone no cadastro.\rCadastre o celular do cliente com o "
     "DDD para avisá-lo pelo WhatsApp."},
    {"avisarCliente: client not registered", msg::Kind::Warning, kUsualTitle,
     "O cliente \"PEDRO NINGUÉM\" da Ordem de Serviço 00004 não está no cadastro de clientes.\r"
     "Cadastre o cliente com o celular para avisá-lo pelo WhatsApp."},
    {"avisarCliente: no area code", msg::Kind::Warning, kUsualTitle,
     "O telefone \"98765-4321\" está sem o DDD.\rCadastre o celular com o DDD, por exemplo (11) "
     "98765-4321."},
    {"TFrmConfiguracoes.BdcOkClick: PIX key CPF", msg::Kind::Warning, kUsualTitle,
     "O CPF \"529.982.247-26\" não é válido: os dígitos verificadores não conferem."},
    {"TFrmConfiguracoes.BdcOkClick: PIX receiver name", msg::Kind::Warning, kUsualTitle,
     "Digite o nome de quem recebe o PIX, como o banco o mostra ao cliente."},
    {"TFrmConfiguracoes.BdcOkClick: PIX receiver city", msg::Kind::Warning, kUsualTitle,
     "Digite a cidade de quem recebe o PIX."},
    {"TFrmConfiguracoes.BdcOkClick: WhatsApp text too long", msg::Kind::Warning, kUsualTitle,
     "O texto do aviso pode ter no máximo 1000 caracteres."},
    // The receipt by e-mail ("%1": the address or the server, "%2": the port).
    {"ReceiptMail: sent", msg::Kind::Information, kUsualTitle, "Recibo enviado para %1."},
    {"ReceiptMail: no server", msg::Kind::Error, kUsualTitle,
     "Não foi possível conectar ao servidor de e-mail %1, porta %2.\r"
     "Confira o servidor e a porta nas configurações de e-mail.\rO recibo não foi enviado."},
    {"ReceiptMail: login refused", msg::Kind::Error, kUsualTitle,
     "O servidor de e-mail recusou o usuário ou a senha.\r"
     "Confira-os nas configurações de e-mail.\rO recibo não foi enviado."},
    {"ReceiptMail: recipient refused", msg::Kind::Error, kUsualTitle,
     "O servidor de e-mail recusou o endereço do cliente: %1.\r"
     "Confira o e-mail no cadastro do cliente.\rO recibo não foi enviado."},
    {"ReceiptMail: timeout", msg::Kind::Error, kUsualTitle,
     "O servidor de e-mail %1 não respondeu a tempo.\rTente de novo em alguns minutos.\r"
     "O recibo não foi enviado."},
    {"ReceiptMail: tls", msg::Kind::Error, kUsualTitle,
     "Não foi possível fazer uma conexão segura com o servidor de e-mail %1.\r"
     "Confira a segurança e a porta nas configurações de e-mail.\rO recibo não foi enviado."},
    {"ReceiptMail: cancelled", msg::Kind::Information, kUsualTitle,
     "O envio foi cancelado.\rO recibo não foi enviado."},
    {"ReceiptMail: not configured", msg::Kind::Warning, kUsualTitle,
     "O servidor de e-mail não está configurado.\r"
     "Configure-o em Arquivo > Configurações, na página E-mail."},
    {"ReceiptMail: client without e-mail", msg::Kind::Warning, kUsualTitle,
     "O cliente %1 não tem e-mail no cadastro.\rO recibo não foi enviado."},
    {"ReceiptMail: client address not valid", msg::Kind::Warning, kUsualTitle,
     "O e-mail do cliente %1 não é um endereço válido: %2.\rCorrija-o no cadastro do cliente."},
    {"ReceiptMail: no password", msg::Kind::Warning, kUsualTitle,
     "A senha do e-mail não está guardada neste computador.\r"
     "Digite-a em Arquivo > Configurações, na página E-mail."},
    {"ReceiptMail: sent before", msg::Kind::Question, kUsualTitle,
     "O recibo desta ordem já foi enviado em %1 para %2.\rEnviar de novo?"},
    {"EmailSettingsPage.BdcTestarClick: logged in", msg::Kind::Information, kUsualTitle,
     "O servidor de e-mail %1 aceitou a conexão e o login."},
    {"EmailSettingsPage.BdcTestarClick: login refused", msg::Kind::Error, kUsualTitle,
     "O servidor de e-mail recusou o usuário ou a senha.\r"
     "Confira-os nas configurações de e-mail."},
    {"EmailSettingsPage.BdcTestarClick: no server", msg::Kind::Error, kUsualTitle,
     "Não foi possível conectar ao servidor de e-mail %1, porta %2.\r"
     "Confira o servidor e a porta nas configurações de e-mail."},
    {"TFrmConfiguracoes.BdcOkClick: e-mail without security", msg::Kind::Warning, kUsualTitle,
     "Sem segurança a senha passaria pela rede sem proteção: só é aceito para um servidor "
     "neste computador.\rEscolha STARTTLS ou TLS."},

    // The equipment taken in and the technician's report.
    {"IntakePanel.checkSerial: bad IMEI 352099001761482", msg::Kind::Warning, kUsualTitle,
     "O número de série \"352099001761482\" tem 15 dígitos, como um IMEI, mas o último dígito "
     "não confere.\rConfira o IMEI na etiqueta do aparelho ou discando *#06#."},
    {"TFrmOS.BdcLaudoClick: cancelled", msg::Kind::Error, kUsualTitle,
     "A Ordem de Serviço 00001 está cancelada.\rNão é possível alterar o equipamento nem o laudo "
     "de uma OS cancelada."},
    {"TFrmLaudo.BdcOkClick: changed elsewhere", msg::Kind::Error, kUsualTitle,
     "Este registro foi alterado ou excluído por outro usuário depois de ser lido. As alterações "
     "não foram gravadas; feche e abra novamente para ver os dados atuais."},
    {"TFrmLaudo.BdcOkClick: taken in elsewhere", msg::Kind::Error, kUsualTitle,
     "O equipamento desta Ordem de Serviço foi gravado por outro usuário depois de ser lido. As "
     "alterações não foram gravadas; feche e abra novamente para ver os dados atuais."},
};

// The box of the row shown at `where`, to compare with what the seam recorded.
inline msg::testing::Shown messageBox(const QString& where)
{
    // A plain search from the top that stops at the first equal key. Keys are decoded as UTF-8
    // because some hold accents: the "Ç" of "not AVANÇADO" is two bytes, and read as Latin-1 it
    // would become two characters and never match. The braces fill Shown by position, so its
    // members must keep the order kind, title, text. For "TFrmConclusaoOS.TxtNOSExit: empty" the
    // result is Information, the usual title and "Informe o número da OS!!!". It is a fresh value,
    // so a test can fill the markers in its text without touching the table.
    for (const MessageRow& row : kMessageTable)
        if (QString::fromUtf8(row.where) == where)
            return {row.kind, QString::fromUtf8(row.title), QString::fromUtf8(row.text)};
    // Reached when no key matches, as with a misspelt, renamed or empty `where`. That is a mistake
    // in the test or the table and not in the form, so it ends the whole test process, and the
    // test functions still to come do not run; an empty box returned instead would look like a
    // wrong message from the form. The format is printf's, hence qUtf8Printable, whose temporary
    // bytes last until the end of this statement.
    qFatal("no message box \"%s\" in the table", qUtf8Printable(where));
    // Not reached, since qFatal does not return. It gives the path after the loop a value, so that
    // the function is complete even for a compiler that does not know this; no caller gets to see
    // an empty Shown from here.
    return {};
}

} // namespace varko::test
