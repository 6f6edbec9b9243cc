// ClientFolio's own start-up, end to end: the program's objects created as
// its entry point creates them, their socket and shared connections to the
// real socket server, which starts the real ServerFolio on demand.
#include "client/ClientProgram.h"
#include "client/untCadEditora.h"
#include "client/untCadEmprestimo.h"
#include "client/untEntrada.h"
#include "platform/socket/SocketConnection.h"
#include "tests/client/FormDriving.h"
#include "tests/socket/RemoteDesk.h"
#include "tests/support/TestDatabase.h"

#include <QProcess>

#include <cerrno>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// The client's port while a test runs; the connections read it when created.
class PortSetting {
public:
    // The old value is read in the initializer list, before the body overwrites the variable, so
    // the destructor has something to put back.
    explicit PortSetting(quint16 port) : old_(qgetenv("FOLIO_SOCKET_PORT")) {
        qputenv("FOLIO_SOCKET_PORT", QByteArray::number(port));
    }
    ~PortSetting() {
        // qgetenv gives an empty array for a variable that is not set as well as for one set to
        // nothing, so an empty old value is restored by removing the variable.
        if (old_.isEmpty()) {
            qunsetenv("FOLIO_SOCKET_PORT");
        } else {
            qputenv("FOLIO_SOCKET_PORT", old_);
        }
    }

private:
    QByteArray old_;
};

