// The main window: its layout, and its four buttons, each opening one form
// at a time modally, with the form's program-wide reference set while it is
// open and empty again once it is freed.
#include "client/untCadEditora.h"
#include "client/untCadEmprestimo.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "client/untMenu.h"
#include "tests/client/FormFixture.h"

#include <QPointer>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

class MenuTest : public FormFixture {
protected:
    TfrmMenu menu;

    MenuTest() {
        menu.show();
        menu.activateWindow();
    }
};

TEST_F(MenuTest, IsLaidOutAsTheDeskKnowsIt) {
    EXPECT_EQ(menu.windowTitle(), QStringLiteral("Sistema de Bibliotecas"));
    EXPECT_EQ(menu.size(), QSize(792, 566));
    EXPECT_EQ(menu.pnlTopo->geometry(), QRect(0, 0, 792, 65));
    const QList<QPair<QToolButton*, QString>> buttons = {{menu.spbEditora, "Editora"},
                                                         {menu.spbLivro, "Livros"},
                                                         {menu.spbPessoa, "Pessoas"},
                                                         {menu.spbEmprestimo, "Empréstimo"}};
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
                    click(static_cast<TfrmHeranca*>(window)->spbSair);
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

} // namespace
