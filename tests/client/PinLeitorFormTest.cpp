// The person form's "PIN": the reader's PIN for the web catalogue, typed
// twice in "PIN do leitor", set, refused, reset and removed, for a person
// already saved; what is stored is the Argon2id hash only.
#include "client/untCadPessoa.h"
#include "client/untPinLeitor.h"
#include "server/LeitorWeb.h"
#include "tests/client/FormFixture.h"

using namespace folio;
using namespace folio::client;
using namespace folio::test;

namespace {

// Takes one saved person through the life of a PIN by clicking the person form's button and
// working the modal dialog it opens. Each step is queued in script first, with fill() as the part
// that runs inside the dialog, because the click does not return until the dialog has closed. The
// outcome is then read in two places: the boxes shown to the desk and the hash in LEITOR_PIN. The
// steps build on one another, so their order matters: the reset needs the first PIN, and the
// removal needs the second.
class PinLeitorFormTest : public FormFixture {
protected:
    void SetUp() override {
        database.exec(
            QStringLiteral("INSERT INTO PESSOA (IDPESSOA, PESSOA, ENDERECO, BAIRRO, CIDADE, "
                           "ESTADO, TELEFONE) VALUES (1, 'ANA', 'R', 'B', 'C', 'SP', "
                           "'11')"));
    }
    // The dialog's boxes filled and one of its buttons clicked.
    static std::function<void(QWidget*)> fill(const QString& pin, const QString& again,
                                              const char* button, QString* error = nullptr) {
        // Runs later, when the dialog is open, so the texts are captured by copy. The variable
        // behind error must still exist by then.
        return [=](QWidget* window) {
            auto* box = qobject_cast<TfrmPinLeitor*>(window);
            ASSERT_NE(box, nullptr);
            box->edtPin->setText(pin);
            box->edtRepita->setText(again);
            // A name other than "Definir" or "Remover" means the cancel button.
            QPushButton* which = QLatin1String(button) == QLatin1String("Definir") ? box->btnDefinir
                                 : QLatin1String(button) == QLatin1String("Remover")
                                     ? box->btnRemover
                                     : box->btnCancelar;
            which->click();
            // Passed when a refusal is expected. The dialog is then still open, so its message is
            // read first and the cancel button closes it; without that the test would hang in the
            // dialog.
            if (error) {
                *error = box->lblErro->text();
                box->btnCancelar->click();
            }
        };
    }
    // Empty when the person has no PIN row, so a removed PIN and one never set look the same.
    QString storedHash() {
        const QList<VariantList> found =
            rows(QStringLiteral("SELECT PIN_HASH FROM LEITOR_PIN WHERE IDPESSOA = 1"));
        return found.isEmpty() ? QString() : found[0][0].toString();
    }
};

TEST_F(PinLeitorFormTest, TheDeskSetsRefusesResetsAndRemovesAReadersPin) {
    auto form = showForm<TfrmCadPessoa>();
    EXPECT_EQ(form->spbPin->text(), QStringLiteral("PIN"));
    pesquisar(*form, 0, QStringLiteral("1"));
    click(form->spbEditar);

    // The dialog's own refusals leave it open and say why.
    struct Case {
        QString pin, again, error;
    };
    // Each pair breaks one rule and meets the others: "123" is too short, "12a4" has four
    // characters but a letter, and 1234 against 1243 differ in the last two.
    const QList<Case> refused = {
        {QStringLiteral("123"), QStringLiteral("123"),
         QStringLiteral("O PIN tem de 4 a 8 algarismos.")},
        {QStringLiteral("12a4"), QStringLiteral("12a4"),
         QStringLiteral("O PIN tem só algarismos (de 0 a 9).")},
        {QStringLiteral("1234"), QStringLiteral("1243"),
         QStringLiteral("Os dois PINs não são iguais.")},
    };
    for (const Case& c : refused) {
        QString error;
        script.then(fill(c.pin, c.again, "Definir", &error));
        click(form->spbPin);
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(takeBoxes().isEmpty());
    }
    EXPECT_EQ(storedHash(), QString());

    // Two steps for one click: the dialog, then the Ok box that confirms it.
    script.then(fill(QStringLiteral("2468"), QStringLiteral("2468"), "Definir"))
        .answer(QMessageBox::Ok);
    click(form->spbPin);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({informationBox(
                               QStringLiteral("O PIN do leitor 000001 (ANA) foi definido."))}));
    const QString first = storedHash();
    // Checked with the server's own function, so the hash the desk writes is shown to be one the
    // web catalogue accepts.
    EXPECT_TRUE(server::LeitorWeb::pinConfere(first, QStringLiteral("2468")));

    // Reset: another hash, the old PIN no longer matches.
    script.then(fill(QStringLiteral("13579"), QStringLiteral("13579"), "Definir"))
        .answer(QMessageBox::Ok);
    click(form->spbPin);
    takeBoxes();
    EXPECT_TRUE(server::LeitorWeb::pinConfere(storedHash(), QStringLiteral("13579")));
    EXPECT_FALSE(server::LeitorWeb::pinConfere(storedHash(), QStringLiteral("2468")));

    // Cancelled: nothing changes.
    const QString kept = storedHash();
    // A valid pair is typed, so cancelling is the one thing that keeps it from being stored.
    script.then(fill(QStringLiteral("1111"), QStringLiteral("1111"), "Cancelar"));
    click(form->spbPin);
    EXPECT_TRUE(takeBoxes().isEmpty());
    EXPECT_EQ(storedHash(), kept);

    // Removed.
    script.then(fill(QString(), QString(), "Remover")).answer(QMessageBox::Ok);
    click(form->spbPin);
    EXPECT_EQ(takeBoxes(),
              QList<SeenBox>({informationBox(QStringLiteral(
                  "O PIN do leitor 000001 (ANA) foi removido: ele não entra mais no catálogo "
                  "na web."))}));
    EXPECT_EQ(storedHash(), QString());

    // A person being typed in has no PIN yet.
    click(form->spbCancelar);
    click(form->spbIncluir);
    type(form->DBEdit1, QStringLiteral("CARLA"));
    // A single answer is queued, since the warning must come in place of the PIN dialog.
    script.answer(QMessageBox::Ok);
    click(form->spbPin);
    EXPECT_EQ(takeBoxes(), QList<SeenBox>({warningBox(QStringLiteral(
                               "Abra uma pessoa já salva para definir o seu PIN !"))}));
    form->hide();
}

} // namespace