// One loan travels the whole way: a refused connection, two login boxes, the save, and then a
// second form over the same link. The order of the locals matters. The port setting must stand
// before the program is created, and at the end the program goes first and the database last.
TEST(ClientFolioRemote, StartsWithoutAServerAndWorksOnceTheSocketServerRuns) {
    TestDatabase database;
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ATICA')"));
    database.exec(
        QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, ESTADO, "
                       "TELEFONE) VALUES (1, 'ANA', 'RUA A', 'CENTRO', 'SANTOS', 'SP', '1332')"));
    database.exec(QStringLiteral(
        "INSERT INTO LIVRO (IDLIVRO, IDEDITORA, LIVRO, QUANTIDADE) VALUES (10, 1, 'IRACEMA', 2)"));
    // Copies 100 and 101 both start as 'D'. The test lends 101 only, so 100 shows at the end that
    // no other copy was touched.
    database.exec(
        QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (100, 10, 1, 'D', DATE '2024-03-01')"));
    database.exec(
        QStringLiteral("INSERT INTO LIVRO_ITEM VALUES (101, 10, 2, 'D', DATE '2024-03-01')"));
    RemoteDesk desk(database.name());
    // Registering does not start the socket server, yet desk.port() can already be read. The
    // client is therefore created for a port where nothing answers until startSocketServer() is
    // called in the script.
    desk.registerServer();
    PortSetting port(desk.port());

    // Nothing listens yet: the start-up needs no server.
    ClientProgram program;
    TfrmMenu& menu = program.menu();
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_EQ(frmMenu, &menu);

    // The steps are used up in order as modal windows open, and a later step can run while an
    // earlier one is still inside a click. The loan form's step is still going when the boxes it
    // raises take the steps after it. All of them must be queued before the menu button is
    // clicked.
    ModalScript script;
    // The loan form first: its first request opens the socket connection,
    // then reads RDMEmprestimo.
    script
        .then([&](QWidget* window) {
            auto* form = static_cast<TfrmCadEmprestimo*>(window);
            EXPECT_EQ(form, frmCadEmprestimo);
            // This request fails with a refused connection. Its error box is closed by the first
            // answer(Ok) below, and the dataset stays closed, which is why the form must offer
            // neither save nor cancel.
            click(form->spbIncluir);
            EXPECT_FALSE(program.modules().emprestimo->cdsEmprestimo.active());
            EXPECT_EQ(buttons(*form), QStringLiteral("IE..."))
                << "nothing to save or cancel on a closed record";

            desk.startSocketServer();
            // The same click now succeeds on the same form. Before it returns, the link is opened
            // and both login steps below have run, so the dataset is already in Insert on the next
            // line.
            click(form->spbIncluir);
            EXPECT_EQ(program.modules().emprestimo->cdsEmprestimo.state(),
                      clientdataset::DataSetState::Insert);
            type(form->DBEdit1, QStringLiteral("1"));
            type(form->edtPesquisaLivro, QStringLiteral("10"));
            QTest::keyClick(form->edtPesquisaLivro, Qt::Key_Return);
            EXPECT_EQ(rowCount(form->DBGrid2), 2);
            // Rows count from 0, so this is the second copy, 101. It is the one whose status has
            // become 'E' at the end.
            clickRow(form->DBGrid2, 1);
            click(form->btnAdicionar);
            EXPECT_EQ(cell(form->dbItens, 0, 1), QStringLiteral("IRACEMA"));
            // Saving raises three boxes in a row, met by the last three answers: Yes to saving, Ok
            // to the success message, No to printing.
            click(form->spbSalvar);
            // Closing the form ends its modal run; only then does the click on the menu button
            // return.
            click(form->spbSair);
        })
        .answer(QMessageBox::Ok)
        // The first request that reaches the server: the login box, a wrong
        // password first, then the desk's own user.
        .then([&](QWidget* window) {
            auto* box = qobject_cast<TfrmEntrada*>(window);
            // ASSERT inside a step leaves the lambda, not the test. It keeps a wrong window from
            // being used through a null pointer.
            ASSERT_NE(box, nullptr) << "the login box";
            EXPECT_FALSE(box->lblErro->isVisible());
            EXPECT_EQ(box->lblUsuario->text(), QStringLiteral("Usuário :"));
            EXPECT_EQ(box->lblSenha->text(), QStringLiteral("Senha :"));
            type(box->edtUsuario, desk.user()->name());
            type(box->edtSenha, QStringLiteral("errada"));
            // Return submits the box. The refusal brings the login box up again, and that second
            // showing is taken by the next step.
            QTest::keyClick(box->edtSenha, Qt::Key_Return);
        })
        .then([&](QWidget* window) {
            auto* box = qobject_cast<TfrmEntrada*>(window);
            ASSERT_NE(box, nullptr) << "the login box again";
            // Only the start of the text is compared, so whatever follows the reason does not
            // matter here.
            EXPECT_TRUE(
                box->lblErro->text().startsWith(QStringLiteral("Usuário ou senha inválidos")))
                << box->lblErro->text().toStdString();
            // The name typed is kept; only the password is typed again.
            EXPECT_EQ(box->edtUsuario->text(), desk.user()->name());
            EXPECT_EQ(box->focusWidget(), box->edtSenha);
            type(box->edtSenha, desk.user()->password());
            QTest::keyClick(box->edtSenha, Qt::Key_Return);
        })
        .answer(QMessageBox::Yes)
        .answer(QMessageBox::Ok)
        .answer(QMessageBox::No);
    // The click blocks while the loan form is open, so everything queued above has been played by
    // the time the next line runs.
    click(menu.spbEmprestimo);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(frmCadEmprestimo, nullptr);
    // Only message boxes are recorded here: four entries for the four answers, while the form and
    // the two login boxes do not appear. The first text is built from ECONNREFUSED by the client's
    // own function rather than written out.
    EXPECT_EQ(script.boxes,
              QList<SeenBox>({defaultErrorBox(socket::socketErrorText(ECONNREFUSED, "connect")),
                              questionBox(QStringLiteral("Deseja salvar o registro ?")),
                              informationBox(QStringLiteral("Dados salvos com êxito !")),
                              questionBox(QStringLiteral("Imprimir comprovante ?"))}));
    EXPECT_EQ(database.rows(QStringLiteral("SELECT IDPESSOA FROM EMPRESTIMO")),
              QList<VariantList>({{1}}));
    // Read from the database itself, so the result does not depend on what the client believes it
    // saved.
    EXPECT_EQ(database.rows(QStringLiteral(
                  "SELECT IDLIVRO_ITEM, STATUS FROM LIVRO_ITEM ORDER BY IDLIVRO_ITEM")),
              QList<VariantList>({{100, QStringLiteral("D")}, {101, QStringLiteral("E")}}));

    // Then a registration form over the same connection.
    script.boxes.clear();
    // No login step is queued this time, because the link opened for the loan form is still logged
    // in.
    script.then([&](QWidget* window) {
        auto* form = static_cast<TfrmCadEditora*>(window);
        // Index 1 searches by name and index 0 by key; "AT" is enough to find ATICA.
        pesquisar(*form, 1, QStringLiteral("AT"));
        EXPECT_EQ(rowCount(form->DBGrid1), 1);
        EXPECT_EQ(cell(form->DBGrid1, 0, 1), QStringLiteral("ATICA"));
        click(form->spbSair);
    });
    click(menu.spbEditora);
    EXPECT_TRUE(script.finished());
    EXPECT_TRUE(script.boxes.isEmpty());
    EXPECT_TRUE(script.unexpected.isEmpty()) << script.unexpected.join("; ").toStdString();
    // The loan form and the publisher form use different server modules, so a count of 1 shows
    // that the second one did not start a process of its own.
    EXPECT_EQ(desk.serverProcesses().size(), 1) << "one ServerFolio serves both modules";
}

