// The key helpers and the form pattern: Enter moves the focus in tab order (skipping what
// cannot take it, also out of memos and editable lists), Esc closes a form only with key
// preview, and the global form reference follows the fresh instance and is cleared on close.
#include "controls/Form.h"
#include "controls/FormRef.h"
#include "controls/Keys.h"
#include "controls/MaskEdit.h"
#include "controls/Skin.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

using namespace varko;

// A tiny form in the system's pattern: public controls with the system's kind of names,
// and its module's global reference.
class TFrmTeste : public Form
{
    Q_OBJECT

public:
    explicit TFrmTeste(bool keyPreview = true, QWidget* parent = nullptr) : Form(parent)
    {
        setWindowTitle(QStringLiteral("...::: VARKO - Teste :::..."));
        setKeyPreview(keyPreview);
        auto* layout = new QVBoxLayout(this);
        TxtNome = new QLineEdit(this);
        TxtOculto = new QLineEdit(this);
        TxtDesabilitado = new QLineEdit(this);
        TxtSemFoco = new QLineEdit(this);
        TxtObs = new QPlainTextEdit(this);
        TxtRico = new QTextEdit(this);
        TxtUF = new QComboBox(this);
        TxtCPF = new MaskEdit(this);
        TxtSite = new QLineEdit(this);
        BdcNovo = new QPushButton(QStringLiteral("&Novo"), this);
        BdcSalvar = new QPushButton(QStringLiteral("&Salvar"), this);
        for (QWidget* w : std::initializer_list<QWidget*>{TxtNome, TxtOculto, TxtDesabilitado,
                                                          TxtSemFoco, TxtObs, TxtRico, TxtUF,
                                                          TxtCPF, TxtSite, BdcNovo, BdcSalvar})
            layout->addWidget(w);
        TxtOculto->hide();
        TxtDesabilitado->setEnabled(false);
        TxtSemFoco->setFocusPolicy(Qt::NoFocus);
        TxtUF->setEditable(true);
        TxtUF->addItems({QStringLiteral("AC"), QStringLiteral("AL")});
        TxtCPF->setEditMask(QStringLiteral("!###\\.###\\.###\\-##;1;_"));
        // The site box has no Enter handler, as in the client register.
        enterMovesFocus({TxtNome, TxtOculto, TxtDesabilitado, TxtObs, TxtRico, TxtUF, TxtCPF});
        connect(BdcNovo, &QPushButton::clicked, this, [this] { ++novoClicks; });
        connect(BdcSalvar, &QPushButton::clicked, this, [this] { ++salvarClicks; });
        connect(this, &Form::closed, this, [this] { ++formCloseRuns; });
    }

    QLineEdit* TxtNome;
    QLineEdit* TxtOculto;
    QLineEdit* TxtDesabilitado;
    QLineEdit* TxtSemFoco;
    QPlainTextEdit* TxtObs;
    QTextEdit* TxtRico;
    QComboBox* TxtUF;
    MaskEdit* TxtCPF;
    QLineEdit* TxtSite;
    QPushButton* BdcNovo;
    QPushButton* BdcSalvar;
    int novoClicks = 0;
    int salvarClicks = 0;
    int formCloseRuns = 0;
};

// The module's global reference (UntTeste.cpp would hold it).
QPointer<TFrmTeste> FrmTeste;

class TstKeys : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void enterMovesFocusInTabOrder();
    void enterInMemoInsertsNoLineBreak();
    void enterInEditableListAddsNoItem();
    void enterWrapsAround();
    void enterSkipsHiddenTabPage();
    void enterWithoutHandlerDoesNothing();
    void installIsIdempotent();
    void escWithKeyPreviewClosesForm();
    void escWithoutKeyPreviewDoesNothing();
    void escInOtherWindowIsLeftAlone();
    void codeCanStillClose();
    void createFormReplacesReference();
    void showModalReturnsWhenFormCloses();
    void showModalOnPlainWidget();
    void skinIsLooksOnly();

private:
    TFrmTeste* openForm(bool keyPreview = true);
};

