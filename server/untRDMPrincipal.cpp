/*
 * Serves publishers, persons, and books with their copies to one link, each through a dataset and
 * a provider that reads from it. The constructor gives the datasets their statements, hooks the
 * handlers below to the providers and registers these last. A change sent by a client passes
 * record by record through a BeforeUpdateRecord handler, which throws to refuse it, tidies fields
 * and, on an insert, puts in a key drawn by Servidor. A search goes through a DataRequest handler,
 * which only sets the statement and parameters of its search dataset. These stay in force between
 * calls, so the datasets carry state from one search to the next.
 */
#include "server/untRDMPrincipal.h"

#include "platform/com/RemoteDataModuleRegistration.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "schema/ContratoAvisos.h"
#include "server/Catalogo.h"
#include "server/ChangedFields.h"
#include "server/DeletionCheck.h"
#include "server/LeitorWeb.h"
#include "server/LinkContext.h"
#include "server/Search.h"
#include "server/TextCheck.h"
#include "server/untRDMEmprestimo.h"
#include "server/untServidor.h"

namespace folio::server {

using data::UpdateKind;
using provider::DataSetProvider;
using provider::DeltaDataSet;

com::ClassFactory& createRDMPrincipalFactory(com::ComServer& server,
                                             const com::ClassFactory& loanFactory) {
    // The lambda keeps loanFactory by reference and runs on later creations, after this function
    // has returned, so a temporary factory passed here would be left dangling.
    return server.addFactory(
        CLASS_RDMPrincipal, com::Instancing::MultipleInstance, com::ThreadingModel::Single,
        [&loanFactory](com::LinkState* link) {
            return std::make_unique<TRDMPrincipal>(LinkContext::of(link), &loanFactory);
        },
        &TRDMPrincipal::UpdateRegistry);
}

namespace {

// A reader's e-mail address and how they are told of notices, checked
// before anything of the record is stored: an address that is not one is
// refused naming the field, and a new person whose choice is not given is
// told by e-mail (a letter while they have no address).
void checkNoticeContact(provider::DeltaDataSet& delta, data::UpdateKind kind) {
    provider::DeltaField email = delta.fieldByName(QStringLiteral("EMAIL"));
    // An insert is judged by the field's value, an update by the new value its delta brings.
    const Variant address = kind == data::UpdateKind::Insert ? email.value() : email.newValue();
    // Only a text is checked; a null or a value of another type goes through untouched.
    if (address.type() == Variant::Type::String) {
        const QString text = address.toString().trimmed();
        if (text.isEmpty()) {
            // A text of nothing but spaces becomes null, so a missing address has one form in the
            // table and not two.
            email.setNewValue(Variant::null());
        } else if (!schema::emailValido(text)) {
            throw Error(QStringLiteral("E-mail: \"%1\" não é um endereço de e-mail (como "
                                       "nome@exemplo.com.br)")
                            .arg(text));
        } else if (text != address.toString()) {
            // Written back only when trimming changed something, so a text that was already tidy
            // gets no new value.
            email.setNewValue(text);
        }
    }
    provider::DeltaField how = delta.fieldByName(QStringLiteral("AVISO_POR"));
    const Variant choice = kind == data::UpdateKind::Insert ? how.value() : how.newValue();
    if (choice.isBlank() ||
        (choice.type() == Variant::Type::String && choice.toString().trimmed().isEmpty())) {
        // A blank choice becomes the default on an insert, and on an update only when it is null;
        // any other blank leaves the record as it came. Either way the function returns here,
        // because the test of the three letters further down would refuse a blank.
        if (kind == data::UpdateKind::Insert || choice.isNull()) {
            how.setNewValue(QString(schema::avisoPorEmail));
        }
        return;
    }
    // The letter is compared trimmed and in capitals, so " c " passes as "C" and is then stored as
    // "C", while "carta" becomes "CARTA" and is refused.
    const QString text = choice.toString().trimmed().toUpper();
    if (text != QLatin1String("E") && text != QLatin1String("C") && text != QLatin1String("N")) {
        // The message quotes the choice as it was sent, not its capitalised form, so that users
        // recognise what they typed.
        throw Error(QStringLiteral("Avisos por: deve ser E (e-mail), C (carta) ou N (nenhum), não "
                                   "\"%1\"")
                        .arg(choice.toString()));
    }
    if (text != choice.toString()) {
        how.setNewValue(text);
    }
}

constexpr provider::ProviderOptions MasterOptions =
    provider::poIncFieldProps | provider::poPropogateChanges | provider::poUseQuoteChar;
// Used for the book provider alone: sqlLivro is the one master here with a detail dataset, the
// copies in sqlLivro_Item.
constexpr provider::ProviderOptions CascadingOptions =
    MasterOptions | provider::poCascadeDeletes | provider::poCascadeUpdates;

// The parameter in each statement by key must have the same name as the keyParam that its handler
// passes to search().
const QString EditoraByKey = QStringLiteral(
    "SELECT EDITORA.IDEDITORA, EDITORA.EDITORA FROM EDITORA WHERE EDITORA.IDEDITORA = :IDEDITORA");
const QString PessoaByKey = QStringLiteral(
    "SELECT PESSOA.IDPESSOA, PESSOA.PESSOA FROM PESSOA WHERE PESSOA.IDPESSOA = :IDPESSOA");
const QString LivroByKey =
    QStringLiteral("SELECT LIVRO.IDLIVRO, LIVRO.LIVRO FROM LIVRO WHERE LIVRO.IDLIVRO = :IDLIVRO");

// The statements by name stop right after LIKE and are not complete until nameSearch() adds the
// pattern. The carriage returns are plain white space in SQL.
const QString EditoraByName = QStringLiteral(" SELECT ") + QLatin1Char('\r') +
                              QStringLiteral(" EDITORA.IDEDITORA, ") + QLatin1Char('\r') +
                              QStringLiteral(" EDITORA.EDITORA ") + QLatin1Char('\r') +
                              QStringLiteral(" FROM EDITORA  WHERE EDITORA.EDITORA LIKE ");
const QString PessoaByName = QStringLiteral(
    " SELECT PESSOA.IDPESSOA,  PESSOA.PESSOA FROM PESSOA  WHERE PESSOA.PESSOA LIKE ");
// A person by telephone: the digits as a bound parameter, found anywhere in
// the number (stored with or without its area code).
const QString PessoaByPhone = QStringLiteral(
    "SELECT PESSOA.IDPESSOA, PESSOA.PESSOA FROM PESSOA WHERE PESSOA.TELEFONE CONTAINING "
    ":TELEFONE ORDER BY PESSOA.PESSOA");
// CONTAINING ignores case and has no wildcards, so the typed text is bound as it is, and a "%" or
// "_" in it stands for itself.
const QString PessoaByEmail = QStringLiteral(
    "SELECT PESSOA.IDPESSOA, PESSOA.PESSOA FROM PESSOA WHERE PESSOA.EMAIL CONTAINING "
    ":EMAIL ORDER BY PESSOA.PESSOA");
const QString LivroByName =
    QStringLiteral(" SELECT LIVRO.IDLIVRO,  LIVRO.LIVRO FROM LIVRO  WHERE LIVRO.LIVRO LIKE ");

// The whole register by key, a page at a time (an empty search).
const QString EditoraListing =
    listingSelect(QStringLiteral("EDITORA.IDEDITORA, EDITORA.EDITORA FROM EDITORA "
                                 "WHERE EDITORA.IDEDITORA > :DEPOIS ORDER BY EDITORA.IDEDITORA"));
// Filtering and ordering by the same key is what makes the pages join up: when a page ended at key
// 40, the next is asked with DEPOIS = 40 and starts at the first key above it. Rows added or
// deleted between two pages do not shift the others.
const QString PessoaListing =
    listingSelect(QStringLiteral("PESSOA.IDPESSOA, PESSOA.PESSOA FROM PESSOA "
                                 "WHERE PESSOA.IDPESSOA > :DEPOIS ORDER BY PESSOA.IDPESSOA"));
const QString LivroListing =
    listingSelect(QStringLiteral("LIVRO.IDLIVRO, LIVRO.LIVRO FROM LIVRO "
                                 "WHERE LIVRO.IDLIVRO > :DEPOIS ORDER BY LIVRO.IDLIVRO"));

// A name search: the fixed beginning, the text as a literal, " || ", '%'.
QString nameSearch(const QString& beginning, const QString& text) {
    // The text "Ana" ends the statement with LIKE 'Ana' || '%', which finds names that begin with
    // it; an empty text leaves only the '%' and matches every name that is not null.
    return beginning + quotedLiteral(text) + QStringLiteral(" || ") + QStringLiteral("'%'");
}

void search(db::SqlDataset& dataset, const Variant& input, const QString& byKey,
            const QString& keyParam, const QString& byName, const QString& listing,
            bool catalogue = false) {
    schema::SearchRequest request = schema::readSearchRequest(input);
    // A listing goes before everything else: once listedAfter is set, the option and the text are
    // not looked at.
    if (request.listedAfter) {
        setListing(dataset, listing, *request.listedAfter);
        return;
    }
    using schema::LivroPesquisa;
    // The range is tested before the cast, so only values from Autor to Palavra become a
    // LivroPesquisa here. A new kind of catalogue search must lie between these two in the enum,
    // or it falls through to the switch.
    if (catalogue && request.option >= qint32(LivroPesquisa::Autor) &&
        request.option <= qint32(LivroPesquisa::Palavra)) {
        setCatalogueSearch(dataset, LivroPesquisa(request.option), request.text);
        return;
    }
    switch (request.option) {
    case 0:
        setKeySearch(dataset, byKey, keyParam, request.text);
        break;
    case 1:
        dataset.setCommandText(nameSearch(byName, request.text));
        break;
    default:
        // Any other option leaves the statement in force.
        break;
    }
}

} // namespace

// Members are built in the order the class declares them, and the order matters: servidor_ comes
// before the datasets, which take the address of its connection, and each dataset before the
// provider or master link that points to it.
TRDMPrincipal::TRDMPrincipal(LinkContext& link, const com::ClassFactory* loanFactory)
    : link_(link), loanFactory_(loanFactory), servidor_(link.servidor()),
      sqlEditora(&servidor_.sqlConexao, QStringLiteral("sqlEditora")),
      sqlPessoa(&servidor_.sqlConexao, QStringLiteral("sqlPessoa")),
      sqlLivro(&servidor_.sqlConexao, QStringLiteral("sqlLivro")),
      dspEditora(QString::fromLatin1(schema::dspEditora), &sqlEditora),
      dspPessoa(QString::fromLatin1(schema::dspPessoa), &sqlPessoa),
      dspLivro(QString::fromLatin1(schema::dspLivro), &sqlLivro),
      dsrMestreDetalhe(&sqlLivro, QStringLiteral("dsrMestreDetalhe")),
      sqlLivro_Item(&servidor_.sqlConexao, QString::fromLatin1(schema::sqlLivro_Item)),
      sqlEditoraPesquisa(&servidor_.sqlConexao, QStringLiteral("sqlEditoraPesquisa")),
      dspEditoraPesquisa(QString::fromLatin1(schema::dspEditoraPesquisa), &sqlEditoraPesquisa),
      sqlPessoaPesquisa(&servidor_.sqlConexao, QStringLiteral("sqlPessoaPesquisa")),
      dspPessoaPesquisa(QString::fromLatin1(schema::dspPessoaPesquisa), &sqlPessoaPesquisa),
      sqlLivroPesquisa(&servidor_.sqlConexao, QStringLiteral("sqlLivroPesquisa")),
      dspLivroPesquisa(QString::fromLatin1(schema::dspLivroPesquisa), &sqlLivroPesquisa),
      usuarios(servidor_), catalogos(servidor_), importacao(servidor_),
      leitores(&servidor_.sqlConexao, servidor_) {
    sqlEditora.setCommandText(schema::sqlEditoraText());
    sqlEditora.setDeclaredFields(schema::editoraLayout());
    sqlPessoa.setCommandText(schema::sqlPessoaText());
    sqlPessoa.setDeclaredFields(schema::pessoaLayout());
    sqlLivro.setCommandText(schema::sqlLivroText());
    sqlLivro.setDeclaredFields(schema::livroLayout());
    sqlLivro_Item.setCommandText(schema::sqlLivro_ItemText());
    sqlLivro_Item.setDeclaredFields(schema::livroItemLayout());
    // Copies hang from the book dataset through this link, so dspLivro handles records of both;
    // its update handler tells them apart by SourceDS.
    sqlLivro_Item.setMasterLink(&dsrMestreDetalhe);
    sqlEditoraPesquisa.setCommandText(schema::publisherListingText());
    sqlLivroPesquisa.setCommandText(schema::publisherListingText());

    for (DataSetProvider* master : {&dspEditora, &dspPessoa}) {
        master->setOptions(MasterOptions);
    }
    dspLivro.setOptions(CascadingOptions);
    for (DataSetProvider* master : {&dspEditora, &dspPessoa, &dspLivro}) {
        compareChangedFields(*master);
    }

    using namespace std::placeholders;
    // The bound handlers hold a bare this, which works because the providers that keep them are
    // members of the same object and end with it.
    dspEditora.setBeforeUpdateRecord(
        std::bind(&TRDMPrincipal::dspEditoraBeforeUpdateRecord, this, _1, _2, _3, _4, _5));
    dspPessoa.setBeforeUpdateRecord(
        std::bind(&TRDMPrincipal::dspPessoaBeforeUpdateRecord, this, _1, _2, _3, _4, _5));
    dspLivro.setBeforeUpdateRecord(
        std::bind(&TRDMPrincipal::dspLivroBeforeUpdateRecord, this, _1, _2, _3, _4, _5));
    // newCopies_ ties together three steps of a book batch: it is handed to the batch here, filled
    // as each inserted copy gets its key, and read by the reservations once the updates are
    // written.
    dspLivro.setBeforeApplyUpdates(
        [this](DataSetProvider* sender) { sender->batch().keep(newCopies_); });
    dspLivro.setOnUpdatesWritten([this](DataSetProvider* sender) {
        reservas_.novosExemplares(newCopies_, &sender->ownerData());
    });
    dspEditoraPesquisa.setOnDataRequest(
        std::bind(&TRDMPrincipal::dspEditoraPesquisaDataRequest, this, _1, _2));
    dspPessoaPesquisa.setOnDataRequest(
        std::bind(&TRDMPrincipal::dspPessoaPesquisaDataRequest, this, _1, _2));
    dspLivroPesquisa.setOnDataRequest(
        std::bind(&TRDMPrincipal::dspLivroPesquisaDataRequest, this, _1, _2));

    setLedgerDays(link_.ledgerDays); // for every provider registered below
    // The providers of the helper members are registered along with the module's own. One added to
    // the class must be added to this list as well, since nothing else in the constructor
    // registers it.
    for (DataSetProvider* provider :
         {&dspEditora, &dspPessoa, &dspLivro, &dspEditoraPesquisa, &dspPessoaPesquisa,
          &dspLivroPesquisa, &usuarios.dspUsuarios, &catalogos.dspCatalogos,
          &importacao.dspImportacao, &importacao.dspExportacao, &leitores.dspLeitor,
          &pinLeitor.dspPinLeitor}) {
        registerProvider(provider);
    }
}

TRDMPrincipal::~TRDMPrincipal() = default;

// Neither this nor ExigeEntrada calls exigirEntrada(), because a link needs both of them before it
// has logged in.
QString TRDMPrincipal::Entrar(const QString& Usuario, const QString& Senha) {
    return servidor_.Entrar(Usuario, Senha);
}

bool TRDMPrincipal::ExigeEntrada() {
    return servidor_.ExigeEntrada();
}

// The check refuses by throwing, so a call from a link that has not logged in ends here.
void TRDMPrincipal::beforeCall() {
    servidor_.exigirEntrada();
}

void TRDMPrincipal::beforeProvider(const DataSetProvider& provider) const {
    recusarAoLeitorWeb(servidor_, provider);
}

com::HResult TRDMPrincipal::Get_RDMEmprestimo(com::ComPtr<IRDMEmprestimo>& Value) {
    // Cleared first and filled only after every step has worked, so a caller that gets a failure
    // never holds a module from an earlier read.
    Value.reset();
    try {
        // Checked inside the try, so a missing login comes back as a failed result like the other
        // errors.
        servidor_.exigirEntrada();
        if (!loanFactory_) {
            throw Error(QStringLiteral("The class factory of RDMEmprestimo does not exist"));
        }
        com::ComPtr<com::IUnknown> object = loanFactory_->createInstance(&link_);
        com::ComPtr<IRDMEmprestimo> loan = com::queryInterface<IRDMEmprestimo>(object);
        if (!loan) {
            throw Error(
                QStringLiteral("Interface not supported: RDMEmprestimo is no IRDMEmprestimo"));
        }
        Value = std::move(loan);
        return com::HResult::ok();
    } catch (const std::exception& error) {
        // Never raised across the interface: the failure is the call's result.
        const auto* own = dynamic_cast<const Error*>(&error);
        // The project's own Error already holds its message as a QString; other exceptions offer
        // only the bytes of what(), which are decoded in the local encoding.
        return com::HResult::failure(own ? own->message() : QString::fromLocal8Bit(error.what()));
    }
}

void TRDMPrincipal::UpdateRegistry(bool Register, const QString& ClassID, const QString& ProgID) {
    com::updateSocketModuleRegistry(Register, ClassID, ProgID);
}

// A failed key draw throws (codigoNovo), which fails the record's save with
// the reason, rather than store the key -1.
void TRDMPrincipal::dspEditoraBeforeUpdateRecord(DataSetProvider*, db::SqlDataset* SourceDS,
                                                 DeltaDataSet& DeltaDS, UpdateKind Kind, bool&) {
    // Checked before the key is drawn: a generator does not step back on a rollback, so a record
    // refused later would leave a gap in the keys.
    refuseUnstorableTexts(DeltaDS, SourceDS);
    if (Kind == UpdateKind::Insert) {
        // The drawn key replaces whatever the client put in the field, so provisional keys on the
        // client's side are never stored.
        DeltaDS.fieldByName(QStringLiteral("IDEDITORA"))
            .setNewValue(servidor_.codigoNovo(QStringLiteral("IDEDITORA")));
    }
}

void TRDMPrincipal::dspPessoaBeforeUpdateRecord(DataSetProvider*, db::SqlDataset* SourceDS,
                                                DeltaDataSet& DeltaDS, UpdateKind Kind, bool&) {
    refuseUnstorableTexts(DeltaDS, SourceDS);
    // A deletion brings no new contact data to check. For an insert this runs before the key is
    // drawn, so a bad address uses up no key.
    if (Kind != UpdateKind::Delete) {
        checkNoticeContact(DeltaDS, Kind);
    }
    if (Kind == UpdateKind::Insert) {
        DeltaDS.fieldByName(QStringLiteral("IDPESSOA"))
            .setNewValue(servidor_.codigoNovo(QStringLiteral("IDPESSOA")));
    } else if (Kind == UpdateKind::Delete) {
        // A deleted record is identified by its old value. The refusal is a throw, which comes
        // before the deletion is carried out.
        refuseDeletingPersonWithLoans(
            servidor_.sqlConexao,
            DeltaDS.fieldByName(QStringLiteral("IDPESSOA")).oldValue().toInt());
    }
}

void TRDMPrincipal::dspLivroBeforeUpdateRecord(DataSetProvider* Sender, db::SqlDataset* SourceDS,
                                               DeltaDataSet& DeltaDS, UpdateKind Kind, bool&) {
    refuseUnstorableTexts(DeltaDS, SourceDS);
    if (Kind == UpdateKind::Delete) {
        // The same handler gets books and copies, and the dataset's address says which one the
        // record belongs to, and so which loan check applies and which key field to read.
        if (SourceDS == &sqlLivro) {
            refuseDeletingBookWithCopiesOut(
                servidor_.sqlConexao,
                DeltaDS.fieldByName(QStringLiteral("IDLIVRO")).oldValue().toInt());
        } else if (SourceDS == &sqlLivro_Item) {
            refuseDeletingCopyOnLoan(
                servidor_.sqlConexao,
                DeltaDS.fieldByName(QStringLiteral("IDLIVRO_ITEM")).oldValue().toInt());
        }
        // A deletion needs neither the catalogue check nor a key.
        return;
    }
    // Inserted and changed books are both checked, and before the key is drawn; copies skip this.
    if (SourceDS == &sqlLivro) {
        checkCatalogue(servidor_.sqlConexao, DeltaDS, Kind);
    }
    if (Kind != UpdateKind::Insert) {
        return;
    }
    provider::ApplyBatch& batch = Sender->batch();
    if (SourceDS == &sqlLivro) {
        const qint32 book = servidor_.codigoNovo(QStringLiteral("IDLIVRO"));
        // The key is left in the batch for the copies that follow. If the book gets 57, a copy
        // arriving with the link 0 takes 57 a few lines below, which works only because the book's
        // record comes before its copies.
        batch.setLastKey(QStringLiteral("IDLIVRO"), book);
        DeltaDS.fieldByName(QStringLiteral("IDLIVRO")).setNewValue(book);
    } else if (SourceDS == &sqlLivro_Item) {
        // A copy with the link 0 belongs to the book inserted before it in
        // this batch; with none, it gets -1, no book's key, and fails.
        provider::DeltaField book = DeltaDS.fieldByName(QStringLiteral("IDLIVRO"));
        const Variant lastBook = batch.lastKey(QStringLiteral("IDLIVRO"));
        // Only a link of 0 is replaced; a copy added to a book already stored brings that book's
        // key and keeps it.
        if (book.value() == Variant(0)) {
            book.setNewValue(lastBook.isEmpty() ? Variant(-1) : lastBook);
        }
        const qint32 copy = servidor_.codigoNovo(QStringLiteral("IDLIVRO_ITEM"));
        DeltaDS.fieldByName(QStringLiteral("IDLIVRO_ITEM")).setNewValue(copy);
        // Noted last, so a key draw that throws leaves nothing in the set.
        newCopies_.insert(copy);
    }
}

// The search's effect is the statement left in sqlEditoraPesquisa; the returned variant is empty.
Variant TRDMPrincipal::dspEditoraPesquisaDataRequest(DataSetProvider*, const Variant& Input) {
    search(sqlEditoraPesquisa, Input, EditoraByKey, QStringLiteral("IDEDITORA"), EditoraByName,
           EditoraListing);
    return {};
}

Variant TRDMPrincipal::dspPessoaPesquisaDataRequest(DataSetProvider*, const Variant& Input) {
    // Read here only to pick out the searches by telephone and e-mail, which search() does not
    // know; for the rest, search() reads the same Input again.
    const schema::SearchRequest request = schema::readSearchRequest(Input);
    // A listing of the whole register goes as for every register.
    if (!request.listedAfter && request.option == qint32(schema::PessoaPesquisa::Telefone)) {
        // The digits typed, wherever they fall in the number as stored.
        QString digits;
        // Punctuation and spaces are dropped, so "3333-12" searches for 333312.
        for (const QChar c : request.text) {
            if (c.isDigit()) {
                digits.append(c);
            }
        }
        // Without this an empty text would be searched for, and CONTAINING finds that in every
        // number stored.
        if (digits.isEmpty()) {
            throw Error(QStringLiteral("Digite os números do telefone a pesquisar"));
        }
        sqlPessoaPesquisa.setCommandText(PessoaByPhone);
        // Looked up after the statement is set, because the parameter exists only in that
        // statement.
        data::Param& phone = sqlPessoaPesquisa.paramByName(QStringLiteral("TELEFONE"));
        phone.type = data::FieldType::String;
        // Digits beyond LongestSearchText are cut off without an error, whereas the e-mail search
        // passes its text to checkSearchText().
        phone.value = Variant(digits.left(LongestSearchText));
        return {};
    }
    if (!request.listedAfter && request.option == qint32(schema::PessoaPesquisa::Email)) {
        // Any part of the address as typed, in any case.
        const QString typed = request.text.trimmed();
        if (typed.isEmpty()) {
            throw Error(QStringLiteral("Digite o e-mail, ou parte dele, a pesquisar"));
        }
        // The trimmed text is what gets checked and bound, so spaces around the address play no
        // part.
        checkSearchText(typed);
        sqlPessoaPesquisa.setCommandText(PessoaByEmail);
        data::Param& email = sqlPessoaPesquisa.paramByName(QStringLiteral("EMAIL"));
        email.type = data::FieldType::String;
        email.value = Variant(typed);
        return {};
    }
    search(sqlPessoaPesquisa, Input, PessoaByKey, QStringLiteral("IDPESSOA"), PessoaByName,
           PessoaListing);
    return {};
}

Variant TRDMPrincipal::dspLivroPesquisaDataRequest(DataSetProvider*, const Variant& Input) {
    // The final true opens the options from Autor to Palavra; the publisher and person searches
    // leave it off, and there those numbers do not reach setCatalogueSearch().
    search(sqlLivroPesquisa, Input, LivroByKey, QStringLiteral("IDLIVRO"), LivroByName,
           LivroListing, true);
    return {};
}

} // namespace folio::server
