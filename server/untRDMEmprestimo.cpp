#include "server/untRDMEmprestimo.h"

#include "platform/com/RemoteDataModuleRegistration.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"
#include "server/Search.h"
#include "server/untServidor.h"

namespace folio::server {

using data::UpdateKind;
using provider::DataSetProvider;
using provider::DeltaDataSet;

qint32 UltimoCodigoEmprestimo = -1;
com::ClassFactory* RDMEmprestimoFactory = nullptr;

com::ClassFactory& createRDMEmprestimoFactory(com::ComServer& server) {
    com::ClassFactory* factory = &server.addFactory(
        CLASS_RDMEmprestimo, com::Instancing::MultipleInstance, com::ThreadingModel::Single,
        [] { return std::make_unique<TRDMEmprestimo>(); }, &TRDMEmprestimo::UpdateRegistry);
    RDMEmprestimoFactory = factory;
    // The server owns its factories: the variable goes with them.
    QObject::connect(&server, &QObject::destroyed, [factory] {
        if (RDMEmprestimoFactory == factory) {
            RDMEmprestimoFactory = nullptr;
        }
    });
    return *factory;
}

namespace {

const QString LoanColumns =
    QStringLiteral("SELECT EMPRESTIMO.IDEMPRESTIMO, EMPRESTIMO.IDPESSOA, "
                   "EMPRESTIMO.DATA_EMPRESTIMO, PESSOA.PESSOA "
                   "FROM EMPRESTIMO LEFT JOIN PESSOA ON EMPRESTIMO.IDPESSOA = PESSOA.IDPESSOA ");
const QString LoanByKey =
    LoanColumns + QStringLiteral("WHERE EMPRESTIMO.IDEMPRESTIMO = :IDEMPRESTIMO");
const QString LoansOfPerson = LoanColumns + QStringLiteral("WHERE EMPRESTIMO.IDPESSOA = :IDPESSOA");
const QString LoansByName =
    QStringLiteral(" SELECT  EMPRESTIMO.IDEMPRESTIMO,  EMPRESTIMO.IDPESSOA,  "
                   "EMPRESTIMO.DATA_EMPRESTIMO,  PESSOA.PESSOA "
                   " FROM EMPRESTIMO  LEFT JOIN PESSOA ON EMPRESTIMO.IDPESSOA = PESSOA.IDPESSOA  "
                   "WHERE PESSOA.PESSOA LIKE ");

const QString AvailableCopies =
    QStringLiteral("SELECT LIVRO_ITEM.IDLIVRO_ITEM, LIVRO_ITEM.IDLIVRO, LIVRO_ITEM.ITEM, "
                   "LIVRO_ITEM.STATUS, LIVRO.LIVRO "
                   "FROM LIVRO_ITEM LEFT JOIN LIVRO ON LIVRO_ITEM.IDLIVRO = LIVRO.IDLIVRO "
                   "WHERE LIVRO_ITEM.IDLIVRO = :IDLIVRO AND LIVRO_ITEM.STATUS = 'D'");

const QString OpenLineOfCopy = QStringLiteral(
    "SELECT FIRST 1 EMPRESTIMO_ITEM.IDEMPRESTIMO FROM EMPRESTIMO_ITEM "
    "WHERE EMPRESTIMO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL "
    "AND EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM <> :IDEMPRESTIMO_ITEM");

} // namespace

TRDMEmprestimo::TRDMEmprestimo()
    : servidor_(mainWindow()),
      sqlEmprestimo(&servidor_.sqlConexao, QStringLiteral("sqlEmprestimo")),
      sqlEmprestimo_Item(&servidor_.sqlConexao, QString::fromLatin1(schema::sqlEmprestimo_Item)),
      dspEmprestimo(QString::fromLatin1(schema::dspEmprestimo), &sqlEmprestimo),
      dsrEmprestimo(&sqlEmprestimo, QStringLiteral("dsrEmprestimo")),
      sqlEmprestimoPesquisa(&servidor_.sqlConexao, QStringLiteral("sqlEmprestimoPesquisa")),
      dspEmprestimoPesquisa(QString::fromLatin1(schema::dspEmprestimoPesquisa),
                            &sqlEmprestimoPesquisa),
      sqlBuscaLivro(&servidor_.sqlConexao, QStringLiteral("sqlBuscaLivro")),
      dspBuscaLivro(QString::fromLatin1(schema::dspBuscaLivro), &sqlBuscaLivro),
      sqlAtualizaLivros(&servidor_.sqlConexao, QStringLiteral("sqlAtualizaLivros")),
      openLineOfCopy_(&servidor_.sqlConexao, QStringLiteral("openLineOfCopy")) {
    sqlEmprestimo.setCommandText(schema::sqlEmprestimoText());
    sqlEmprestimo.setDeclaredFields(schema::emprestimoLayout());
    sqlEmprestimo_Item.setCommandText(schema::sqlEmprestimo_ItemText());
    sqlEmprestimo_Item.setDeclaredFields(schema::emprestimoItemLayout());
    sqlEmprestimo_Item.setDataSource(&dsrEmprestimo);

    dspEmprestimo.setOptions(provider::poIncFieldProps | provider::poCascadeDeletes |
                             provider::poCascadeUpdates | provider::poPropogateChanges |
                             provider::poUseQuoteChar);
    dspEmprestimo.setUpdateMode(provider::UpdateMode::WhereKeyOnly);

    sqlAtualizaLivros.setCommandText(schema::sqlAtualizaLivrosText());
    sqlAtualizaLivros.paramByName(QStringLiteral("STATUS")).type = data::FieldType::FixedString;
    openLineOfCopy_.setCommandText(OpenLineOfCopy);

    using namespace std::placeholders;
    dspEmprestimo.setBeforeUpdateRecord(
        std::bind(&TRDMEmprestimo::dspEmprestimoBeforeUpdateRecord, this, _1, _2, _3, _4, _5));
    dspEmprestimoPesquisa.setOnDataRequest(
        std::bind(&TRDMEmprestimo::dspEmprestimoPesquisaDataRequest, this, _1, _2));
    dspBuscaLivro.setOnDataRequest(
        std::bind(&TRDMEmprestimo::dspBuscaLivroDataRequest, this, _1, _2));

    for (DataSetProvider* provider : {&dspEmprestimo, &dspEmprestimoPesquisa, &dspBuscaLivro}) {
        registerProvider(provider);
    }
    createDeskProviders();
}

TRDMEmprestimo::~TRDMEmprestimo() = default;

void TRDMEmprestimo::UpdateRegistry(bool Register, const QString& ClassID, const QString& ProgID) {
    com::updateSocketModuleRegistry(Register, ClassID, ProgID);
}

void TRDMEmprestimo::checkCopyIsFree(qint32 copy, const Variant& lineKey) {
    openLineOfCopy_.paramByName(QStringLiteral("IDLIVRO_ITEM")).value = copy;
    openLineOfCopy_.paramByName(QStringLiteral("IDEMPRESTIMO_ITEM")).value = lineKey;
    openLineOfCopy_.open();
    bool taken = openLineOfCopy_.next();
    Variant loan = taken ? openLineOfCopy_.currentRow().value(0) : Variant();
    openLineOfCopy_.close();
    if (taken) {
        throw Error(
            QStringLiteral(
                "O exemplar %1 já está emprestado (empréstimo %2) e ainda não foi devolvido")
                .arg(copy, 3, 10, QLatin1Char('0'))
                .arg(loan.toInt(), 6, 10, QLatin1Char('0')));
    }
}

void TRDMEmprestimo::dspEmprestimoBeforeUpdateRecord(DataSetProvider*, db::SqlDataset* SourceDS,
                                                     DeltaDataSet& DeltaDS, UpdateKind UpdateKind,
                                                     bool&) {
    sqlAtualizaLivros.close();
    const bool line = SourceDS == &sqlEmprestimo_Item;

    if (UpdateKind == UpdateKind::Insert && SourceDS == &sqlEmprestimo) {
        UltimoCodigoEmprestimo = servidor_.GerarCodigo(QStringLiteral("IDEMPRESTIMO"));
        DeltaDS.fieldByName(QStringLiteral("IDEMPRESTIMO")).setNewValue(UltimoCodigoEmprestimo);
    } else if (UpdateKind == UpdateKind::Insert && line) {
        provider::DeltaField link = DeltaDS.fieldByName(QStringLiteral("IDEMPRESTIMO"));
        if (link.value() == Variant(0)) {
            link.setNewValue(UltimoCodigoEmprestimo);
        }
        provider::DeltaField key = DeltaDS.fieldByName(QStringLiteral("IDEMPRESTIMO_ITEM"));
        key.setNewValue(servidor_.GerarCodigo(QStringLiteral("IDEMPRESTIMO_ITEM")));

        const bool out = DeltaDS.fieldByName(QStringLiteral("DATA_DEVOLUCAO")).value().isNull();
        const qint32 copy = DeltaDS.fieldByName(QStringLiteral("IDLIVRO_ITEM")).newValue().toInt();
        if (out) {
            checkCopyIsFree(copy, key.newValue());
        }
        sqlAtualizaLivros.paramByName(QStringLiteral("STATUS")).value =
            out ? QStringLiteral("E") : QStringLiteral("D");
        sqlAtualizaLivros.paramByName(QStringLiteral("IDLIVRO_ITEM")).value = copy;
        sqlAtualizaLivros.execSql();
    } else if (UpdateKind == UpdateKind::Modify && line) {
        // An untouched field has no new value and reads as null: the return
        // date after the change is then the one the line had.
        provider::DeltaField returned = DeltaDS.fieldByName(QStringLiteral("DATA_DEVOLUCAO"));
        const Variant returnDate =
            returned.newValue().isEmpty() ? returned.oldValue() : returned.newValue();
        const bool out = returnDate.isNull();
        provider::DeltaField copyField = DeltaDS.fieldByName(QStringLiteral("IDLIVRO_ITEM"));
        if (out) {
            const Variant copyAfter =
                copyField.newValue().isEmpty() ? copyField.oldValue() : copyField.newValue();
            checkCopyIsFree(copyAfter.toInt(),
                            DeltaDS.fieldByName(QStringLiteral("IDEMPRESTIMO_ITEM")).oldValue());
        }
        sqlAtualizaLivros.paramByName(QStringLiteral("STATUS")).value =
            out ? QStringLiteral("E") : QStringLiteral("D");
        sqlAtualizaLivros.paramByName(QStringLiteral("IDLIVRO_ITEM")).value =
            copyField.oldValue().toInt();
        sqlAtualizaLivros.execSql();
    }
}

Variant TRDMEmprestimo::dspEmprestimoPesquisaDataRequest(DataSetProvider*, const Variant& Input) {
    schema::SearchRequest request = schema::readSearchRequest(Input);
    switch (request.option) {
    case 0:
        setKeySearch(sqlEmprestimoPesquisa, LoanByKey, QStringLiteral("IDEMPRESTIMO"),
                     request.text);
        break;
    case 1:
        setKeySearch(sqlEmprestimoPesquisa, LoansOfPerson, QStringLiteral("IDPESSOA"),
                     request.text);
        break;
    case 2:
        sqlEmprestimoPesquisa.setCommandText(LoansByName + quotedLiteral(request.text) +
                                             QStringLiteral(" || ") + QStringLiteral("'%'"));
        break;
    default:
        // Any other option leaves the statement in force.
        break;
    }
    return {};
}

Variant TRDMEmprestimo::dspBuscaLivroDataRequest(DataSetProvider*, const Variant& Input) {
    setKeySearch(sqlBuscaLivro, AvailableCopies, QStringLiteral("IDLIVRO"),
                 schema::readCopyLookupRequest(Input));
    return {};
}

// --- The desk's providers --------------------------------------------------

namespace {

// An open line (no return date) with its loan, borrower and copy's title.
const QString OpenLinesFrom =
    QStringLiteral("FROM EMPRESTIMO_ITEM "
                   "JOIN EMPRESTIMO ON EMPRESTIMO_ITEM.IDEMPRESTIMO = EMPRESTIMO.IDEMPRESTIMO "
                   "LEFT JOIN PESSOA ON EMPRESTIMO.IDPESSOA = PESSOA.IDPESSOA "
                   "LEFT JOIN LIVRO_ITEM ON EMPRESTIMO_ITEM.IDLIVRO_ITEM = LIVRO_ITEM.IDLIVRO_ITEM "
                   "LEFT JOIN LIVRO ON LIVRO_ITEM.IDLIVRO = LIVRO.IDLIVRO "
                   "WHERE EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL ");

// Days past the expected date on the day :DIA, 0 when not late.
const QString DaysLate = QStringLiteral(
    "CAST(CASE WHEN EMPRESTIMO_ITEM.DATA_PREVISTA < CAST(:DIA AS DATE) "
    "THEN DATEDIFF(DAY FROM EMPRESTIMO_ITEM.DATA_PREVISTA TO CAST(:DIA AS DATE)) ELSE 0 END "
    "AS INTEGER) AS DIAS_ATRASO ");

const QString OpenLineOfCopyShown =
    QStringLiteral("SELECT EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM, EMPRESTIMO_ITEM.IDEMPRESTIMO, "
                   "EMPRESTIMO_ITEM.IDLIVRO_ITEM, LIVRO.LIVRO, EMPRESTIMO.IDPESSOA, PESSOA.PESSOA, "
                   "EMPRESTIMO.DATA_EMPRESTIMO, EMPRESTIMO_ITEM.DATA_PREVISTA ") +
    OpenLinesFrom +
    QStringLiteral("AND EMPRESTIMO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM "
                   "ORDER BY EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM");

const QString OverdueLines =
    QStringLiteral("SELECT EMPRESTIMO.IDEMPRESTIMO, PESSOA.PESSOA, PESSOA.TELEFONE, LIVRO.LIVRO, "
                   "EMPRESTIMO_ITEM.IDLIVRO_ITEM, EMPRESTIMO.DATA_EMPRESTIMO, "
                   "EMPRESTIMO_ITEM.DATA_PREVISTA, ") +
    DaysLate + OpenLinesFrom +
    QStringLiteral("AND EMPRESTIMO_ITEM.DATA_PREVISTA < CAST(:DIA AS DATE) "
                   "ORDER BY EMPRESTIMO_ITEM.DATA_PREVISTA, PESSOA.PESSOA, "
                   "EMPRESTIMO_ITEM.IDLIVRO_ITEM");

const QString OpenLinesOfPerson =
    QStringLiteral("SELECT EMPRESTIMO_ITEM.IDLIVRO_ITEM, LIVRO.LIVRO, EMPRESTIMO.IDEMPRESTIMO, "
                   "EMPRESTIMO.DATA_EMPRESTIMO, EMPRESTIMO_ITEM.DATA_PREVISTA, ") +
    DaysLate + OpenLinesFrom +
    QStringLiteral("AND EMPRESTIMO.IDPESSOA = :IDPESSOA "
                   "ORDER BY EMPRESTIMO_ITEM.DATA_PREVISTA, EMPRESTIMO_ITEM.IDLIVRO_ITEM");

const QString TitleOfCopy = QStringLiteral(
    "SELECT LIVRO.LIVRO FROM LIVRO_ITEM LEFT JOIN LIVRO ON LIVRO_ITEM.IDLIVRO = LIVRO.IDLIVRO "
    "WHERE LIVRO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM");
const QString NameOfPerson =
    QStringLiteral("SELECT PESSOA.PESSOA FROM PESSOA WHERE PESSOA.IDPESSOA = :IDPESSOA");

void setDay(db::SqlDataset& dataset, const QDate& day) {
    data::Param& param = dataset.paramByName(QStringLiteral("DIA"));
    param.type = data::FieldType::Date;
    param.value = Variant(day);
}

void setKey(db::SqlDataset& dataset, const QString& name, qint32 key) {
    data::Param& param = dataset.paramByName(name);
    param.type = data::FieldType::Integer;
    param.value = Variant(key);
}

} // namespace

db::Connection* TRDMEmprestimo::conexao() const {
    return &servidor_.sqlConexao;
}

void TRDMEmprestimo::createDeskProviders() {
    sqlDevolucao.setCommandText(OpenLineOfCopyShown);
    sqlDevolucao.setDeclaredFields(schema::devolucaoLayout());
    sqlAtrasos.setCommandText(OverdueLines);
    sqlAtrasos.setDeclaredFields(schema::atrasosLayout());
    sqlPendentes.setCommandText(OpenLinesOfPerson);
    sqlPendentes.setDeclaredFields(schema::pendentesLayout());
    using namespace std::placeholders;
    dspDevolucao.setOnDataRequest(
        std::bind(&TRDMEmprestimo::dspDevolucaoDataRequest, this, _1, _2));
    dspAtrasos.setOnDataRequest(std::bind(&TRDMEmprestimo::dspAtrasosDataRequest, this, _1, _2));
    dspPendentes.setOnDataRequest(
        std::bind(&TRDMEmprestimo::dspPendentesDataRequest, this, _1, _2));
    for (DataSetProvider* desk : {&dspDevolucao, &dspAtrasos, &dspPendentes}) {
        // The packets carry the display formats of the keys.
        desk->setOptions(provider::poIncFieldProps);
        registerProvider(desk);
    }
}

Variant TRDMEmprestimo::lookUp(const QString& sql, const QString& param, qint32 key) {
    deskLookup_.setCommandText(sql);
    setKey(deskLookup_, param, key);
    deskLookup_.open();
    Variant found = deskLookup_.next() ? deskLookup_.currentRow().value(0) : Variant::null();
    deskLookup_.close();
    return found;
}

Variant TRDMEmprestimo::dspDevolucaoDataRequest(DataSetProvider*, const Variant& Input) {
    const qint32 copy = schema::readKeyRequest(Input);
    setKey(sqlDevolucao, QStringLiteral("IDLIVRO_ITEM"), copy);
    return lookUp(TitleOfCopy, QStringLiteral("IDLIVRO_ITEM"), copy);
}

Variant TRDMEmprestimo::dspAtrasosDataRequest(DataSetProvider*, const Variant& Input) {
    const QDate day = schema::readOverdueRequest(Input);
    setDay(sqlAtrasos, day.isValid() ? day : QDate::currentDate());
    return {};
}

Variant TRDMEmprestimo::dspPendentesDataRequest(DataSetProvider*, const Variant& Input) {
    const qint32 person = schema::readKeyRequest(Input);
    setKey(sqlPendentes, QStringLiteral("IDPESSOA"), person);
    setDay(sqlPendentes, QDate::currentDate());
    return lookUp(NameOfPerson, QStringLiteral("IDPESSOA"), person);
}

} // namespace folio::server