TFrmTeste* TstKeys::openForm(bool keyPreview)
{
    TFrmTeste* f = createForm(FrmTeste, keyPreview);
    showModeless(f);
    if (!QTest::qWaitForWindowActive(f))
        qWarning("form window not active");
    return f;
}

void TstKeys::cleanup()
{
    if (FrmTeste)
        delete FrmTeste.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TstKeys::enterMovesFocusInTabOrder()
{
    TFrmTeste* f = openForm();
    f->TxtNome->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), f->TxtNome);
    QTest::keyClick(f->TxtNome, Qt::Key_Return);
    // Hidden, disabled and no-focus boxes are skipped.
    QCOMPARE(QApplication::focusWidget(), f->TxtObs);
    QTest::keyClick(f->TxtObs, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(QApplication::focusWidget(), f->TxtRico);
    QTest::keyClick(f->TxtRico, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f->TxtUF);
    QTest::keyClick(f->TxtUF, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f->TxtCPF);
    QTest::keyClick(f->TxtCPF, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f->TxtSite);
    // Shown again and enabled, the boxes take their turn.
    f->TxtOculto->show();
    f->TxtDesabilitado->setEnabled(true);
    f->TxtNome->setFocus();
    QTest::keyClick(f->TxtNome, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f->TxtOculto);
    QTest::keyClick(f->TxtOculto, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f->TxtDesabilitado);
    QCOMPARE(f->novoClicks, 0);
}

