// The main window: its layout, and its six buttons, each opening one form
// at a time modally, with the form's program-wide reference set while it is
// open and empty again once it is freed; closing it with a record holding
// unsaved changes asks first.
#include "client/untAtrasos.h"
#include "client/untAuditoria.h"
#include "client/untCadEditora.h"
#include "client/untCadEmprestimo.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "client/untDevolucao.h"
#include "client/untMenu.h"
#include "client/untUsuarios.h"
#include "tests/client/FormFixture.h"

#include <QPointer>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// The form's own "Sair" button.
QAbstractButton* sair(QWidget* window) {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text() == QStringLiteral("Sair")) {
            return button;
        }
    }
    ADD_FAILURE() << "no Sair in " << window->windowTitle().toStdString();
    return nullptr;
}

class MenuTest : public FormFixture {
protected:
    TfrmMenu menu{modules};

    MenuTest() {
        menu.show();
        menu.activateWindow();
    }
};

TEST_F(MenuTest, IsLaidOutAsTheDeskKnowsIt) {
    EXPECT_EQ(menu.windowTitle(), QStringLiteral("Sistema de Bibliotecas"));
    // 792 wide, grown to hold the desk's buttons (the last one, the figures', at 759).
    EXPECT_EQ(menu.size(), QSize(829, 566));
    EXPECT_EQ(menu.pnlTopo->geometry(), QRect(0, 0, 829, 65));
    const QList<QPair<QToolButton*, QString>> buttons = {
        {menu.spbEditora, "Editora"},     {menu.spbLivro, "Livros"},
        {menu.spbPessoa, "Pessoas"},      {menu.spbEmprestimo, "Empréstimo"},
        {menu.spbDevolucao, "Devolução"}, {menu.spbAtrasos, "Atrasos"}};
    int left = 0;
    for (const auto& [button, caption] : buttons) {
        EXPECT_EQ(button->text(), caption);
        EXPECT_EQ(button->geometry(), QRect(left, 0, 70, 64)) << caption.toStdString();
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        EXPECT_FALSE(button->icon().isNull());
        left += 69;
    }
    // The panel spans the window as it grows.
    menu.resize(900, 600);
    EXPECT_EQ(menu.pnlTopo->width(), 900);
    screenshot(&menu, QStringLiteral("menu"));
}

TEST_F(MenuTest, EachButtonOpensItsFormModallyAndFreesIt) {
    struct Case {
        QToolButton* button;
        std::function<QWidget*()> reference;
        QString caption;
    };
    const QList<Case> cases = {
        {menu.spbEditora, [] { return frmCadEditora; }, QStringLiteral("Cadastro de Editoras")},
        {menu.spbLivro, [] { return frmCadLivro; }, QStringLiteral("Cadastro de Livros")},
        {menu.spbPessoa, [] { return frmCadPessoa; }, QStringLiteral("Cadastro de Pessoas")},
        {menu.spbEmprestimo, [] { return frmCadEmprestimo; }, QStringLiteral("Empréstimos")},
        {menu.spbDevolucao, [] { return frmDevolucao; }, QStringLiteral("Devolução")},
        {menu.spbAtrasos, [] { return frmAtrasos; }, QStringLiteral("Empréstimos em atraso")},
        {menu.spbUsuarios, [] { return frmUsuarios; }, QStringLiteral("Usuários")},
        {menu.spbAuditoria, [] { return frmAuditoria; }, QStringLiteral("Auditoria")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        // Twice: once left by "Sair", once by the close box; each time a new form.
        for (bool closeBox : {false, true}) {
            QPointer<QWidget> shown;
            script.then([&](QWidget* window) {
                shown = window;
                EXPECT_EQ(c.reference(), window);
                EXPECT_EQ(window->windowTitle(), c.caption);
                EXPECT_EQ(window->parentWidget(), &menu);
                EXPECT_EQ(QApplication::activeModalWidget(), window);
                // The menu takes no input meanwhile.
                EXPECT_TRUE(QApplication::activeModalWidget() != &menu);
                if (closeBox) {
                    window->close();
                } else {
                    click(sair(window));
                }
            });
            click(c.button);
            EXPECT_TRUE(script.finished());
            EXPECT_TRUE(shown.isNull()) << "the form was not freed";
            EXPECT_EQ(c.reference(), nullptr);
        }
    }
    EXPECT_TRUE(takeBoxes().isEmpty());
}

TEST_F(MenuTest, GreysOutWhatTheRoleMayNotUse) {
    EXPECT_EQ(menu.spbAuditoria->text(), QStringLiteral("Auditoria"));
    EXPECT_EQ(menu.spbAuditoria->geometry(), QRect(621, 0, 70, 64));
    EXPECT_FALSE(menu.spbAuditoria->icon().isNull());
    const QList<QToolButton*> buttons = {menu.spbEditora,    menu.spbLivro,      menu.spbPessoa,
                                         menu.spbEmprestimo, menu.spbDevolucao,  menu.spbAtrasos,
                                         menu.spbEtiquetas,  menu.spbParametros, menu.spbUsuarios,
                                         menu.spbAuditoria};
    // One letter a button, in the order above; "." when greyed out.
    const QString all = QStringLiteral("ELPEDALRUA");
    const QList<QPair<QString, QString>> cases = {
        // The catalogue opens read-only for BALCAO.
        {QStringLiteral("BALCAO"), QStringLiteral("ELPEDAL...")},
        {QStringLiteral("ACERVO"), QStringLiteral("EL...AL...")},
        {QStringLiteral("ADMIN"), all},
        {QString(), all}, // no login asked: the embedded engine
    };
    for (const auto& [role, expected] : cases) {
        SCOPED_TRACE(role.toStdString());
        menu.permitirPapel(role);
        QString enabled;
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            enabled += buttons[i]->isEnabled() ? all[i] : QLatin1Char('.');
        }
        EXPECT_EQ(enabled, expected);
    }
}

TEST_F(MenuTest, ClosingWithUnsavedChangesAsksFirst) {
    const QString question = QStringLiteral(
        "Há alterações não salvas em: Editora.\rDeseja sair assim mesmo e perdê-las ?");
    const SeenBox asked{question, QStringLiteral("Confirmação !"), QMessageBox::Warning,
                        QMessageBox::Yes | QMessageBox::No};
    // Nothing pending: it closes without a word.
    EXPECT_TRUE(menu.close());
    EXPECT_TRUE(takeBoxes().isEmpty());
    menu.show();

    // A publisher typed and left in insert by "Sair".
    incluir(dmPrincipal.cdsEditora);
    dmPrincipal.cdsEditoraEDITORA->setAsString(QStringLiteral("ATICA"));
    script.answer(QMessageBox::No);
    EXPECT_FALSE(menu.close());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({asked}));
    EXPECT_EQ(dmPrincipal.cdsEditora.state(), clientdataset::DataSetState::Insert);

    // Posted but never applied counts as well; Yes leaves it.
    dmPrincipal.cdsEditora.post();
    script.answer(QMessageBox::Yes);
    EXPECT_TRUE(menu.close());
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({asked}));
}

} // namespace