// Runs the built client as a separate process. A normal exit with code 1 tells a deliberate end
// from the abort Qt makes when it finds no usable platform.
TEST(ClientFolioProgram, WithoutADisplayItSaysSoAndEnds) {
    QProcess client;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too, because a value such as "offscreen" would let the client start
    // without any display. Only the child's copy of the environment is changed.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    client.setProcessEnvironment(environment);
    client.start(QStringLiteral(FOLIO_CLIENT_PROGRAM), {});
    // A client that came up after all would wait for input and never end; the limit of 30 seconds
    // turns that into a failure.
    ASSERT_TRUE(client.waitForFinished(30000));
    EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(client.exitCode(), 1);
    EXPECT_TRUE(client.readAllStandardError().contains("no display"));
}

} // namespace

namespace {

// A callback takes the place of the login box and gives the same wrong password whenever it is
// asked. The reason for a refusal is handed to the next call, so the third refusal has no call
// left to go to and is shown in a message box.
TEST(ClientFolioRemote, ThreeRefusedLoginsEndTheDeskBeforeAnythingIsServed) {
    TestDatabase database;
    RemoteDesk desk(database.name());
    desk.registerServer();
    desk.startSocketServer();
    PortSetting port(desk.port());
    // Declared before the program, whose callback refers to it, so that it outlives the callback.
    QStringList refusals;
    ClientProgram program([&](const QString& erro) -> std::optional<Entrada::Dados> {
        refusals.append(erro);
        return Entrada::Dados{desk.user()->name(), QStringLiteral("errada")};
    });
    ModalScript script;
    // Queued beforehand because the closing message is modal and appears inside entrar().
    script.answer(QMessageBox::Ok);
    EXPECT_FALSE(program.entrar());
    EXPECT_TRUE(script.finished());
    // An ASSERT, since entries 0 and 2 are read below. Entry 0 is empty because nothing had been
    // refused yet; entry 2 carries the reason of the second refusal.
    ASSERT_EQ(refusals.size(), Entrada::Tentativas);
    EXPECT_TRUE(refusals[0].isEmpty());
    EXPECT_TRUE(refusals[2].startsWith(QStringLiteral("Usuário ou senha inválidos")));
    ASSERT_EQ(script.boxes.size(), 1);
    EXPECT_TRUE(script.boxes[0].text.startsWith(
        QStringLiteral("3 tentativas de entrada sem sucesso: o balcão será fechado.")));
    EXPECT_TRUE(program.entrada().recusada());
    EXPECT_FALSE(program.entrada().entrou());
}

// The user is created with the role ACERVO, but the program is told only name and password. The
// role it reports, and the buttons it enables, must therefore come from the server's answer.
TEST(ClientFolioRemote, TheDeskLogsInAtItsStartAndWorksWithTheRoleTheServerGave) {
    TestDatabase database;
    RemoteDesk desk(database.name(), QStringLiteral("ACERVO"));
    desk.registerServer();
    desk.startSocketServer();
    PortSetting port(desk.port());
    int asked = 0;
    QStringList reasons;
    ClientProgram program([&](const QString& erro) -> std::optional<Entrada::Dados> {
        ++asked;
        reasons.append(erro);
        return Entrada::Dados{desk.user()->name(), desk.user()->password()};
    });
    EXPECT_TRUE(program.entrar());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(program.entrada().papel(), QStringLiteral("ACERVO"));
    // The desk greys out what the role may not change.
    const TfrmMenu& menu = program.menu();
    // With ACERVO the publisher, book and overdue buttons stay usable, and the other six are
    // disabled.
    EXPECT_TRUE(menu.spbEditora->isEnabled());
    EXPECT_TRUE(menu.spbLivro->isEnabled());
    EXPECT_FALSE(menu.spbPessoa->isEnabled());
    EXPECT_FALSE(menu.spbEmprestimo->isEnabled());
    EXPECT_FALSE(menu.spbDevolucao->isEnabled());
    EXPECT_TRUE(menu.spbAtrasos->isEnabled());
    EXPECT_FALSE(menu.spbParametros->isEnabled());
    EXPECT_FALSE(menu.spbUsuarios->isEnabled());
    EXPECT_FALSE(menu.spbAuditoria->isEnabled());
    // A lost link is opened anew, and the desk, which keeps no password,
    // asks for it again, saying why.
    program.modules().principal->sckConexaoServer.close();
    // Opening a dataset needs the link that was just closed, so it is opened again on the way and
    // the callback is asked a second time: asked goes from 1 to 2.
    program.modules().principal->cdsEditora.open();
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(reasons, QStringList({QString(), Entrada::NovaEntrada()}));
    // Who works at the desk is shown, with the way to hand it over.
    EXPECT_EQ(menu.lblUsuario->text(),
              QStringLiteral("Usuário : %1 (ACERVO)").arg(desk.user()->name()));
    // isHidden() is used because the menu is never shown in this test, and isVisible() is false
    // for a child of a window that is not shown.
    EXPECT_FALSE(menu.btnTrocarUsuario->isHidden());
}

TEST(ClientFolioRemote, TrocarUsuarioLogsOutAndInAndAWrongPasswordKeepsTheNameTyped) {
    TestDatabase database;
    RemoteDesk desk(database.name(), QStringLiteral("BALCAO"));
    desk.registerServer();
    desk.startSocketServer();
    PortSetting port(desk.port());
    // The desk's own login box, driven as the librarian types into it.
    ClientProgram program;
    const QString name = desk.user()->name();
    auto typeInto = [](QWidget* window, const QString& user, const QString& password) {
        auto* box = qobject_cast<TfrmEntrada*>(window);
        ASSERT_NE(box, nullptr);
        // A null name means "leave what the box shows". QString() is null, whereas an empty
        // literal would not be and would clear the field.
        if (!user.isNull()) {
            box->edtUsuario->setText(user);
        }
        box->edtSenha->setText(password);
        box->btnEntrar->click();
    };
    ModalScript script;
    script.then([&](QWidget* window) { typeInto(window, name, desk.user()->password()); });
    ASSERT_TRUE(program.entrar());
    TfrmMenu& menu = program.menu();
    menu.show();
    EXPECT_EQ(menu.lblUsuario->text(), QStringLiteral("Usuário : %1 (BALCAO)").arg(name));

    // Handed over: a wrong password first; the box comes back with the name.
    QString kept;
    // Noted while the box is open and checked after the click, when the box has closed.
    bool onPassword = false;
    script.then([&](QWidget* window) { typeInto(window, name, QStringLiteral("errada")); })
        .then([&](QWidget* window) {
            auto* box = qobject_cast<TfrmEntrada*>(window);
            ASSERT_NE(box, nullptr);
            kept = box->edtUsuario->text();
            onPassword = box->focusWidget() == box->edtSenha;
            // The null name leaves the kept one in place, so this login succeeds only if the box
            // really came back with it.
            typeInto(window, QString(), desk.user()->password());
        });
    click(menu.btnTrocarUsuario);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(kept, name);
    EXPECT_TRUE(onPassword) << "only the password is typed again";
    EXPECT_TRUE(program.entrada().entrou());
    EXPECT_EQ(menu.lblUsuario->text(), QStringLiteral("Usuário : %1 (BALCAO)").arg(name));
}

} // namespace