void TstKeys::enterInMemoInsertsNoLineBreak()
{
    TFrmTeste* f = openForm();
    f->TxtObs->setFocus();
    QTest::keyClicks(f->TxtObs, "linha");
    QTest::keyClick(f->TxtObs, Qt::Key_Return);
    QCOMPARE(f->TxtObs->toPlainText(), QStringLiteral("linha"));
    QCOMPARE(QApplication::focusWidget(), f->TxtRico);
    QTest::keyClicks(f->TxtRico, "rico");
    QTest::keyClick(f->TxtRico, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(f->TxtRico->toPlainText(), QStringLiteral("rico"));
    // Shift+Enter is Enter too: no soft line break.
    f->TxtObs->setFocus();
    QTest::keyClick(f->TxtObs, Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(f->TxtObs->toPlainText(), QStringLiteral("linha"));
    QCOMPARE(QApplication::focusWidget(), f->TxtRico);
}

void TstKeys::enterInEditableListAddsNoItem()
{
    TFrmTeste* f = openForm();
    f->TxtUF->setFocus();
    f->TxtUF->lineEdit()->clear();
    QTest::keyClicks(f->TxtUF, "SP");
    QTest::keyClick(f->TxtUF, Qt::Key_Return);
    QCOMPARE(f->TxtUF->count(), 2);
    QCOMPARE(f->TxtUF->currentText(), QStringLiteral("SP"));
    QCOMPARE(QApplication::focusWidget(), f->TxtCPF);
}

void TstKeys::enterWrapsAround()
{
    TFrmTeste* f = openForm();
    EnterMovesFocus::install(f->BdcSalvar);
    f->BdcSalvar->setFocus();
    QTest::keyClick(f->BdcSalvar, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f->TxtNome);
    QCOMPARE(nextFocusControl(f->BdcNovo), f->BdcSalvar);
    QCOMPARE(nextFocusControl(f->BdcSalvar), f->TxtNome);
}

void TstKeys::enterSkipsHiddenTabPage()
{
    Form form;
    form.setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(&form);
    auto* tabs = new QTabWidget(&form);
    tabs->setFocusPolicy(Qt::NoFocus);
    auto* page1 = new QWidget;
    auto* page2 = new QWidget;
    auto* a = new QLineEdit(page1);
    auto* b = new QLineEdit(page2);
    tabs->addTab(page1, QStringLiteral("Dados Pessoais"));
    tabs->addTab(page2, QStringLiteral("Dados de Endereço"));
    tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    auto* after = new QPushButton(QStringLiteral("&Novo"), &form);
    layout->addWidget(tabs);
    layout->addWidget(after);
    enterMovesFocus({a, b});
    showModeless(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    a->setFocus();
    QTest::keyClick(a, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), after);
}

void TstKeys::enterWithoutHandlerDoesNothing()
{
    // QDialog would press its first button on Enter; the forms do not.
    TFrmTeste* f = openForm();
    f->TxtSite->setFocus();
    QTest::keyClick(f->TxtSite, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f->TxtSite);
    QCOMPARE(f->novoClicks, 0);
    QVERIFY(f->isVisible());
    // A focused button is pressed by Enter; once the focus has left it, Enter in a box or a
    // closed list presses no button, neither it nor the first one.
    f->BdcSalvar->setFocus();
    QTest::keyClick(f->BdcSalvar, Qt::Key_Return);
    QCOMPARE(f->salvarClicks, 1);
    auto* list = new QComboBox(f);
    list->addItems({QStringLiteral("A"), QStringLiteral("B")});
    list->show();
    for (QWidget* w : std::initializer_list<QWidget*>{f->TxtSite, list}) {
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
    }
    QCOMPARE(f->novoClicks, 0);
    QCOMPARE(f->salvarClicks, 1);
    // Alt+letter clicks its button at once, so the keys typed next reach the box the
    // click gives the focus to.
    connect(f->BdcNovo, &QPushButton::clicked, f, [f] { f->TxtNome->setFocus(); });
    f->TxtSite->setFocus();
    QTest::keyClick(f->TxtSite, Qt::Key_N, Qt::AltModifier);
    QCOMPARE(f->novoClicks, 1);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("ANA"));
    QCOMPARE(f->TxtNome->text(), QStringLiteral("ANA"));
    // A button made default on purpose is pressed by Enter in a box.
    f->BdcNovo->setDefault(true);
    f->TxtSite->setFocus();
    QTest::keyClick(f->TxtSite, Qt::Key_Return);
    QCOMPARE(f->novoClicks, 2);
}

void TstKeys::installIsIdempotent()
{
    QLineEdit box;
    QVERIFY(!EnterMovesFocus::isInstalled(&box));
    EnterMovesFocus* first = EnterMovesFocus::install(&box);
    QCOMPARE(EnterMovesFocus::install(&box), first);
    QCOMPARE(box.findChildren<EnterMovesFocus*>().size(), 1);
    EnterMovesFocus::uninstall(&box);
    QVERIFY(!EnterMovesFocus::isInstalled(&box));
}

void TstKeys::escWithKeyPreviewClosesForm()
{
    TFrmTeste* f = openForm(true);
    QVERIFY(f->keyPreview());
    QPointer<TFrmTeste> instance(f);
    // Esc in a child control that has the focus, memos included.
    f->TxtObs->setFocus();
    QTest::keyClick(f->TxtObs, Qt::Key_Escape);
    QVERIFY(FrmTeste.isNull()); // cleared as the form closes
    QVERIFY(!instance.isNull() && !instance->isVisible());
    QCOMPARE(instance->formCloseRuns, 1);
    QTRY_VERIFY(instance.isNull()); // and the form frees itself
}

void TstKeys::escWithoutKeyPreviewDoesNothing()
{
    TFrmTeste* f = openForm(false);
    QVERIFY(!f->keyPreview());
    f->TxtNome->setFocus();
    QTest::keyClick(f->TxtNome, Qt::Key_Escape);
    QTest::keyClick(f, Qt::Key_Escape);
    QTest::qWait(20);
    QVERIFY(f->isVisible());
    QCOMPARE(FrmTeste.data(), f);
    QCOMPARE(f->formCloseRuns, 0);
    // Switched on later, Esc closes; switched off again, it does not.
    f->setKeyPreview(true);
    f->setKeyPreview(false);
    QTest::keyClick(f->TxtNome, Qt::Key_Escape);
    QVERIFY(f->isVisible());
    f->setKeyPreview(true);
    QTest::keyClick(f->TxtNome, Qt::Key_Escape);
    QVERIFY(FrmTeste.isNull());
}

void TstKeys::escInOtherWindowIsLeftAlone()
{
    TFrmTeste* f = openForm(true);
    QLineEdit other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QTest::keyClick(&other, Qt::Key_Escape);
    QVERIFY(f->isVisible());
    QCOMPARE(FrmTeste.data(), f);
}

void TstKeys::codeCanStillClose()
{
    // Without key preview, reject(), accept() and close() by code still close and free it.
    for (int how = 0; how < 3; ++how) {
        TFrmTeste* f = openForm(false);
        QPointer<TFrmTeste> instance(f);
        if (how == 0)
            f->reject();
        else if (how == 1)
            f->accept();
        else
            f->close();
        QVERIFY2(FrmTeste.isNull(), qPrintable(QString::number(how)));
        QCOMPARE(instance->formCloseRuns, 1);
        QTRY_VERIFY2(instance.isNull(), qPrintable(QString::number(how)));
    }
}

void TstKeys::createFormReplacesReference()
{
    TFrmTeste* first = openForm();
    QCOMPARE(FrmTeste.data(), first);
    QPointer<TFrmTeste> firstRef(first);
    TFrmTeste* second = createForm(FrmTeste, true);
    QVERIFY(second != first);
    QCOMPARE(FrmTeste.data(), second);
    // The old instance is left alone.
    QVERIFY(!firstRef.isNull());
    QVERIFY(first->isVisible());
    // Closing the old one does not clear the reference to the new one.
    first->close();
    QTRY_VERIFY(firstRef.isNull());
    QCOMPARE(FrmTeste.data(), second);
    delete second;
    QVERIFY(FrmTeste.isNull());
}

void TstKeys::showModalReturnsWhenFormCloses()
{
    // The test's next step is scheduled before the call that blocks.
    bool sawModal = false;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(FrmTeste && FrmTeste->isVisible());
        sawModal = FrmTeste->isModal();
        FrmTeste->TxtNome->setFocus();
        QTest::keyClick(FrmTeste->TxtNome, Qt::Key_Escape);
    });
    const int result = showModal(createForm(FrmTeste, true));
    QVERIFY(sawModal);
    QCOMPARE(result, int(QDialog::Rejected));
    QVERIFY(FrmTeste.isNull());

    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(FrmTeste && FrmTeste->isVisible());
        FrmTeste->accept();
    });
    QCOMPARE(showModal(createForm(FrmTeste, false)), int(QDialog::Accepted));
    QVERIFY(FrmTeste.isNull());
}

