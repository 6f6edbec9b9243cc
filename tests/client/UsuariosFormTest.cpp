// The form "Usuários", driven as an ADMIN drives it: a new user made with
// its role, a refusal of the server shown with what was typed kept, a user
// disabled from the list, and the warnings of empty boxes. The users it makes
// are Firebird's own, on the test server, and dropped at the end.
#include "client/untDMPrincipal.h"
#include "client/untUsuarios.h"
#include "platform/db/Statement.h"
#include "platform/variant/Error.h"
#include "tests/client/FormFixture.h"

#include <QCoreApplication>
#include <QRandomGenerator>

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

class UsuariosFormTest : public FormFixture {
protected:
    void SetUp() override {
        name = QStringLiteral("FOLIO_W%1_%2")
                   .arg(QCoreApplication::applicationPid())
                   .arg(QRandomGenerator::global()->bounded(1000000));
    }

    void TearDown() override {
        try {
            database.exec(QStringLiteral("DROP USER \"%1\" USING PLUGIN Srp").arg(name));
        } catch (const Error&) {
            // Never made: the test failed before.
        }
    }

    Variant firebird(const QString& sql) { return database.scalar(sql.arg(name)); }

    QString name;
};

TEST_F(UsuariosFormTest, AnAdminMakesAUserWithItsRoleAndDisablesItFromTheList) {
    auto form = showForm<TfrmUsuarios>();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Usuários"));
    EXPECT_TRUE(dmPrincipal.cdsUsuarios.active());

    // Empty boxes are named before anything goes to the server.
    click(form->btnNovo);
    EXPECT_EQ(form->focusWidget(), form->edtUsuario);
    script.answer(QMessageBox::Ok);
    click(form->btnSalvar);
    form->edtUsuario->setText(name.toLower());
    script.answer(QMessageBox::Ok);
    click(form->btnSalvar);
    EXPECT_EQ(
        takeBoxes(),
        QList<SeenBox>({warningBox(QStringLiteral("Preencha \"Usuário\" !")),
                        warningBox(QStringLiteral("Preencha \"Senha\" para o usuário novo !"))}));

    // The server refuses a short password; what was typed stays to be mended.
    form->edtSenha->setText(QStringLiteral("curta"));
    form->cmbPapel->setCurrentText(QStringLiteral("ACERVO"));
    script.answer(QMessageBox::Ok);
    click(form->btnSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({errorBox(QStringLiteral("Problemas ao salvar ! \rA senha de %1 "
                                                      "deve ter de 6 a 64 caracteres.")
                                           .arg(name))}));
    EXPECT_EQ(form->edtUsuario->text(), name.toLower());
    EXPECT_FALSE(form->edtUsuario->isReadOnly());
    EXPECT_EQ(form->cmbPapel->currentText(), QStringLiteral("ACERVO"));
    EXPECT_EQ(firebird(QStringLiteral("SELECT COUNT(*) FROM SEC$USERS WHERE SEC$USER_NAME = '%1'")),
              Variant(qint64(0)));

    form->edtSenha->setText(QStringLiteral("boa senha"));
    script.answer(QMessageBox::Ok);
    click(form->btnSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({informationBox(QStringLiteral("Dados salvos com êxito !"))}));
    // The desk's role; Firebird grants the user nothing.
    EXPECT_EQ(firebird(QStringLiteral("SELECT PAPEL FROM FOLIO_USUARIO WHERE USUARIO = '%1'")),
              Variant(QStringLiteral("ACERVO")));
    EXPECT_EQ(firebird(QStringLiteral("SELECT COUNT(*) FROM RDB$USER_PRIVILEGES "
                                      "WHERE RDB$USER = '%1' AND RDB$PRIVILEGE = 'M'")),
              Variant(qint64(0)));
    // The list shows the new user chosen, its password never.
    EXPECT_EQ(dmPrincipal.cdsUsuarios.fieldByName(QStringLiteral("USUARIO")).asString(), name);
    EXPECT_EQ(form->edtUsuario->text(), name);
    EXPECT_TRUE(form->edtUsuario->isReadOnly());
    EXPECT_TRUE(form->edtSenha->text().isEmpty());
    EXPECT_TRUE(form->chkAtivo->isChecked());
    screenshot(form.get(), QStringLiteral("usuarios"));

    // Disabled with its password left blank: the password stays.
    form->chkAtivo->setChecked(false);
    script.answer(QMessageBox::Ok);
    click(form->btnSalvar);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({informationBox(QStringLiteral("Dados salvos com êxito !"))}));
    EXPECT_EQ(firebird(QStringLiteral("SELECT ATIVO FROM FOLIO_USUARIO WHERE USUARIO = '%1'")),
              Variant(QStringLiteral("N")));
    EXPECT_EQ(firebird(QStringLiteral(
                  "SELECT CAST(LIST(DETALHE, '; ') AS VARCHAR(400)) FROM FOLIO_AUDITORIA WHERE "
                  "ACAO = 'USUARIO'")),
              Variant(QStringLiteral("%1 criado, papel ACERVO; %1 desativado").arg(name)));
    EXPECT_FALSE(form->chkAtivo->isChecked());
}

} // namespace