namespace {

// Answers the login box with user and password; what it showed goes to shown.
std::function<void(QWidget*)> logInWith(const QString& user, const QString& password,
                                        QString* shown = nullptr) {
    // The strings are captured by value because the step runs after this function has returned.
    // shown is a bare pointer, so its target must live until the step has run.
    return [user, password, shown](QWidget* window) {
        auto* box = qobject_cast<TfrmEntrada*>(window);
        ASSERT_NE(box, nullptr) << "the login box";
        // A hidden error label counts as no message, whatever text it may still hold.
        if (shown) {
            *shown = box->lblErro->isVisible() ? box->lblErro->text() : QString();
        }
        // Emptied first because the box of a locked desk comes with the user's name filled in.
        box->edtUsuario->clear();
        type(box->edtUsuario, user);
        type(box->edtSenha, password);
        click(box->btnEntrar);
    };
}

// Locks the desk three ways: by idling, by the button, and by the button while the server is down.
// The number of link openings is followed throughout, and each unlocking must add exactly one.
TEST(ClientFolioRemote, AnIdleDeskAndBloquearLockTheDeskUntilItsUserLogsInAgain) {
    TestDatabase database;
    database.exec(QStringLiteral("INSERT INTO EDITORA VALUES (1, 'ATICA')"));
    RemoteDesk desk(database.name(), QStringLiteral("BALCAO"));
    desk.registerServer();
    desk.startSocketServer();
    PortSetting port(desk.port());
    const QString user = desk.user()->name();
    const QString password = desk.user()->password();

    ClientProgram program;
    TfrmMenu& menu = program.menu();
    // The menu is not shown yet, so isVisible() would be false in any case. isVisibleTo() tells
    // whether the button would appear with it.
    EXPECT_FALSE(menu.spbBloquear->isVisibleTo(&menu)) << "nothing to lock before a login";
    ModalScript script;
    script.then(logInWith(user, password));
    ASSERT_TRUE(program.entrar());
    ASSERT_TRUE(script.finished());
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_TRUE(menu.spbBloquear->isVisible());
    EXPECT_EQ(menu.spbBloquear->text(), QStringLiteral("Bloquear"));
    // In the window's lower right corner, whatever its size, beside "Trocar
    // usuário" and never over it.
    for (const QSize size : {menu.size(), QSize(900, 600)}) {
        menu.resize(size);
        // Lets the resize be handled before the positions are read.
        QCoreApplication::processEvents();
        const QRect bloquear = menu.spbBloquear->geometry();
        EXPECT_EQ(bloquear.size(), QSize(70, 64));
        // QRect::right() is the last pixel inside, left + width - 1. In a window 900 wide it must
        // be 888 or more, so at most 11 pixels remain free beside the button; the same holds below
        // it.
        EXPECT_GE(bloquear.right(), size.width() - 12);
        EXPECT_GE(bloquear.bottom(), size.height() - 12);
        ASSERT_TRUE(menu.btnTrocarUsuario->isVisible());
        EXPECT_FALSE(bloquear.intersects(menu.btnTrocarUsuario->geometry()));
        EXPECT_LT(menu.btnTrocarUsuario->geometry().right(), bloquear.left());
    }
    socket::SocketConnection& connection = program.modules().principal->sckConexaoServer;
    // Later checks are relative to this count, so it does not matter how many openings the login
    // took.
    const quint64 opened = connection.openings();

    // Idle for the setting's time: the box asks the user's password again,
    // the user's name filled in; the link was closed meanwhile.
    QString shown;
    QString prefilled;
    script.then([&](QWidget* window) {
        auto* box = qobject_cast<TfrmEntrada*>(window);
        ASSERT_NE(box, nullptr);
        prefilled = box->edtUsuario->text();
        EXPECT_EQ(connection.openings(), opened) << "not yet open again";
        // What the main window shows is covered meanwhile.
        auto* cover = menu.findChild<QLabel*>(QStringLiteral("lblBloqueado"));
        ASSERT_NE(cover, nullptr);
        EXPECT_TRUE(cover->isVisible());
        EXPECT_EQ(cover->geometry(), menu.rect());
        // logInWith() only builds a step; the second pair of parentheses runs it at once on this
        // window.
        logInWith(user, password, &shown)(window);
    });
    // The step is queued before the idle time is set, because the lock comes without a click,
    // while waitFor() lets events run.
    program.bloquearApos(300);
    EXPECT_TRUE(waitFor([&] { return script.finished(); }, 10000)) << "the desk did not lock";
    EXPECT_EQ(shown, Entrada::Bloqueio(user));
    EXPECT_EQ(prefilled, user);
    EXPECT_EQ(menu.findChild<QLabel*>(QStringLiteral("lblBloqueado")), nullptr);
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(connection.openings(), opened + 1) << "a new link, logged in anew";
    // Replaces the idle time of 300 before the next part, where an idle lock would use up steps
    // meant for "Bloquear".
    program.bloquearApos(0);

    // "Bloquear": another user may not open the desk of this one; its user may.
    QString refused;
    // The refusal of OUTRO can be read only at the next showing of the box, so the second step
    // collects it.
    script.then(logInWith(QStringLiteral("OUTRO"), QStringLiteral("qualquer")))
        .then(logInWith(user, password, &refused));
    click(menu.spbBloquear);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(refused, QStringLiteral("Este balcão está aberto por %1: entre como %1, ou feche o "
                                      "balcão e abra-o de novo para entrar com outro usuário.")
                           .arg(user));
    // From opened + 1 to opened + 2: the box was answered twice, but there was one new opening in
    // all.
    EXPECT_EQ(connection.openings(), opened + 2);

    // Locked while the socket server is down: it says why and stays locked
    // until the server answers and its user has logged in.
    desk.stopSocketServer();
    script.boxes.clear();
    script
        .then([&](QWidget* window) {
            auto* box = qobject_cast<QMessageBox*>(window);
            ASSERT_NE(box, nullptr);
            // The text begins with the cause of the failure, which is not compared; only the added
            // last line is.
            EXPECT_TRUE(box->text().endsWith(
                QStringLiteral("\nO balcão continua bloqueado: tente de novo.")))
                << box->text().toStdString();
            EXPECT_NE(menu.findChild<QLabel*>(QStringLiteral("lblBloqueado")), nullptr);
            // The server is started before Ok is clicked, so that the attempt following this box
            // finds it listening.
            desk.startSocketServer();
            box->button(QMessageBox::Ok)->click();
        })
        .then(logInWith(user, password));
    click(menu.spbBloquear);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(connection.openings(), opened + 3);
    // The desk works on the new link.
    program.modules().principal->cdsEditora.close();
    // The dataset was closed just before, so open() has to fetch its records over the new link.
    EXPECT_NO_THROW(program.modules().principal->cdsEditora.open());
    EXPECT_TRUE(script.unexpected.isEmpty())
        << script.unexpected.join(QLatin1Char(',')).toStdString();
}

} // namespace