void TstKeys::showModalOnPlainWidget()
{
    QPointer<QWidget> plain;
    QTimer::singleShot(0, this, [&] {
        QTRY_VERIFY(plain && plain->isVisible());
        plain->close();
    });
    QWidget* w = createForm(plain);
    QCOMPARE(showModal(w), 0);
    QTRY_VERIFY(plain.isNull()); // freed on close
}

void TstKeys::skinIsLooksOnly()
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QVERIFY(app);
    applySkin(*app);
    QVERIFY(app->styleSheet().contains(QStringLiteral("#000080")));
    QCOMPARE(skin::kNavy.name(), QStringLiteral("#000080"));
    QCOMPARE(skin::kInfo.name(), QStringLiteral("#ffffe1"));
    // The keys behave the same under the skin.
    TFrmTeste* f = openForm();
    skin::setGround(f->TxtSite, skin::Ground::Info);
    QCOMPARE(f->TxtSite->property("varkoGround").toString(), QStringLiteral("info"));
    QCOMPARE(f->TxtSite->palette().color(QPalette::Base), skin::kInfo);
    f->TxtNome->setFocus();
    QTest::keyClick(f->TxtNome, Qt::Key_Return);
    QCOMPARE(QApplication::focusWidget(), f->TxtObs);
    QTest::keyClick(f->TxtObs, Qt::Key_Escape);
    QVERIFY(FrmTeste.isNull());
    app->setStyleSheet(QString());
}

QTEST_MAIN(TstKeys)
#include "tst_keys.moc"
