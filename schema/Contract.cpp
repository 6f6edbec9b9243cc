#include "schema/Contract.h"

#include "platform/variant/Error.h"

#include <QDate>
#include <QStringList>

namespace folio::schema {

using data::FieldDef;
using data::FieldDefs;
using data::FieldType;

namespace {

QString lines(const QStringList& parts) {
    return parts.join(QStringLiteral("\r\n"));
}

// Provider flags of the layouts: a key is written and locates the record;
// other stored columns carry the default flags (written, in the WHERE of the
// all-fields mode); joined columns carry none.
constexpr data::ProviderFlags Key = data::pfInUpdate | data::pfInWhere | data::pfInKey;
constexpr data::ProviderFlags Written = data::pfInUpdate | data::pfInWhere;
constexpr data::ProviderFlags Joined = 0;

const QString SixDigits = QStringLiteral("000000");

} // namespace

QString sqlEditoraText() {
    return lines({QStringLiteral("SELECT  "), QStringLiteral("  EDITORA.IDEDITORA,"),
                  QStringLiteral("  EDITORA.EDITORA"), QStringLiteral("FROM"),
                  QStringLiteral("  EDITORA"), QStringLiteral("WHERE"),
                  QStringLiteral("  EDITORA.IDEDITORA = :IDEDITORA")});
}

QString sqlPessoaText() {
    return lines({QStringLiteral("SELECT"), QStringLiteral("  PESSOA.IDPESSOA,"),
                  QStringLiteral("  PESSOA.PESSOA,"), QStringLiteral("  PESSOA.ENDERECO,"),
                  QStringLiteral("  PESSOA.BAIRRO,"), QStringLiteral("  PESSOA.CIDADE,"),
                  QStringLiteral("  PESSOA.ESTADO,"), QStringLiteral("  PESSOA.TELEFONE"),
                  QStringLiteral("FROM"), QStringLiteral("  PESSOA"), QStringLiteral("WHERE"),
                  QStringLiteral("  PESSOA.IDPESSOA = :IDPESSOA")});
}

QString sqlLivroText() {
    return lines({QStringLiteral("SELECT  "), QStringLiteral("  LIVRO.IDLIVRO,"),
                  QStringLiteral("  LIVRO.IDEDITORA,"), QStringLiteral("  LIVRO.LIVRO,"),
                  QStringLiteral("  LIVRO.QUANTIDADE,"), QStringLiteral("  EDITORA.EDITORA"),
                  QStringLiteral("FROM"), QStringLiteral("  LIVRO"),
                  QStringLiteral("LEFT JOIN EDITORA ON"),
                  QStringLiteral("  LIVRO.IDEDITORA = EDITORA.IDEDITORA"), QStringLiteral("WHERE"),
                  QStringLiteral("  LIVRO.IDLIVRO = :IDLIVRO")});
}

QString sqlLivro_ItemText() {
    return lines({QStringLiteral("SELECT"), QStringLiteral("  LIVRO_ITEM.IDLIVRO_ITEM,"),
                  QStringLiteral("  LIVRO_ITEM.IDLIVRO,"), QStringLiteral("  LIVRO_ITEM.ITEM,"),
                  QStringLiteral("  LIVRO_ITEM.STATUS,"),
                  QStringLiteral("  LIVRO_ITEM.DATA_ENTRADA"), QStringLiteral("FROM"),
                  QStringLiteral("  LIVRO_ITEM"), QStringLiteral("WHERE"),
                  QStringLiteral("  LIVRO_ITEM.IDLIVRO = :IDLIVRO")});
}

QString sqlEmprestimoText() {
    return lines(
        {QStringLiteral("SELECT"), QStringLiteral("  EMPRESTIMO.IDEMPRESTIMO,"),
         QStringLiteral("  EMPRESTIMO.IDPESSOA,"), QStringLiteral("  EMPRESTIMO.DATA_EMPRESTIMO,"),
         QStringLiteral("  PESSOA.PESSOA"), QStringLiteral("FROM  "),
         QStringLiteral("  EMPRESTIMO"), QStringLiteral("LEFT JOIN PESSOA ON "),
         QStringLiteral("  EMPRESTIMO.IDPESSOA = PESSOA.IDPESSOA"), QStringLiteral("WHERE"),
         QStringLiteral("  EMPRESTIMO.IDEMPRESTIMO =:IDEMPRESTIMO")});
}

QString sqlEmprestimo_ItemText() {
    return lines({QStringLiteral("SELECT"), QStringLiteral("  EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM,"),
                  QStringLiteral("  EMPRESTIMO_ITEM.IDEMPRESTIMO,"),
                  QStringLiteral("  EMPRESTIMO_ITEM.IDLIVRO_ITEM,"),
                  QStringLiteral("  EMPRESTIMO_ITEM.DATA_PREVISTA,"),
                  QStringLiteral("  EMPRESTIMO_ITEM.DATA_DEVOLUCAO,"),
                  QStringLiteral("  LIVRO.LIVRO"), QStringLiteral("FROM"),
                  QStringLiteral("  EMPRESTIMO_ITEM"), QStringLiteral("LEFT JOIN LIVRO_ITEM ON"),
                  QStringLiteral("  EMPRESTIMO_ITEM.IDLIVRO_ITEM = LIVRO_ITEM.IDLIVRO_ITEM"),
                  QStringLiteral("LEFT JOIN LIVRO ON"),
                  QStringLiteral("  LIVRO_ITEM.IDLIVRO = LIVRO.IDLIVRO"), QStringLiteral("WHERE"),
                  QStringLiteral("  EMPRESTIMO_ITEM.IDEMPRESTIMO =:IDEMPRESTIMO")});
}

QString publisherListingText() {
    return lines({QStringLiteral("SELECT"), QStringLiteral("  EDITORA.IDEDITORA,"),
                  QStringLiteral("  EDITORA.EDITORA"), QStringLiteral("FROM"),
                  QStringLiteral("  EDITORA")});
}

QString sqlAtualizaLivrosText() {
    return lines({QStringLiteral("UPDATE"), QStringLiteral("  LIVRO_ITEM"), QStringLiteral("SET"),
                  QStringLiteral(" STATUS = :STATUS"), QStringLiteral("WHERE"),
                  QStringLiteral("  LIVRO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM")});
}

FieldDefs editoraLayout() {
    return {
        FieldDef(QStringLiteral("IDEDITORA"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("EDITORA"), FieldType::String, 100, true, Written),
    };
}

FieldDefs pessoaLayout() {
    return {
        FieldDef(QStringLiteral("IDPESSOA"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("PESSOA"), FieldType::String, 100, true, Written),
        FieldDef(QStringLiteral("ENDERECO"), FieldType::String, 100, true, Written),
        FieldDef(QStringLiteral("BAIRRO"), FieldType::String, 100, true, Written),
        FieldDef(QStringLiteral("CIDADE"), FieldType::String, 100, true, Written),
        FieldDef(QStringLiteral("ESTADO"), FieldType::FixedString, 2, true, Written),
        FieldDef(QStringLiteral("TELEFONE"), FieldType::String, 11, true, Written),
    };
}

FieldDefs livroLayout() {
    return {
        FieldDef(QStringLiteral("IDLIVRO"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("IDEDITORA"), FieldType::Integer, 0, true, Written, SixDigits),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, true, Written),
        FieldDef(QStringLiteral("QUANTIDADE"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("EDITORA"), FieldType::String, 100, false, Joined),
    };
}

FieldDefs livroItemLayout() {
    return {
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("IDLIVRO"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("ITEM"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("STATUS"), FieldType::FixedString, 1, true, Written),
        FieldDef(QStringLiteral("DATA_ENTRADA"), FieldType::Date, 0, false, Written),
    };
}

FieldDefs emprestimoLayout() {
    return {
        FieldDef(QStringLiteral("IDEMPRESTIMO"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("IDPESSOA"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("DATA_EMPRESTIMO"), FieldType::Date, 0, true, Written),
        FieldDef(QStringLiteral("PESSOA"), FieldType::String, 100, false, Joined),
    };
}

FieldDefs emprestimoItemLayout() {
    return {
        FieldDef(QStringLiteral("IDEMPRESTIMO_ITEM"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("IDEMPRESTIMO"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Written,
                 QStringLiteral("000")),
        FieldDef(QStringLiteral("DATA_PREVISTA"), FieldType::Date, 0, true, Written),
        FieldDef(QStringLiteral("DATA_DEVOLUCAO"), FieldType::Date, 0, false, Written),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, false, Joined),
    };
}

Variant makeSearchRequest(qint32 option, const QString& text) {
    return Variant(VariantList{Variant(option), Variant(text)});
}

SearchRequest readSearchRequest(const Variant& data) {
    const VariantList& items = data.toList();
    if (data.type() != Variant::Type::Array || items.size() != 2) {
        throw Error(QStringLiteral(
            "A search request is an array of two elements: the option and the text"));
    }
    SearchRequest request;
    request.option = items[0].toInt();
    request.text = items[1].toString();
    return request;
}

Variant makeCopyLookupRequest(const QString& bookKey) {
    return Variant(VariantList{Variant(bookKey)});
}

QString readCopyLookupRequest(const Variant& data) {
    const VariantList& items = data.toList();
    if (data.type() != Variant::Type::Array || items.size() != 1) {
        throw Error(
            QStringLiteral("A copy lookup request is an array of one element: the book's key"));
    }
    return items[0].toString();
}

FieldDefs devolucaoLayout() {
    return {
        FieldDef(QStringLiteral("IDEMPRESTIMO_ITEM"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("IDEMPRESTIMO"), FieldType::Integer, 0, true, Written, SixDigits),
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Written,
                 QStringLiteral("000")),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, false, Joined),
        FieldDef(QStringLiteral("IDPESSOA"), FieldType::Integer, 0, true, Joined, SixDigits),
        FieldDef(QStringLiteral("PESSOA"), FieldType::String, 100, false, Joined),
        FieldDef(QStringLiteral("DATA_EMPRESTIMO"), FieldType::Date, 0, true, Joined),
        FieldDef(QStringLiteral("DATA_PREVISTA"), FieldType::Date, 0, true, Written),
    };
}

FieldDefs atrasosLayout() {
    return {
        FieldDef(QStringLiteral("IDEMPRESTIMO"), FieldType::Integer, 0, true, Joined, SixDigits),
        FieldDef(QStringLiteral("PESSOA"), FieldType::String, 100, false, Joined),
        FieldDef(QStringLiteral("TELEFONE"), FieldType::String, 11, false, Joined),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, false, Joined),
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Joined,
                 QStringLiteral("000")),
        FieldDef(QStringLiteral("DATA_EMPRESTIMO"), FieldType::Date, 0, true, Joined),
        FieldDef(QStringLiteral("DATA_PREVISTA"), FieldType::Date, 0, true, Joined),
        FieldDef(QStringLiteral("DIAS_ATRASO"), FieldType::Integer, 0, false, Joined),
    };
}

FieldDefs pendentesLayout() {
    return {
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Joined,
                 QStringLiteral("000")),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, false, Joined),
        FieldDef(QStringLiteral("IDEMPRESTIMO"), FieldType::Integer, 0, true, Joined, SixDigits),
        FieldDef(QStringLiteral("DATA_EMPRESTIMO"), FieldType::Date, 0, true, Joined),
        FieldDef(QStringLiteral("DATA_PREVISTA"), FieldType::Date, 0, true, Joined),
        FieldDef(QStringLiteral("DIAS_ATRASO"), FieldType::Integer, 0, false, Joined),
    };
}

Variant makeKeyRequest(qint32 key) {
    return Variant(VariantList{Variant(key)});
}

qint32 readKeyRequest(const Variant& data) {
    const VariantList& items = data.toList();
    if (data.type() != Variant::Type::Array || items.size() != 1 || !items[0].isInteger()) {
        throw Error(
            QStringLiteral("A key request is an array of one element: the key, an integer"));
    }
    bool fits = false;
    const qint32 key = items[0].toInt(&fits);
    if (!fits) {
        throw Error(QStringLiteral("The key %1 is out of range").arg(items[0].toString()));
    }
    return key;
}

Variant makeOverdueRequest(const QDate& day) {
    return Variant(VariantList{day.isValid() ? Variant(day) : Variant()});
}

QDate readOverdueRequest(const Variant& data) {
    const VariantList& items = data.toList();
    if (data.type() != Variant::Type::Array || items.size() != 1 ||
        (!items[0].isEmpty() && items[0].type() != Variant::Type::Date)) {
        throw Error(QStringLiteral(
            "An overdue request is an array of one element: the day, a date or Empty for today"));
    }
    return items[0].isEmpty() ? QDate() : items[0].toDate();
}

FieldDefs etiquetasLayout() {
    return {
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, false, Joined),
    };
}

Variant makeLabelRequest(const LabelRequest& request) {
    return Variant(VariantList{Variant(request.first), Variant(request.last),
                               request.since.isValid() ? Variant(request.since) : Variant()});
}

LabelRequest readLabelRequest(const Variant& data) {
    const VariantList& items = data.toList();
    bool firstFits = false;
    bool lastFits = false;
    LabelRequest request;
    if (data.type() == Variant::Type::Array && items.size() == 3 && items[0].isInteger() &&
        items[1].isInteger() && (items[2].isEmpty() || items[2].type() == Variant::Type::Date)) {
        request.first = items[0].toInt(&firstFits);
        request.last = items[1].toInt(&lastFits);
        request.since = items[2].isEmpty() ? QDate() : items[2].toDate();
    }
    if (!firstFits || !lastFits) {
        throw Error(QStringLiteral("A label request is an array of three elements: the first "
                                   "and last copy keys, integers, and a date or Empty"));
    }
    return request;
}

QString sqlParametrosText() {
    return lines({QStringLiteral("SELECT"), QStringLiteral("  PARAMETROS.IDPARAMETROS,"),
                  QStringLiteral("  PARAMETROS.DIAS_EMPRESTIMO,"),
                  QStringLiteral("  PARAMETROS.DIAS_RENOVACAO,"),
                  QStringLiteral("  PARAMETROS.MAX_RENOVACOES,"),
                  QStringLiteral("  PARAMETROS.MAX_EXEMPLARES,"),
                  QStringLiteral("  PARAMETROS.BLOQUEAR_ATRASO,"),
                  QStringLiteral("  PARAMETROS.DIAS_RETIRADA"), QStringLiteral("FROM"),
                  QStringLiteral("  PARAMETROS")});
}

QString sqlRenovacaoText() {
    return lines({QStringLiteral("SELECT"), QStringLiteral("  EMPRESTIMO_ITEM.IDEMPRESTIMO_ITEM,"),
                  QStringLiteral("  EMPRESTIMO_ITEM.IDEMPRESTIMO,"),
                  QStringLiteral("  EMPRESTIMO_ITEM.IDLIVRO_ITEM,"),
                  QStringLiteral("  EMPRESTIMO_ITEM.DATA_PREVISTA,"),
                  QStringLiteral("  EMPRESTIMO_ITEM.DATA_DEVOLUCAO,"),
                  QStringLiteral("  EMPRESTIMO_ITEM.RENOVACOES"), QStringLiteral("FROM"),
                  QStringLiteral("  EMPRESTIMO_ITEM"), QStringLiteral("JOIN EMPRESTIMO ON"),
                  QStringLiteral("  EMPRESTIMO.IDEMPRESTIMO = EMPRESTIMO_ITEM.IDEMPRESTIMO"),
                  QStringLiteral("WHERE"), QStringLiteral("  EMPRESTIMO.IDPESSOA = :IDPESSOA"),
                  QStringLiteral("  AND EMPRESTIMO_ITEM.DATA_DEVOLUCAO IS NULL"),
                  QStringLiteral("ORDER BY"), QStringLiteral("  EMPRESTIMO_ITEM.DATA_PREVISTA,"),
                  QStringLiteral("  EMPRESTIMO_ITEM.IDLIVRO_ITEM")});
}

FieldDefs parametrosLayout() {
    return {
        FieldDef(QStringLiteral("IDPARAMETROS"), FieldType::Integer, 0, true, Key),
        FieldDef(QStringLiteral("DIAS_EMPRESTIMO"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("DIAS_RENOVACAO"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("MAX_RENOVACOES"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("MAX_EXEMPLARES"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("BLOQUEAR_ATRASO"), FieldType::FixedString, 1, true, Written),
        FieldDef(QStringLiteral("DIAS_RETIRADA"), FieldType::Integer, 0, true, Written),
    };
}

FieldDefs renovacaoLayout() {
    return {
        FieldDef(QStringLiteral("IDEMPRESTIMO_ITEM"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("IDEMPRESTIMO"), FieldType::Integer, 0, true, Written, SixDigits),
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Written,
                 QStringLiteral("000")),
        FieldDef(QStringLiteral("DATA_PREVISTA"), FieldType::Date, 0, true, Written),
        FieldDef(QStringLiteral("DATA_DEVOLUCAO"), FieldType::Date, 0, false, Written),
        FieldDef(QStringLiteral("RENOVACOES"), FieldType::Integer, 0, true, Written),
    };
}

QString sqlUsuariosText() {
    // The desk's users only: those with a role of the desk, never SYSDBA nor
    // the attachment's own user (ServerFolio's, which holds the roles).
    return lines({QStringLiteral("SELECT"),
                  QStringLiteral("  CAST(U.USUARIO AS VARCHAR(31)) AS USUARIO,"),
                  QStringLiteral("  U.ATIVO,"), QStringLiteral("  U.PAPEL,"),
                  QStringLiteral("  CAST(NULL AS VARCHAR(64)) AS SENHA"), QStringLiteral("FROM"),
                  QStringLiteral("  FOLIO_USUARIO U"), QStringLiteral("WHERE"),
                  QStringLiteral("  U.USUARIO <> 'SYSDBA' AND U.USUARIO <> CURRENT_USER"),
                  QStringLiteral("ORDER BY"), QStringLiteral("  U.USUARIO")});
}

FieldDefs usuariosLayout() {
    return {
        FieldDef(QStringLiteral("USUARIO"), FieldType::String, MaxUserName, true, Key),
        FieldDef(QStringLiteral("ATIVO"), FieldType::FixedString, 1, true, Written),
        FieldDef(QStringLiteral("PAPEL"), FieldType::String, 6, false, Written),
        FieldDef(QStringLiteral("SENHA"), FieldType::String, MaxPassword, false, Written),
    };
}

FieldDefs auditoriaLayout() {
    return {
        FieldDef(QStringLiteral("MOMENTO"), FieldType::String, 19, true, Joined),
        FieldDef(QStringLiteral("USUARIO"), FieldType::String, AuditUserMost, true, Joined),
        FieldDef(QStringLiteral("PAPEL"), FieldType::String, 63, false, Joined),
        FieldDef(QStringLiteral("ACAO"), FieldType::String, 20, true, Joined),
        FieldDef(QStringLiteral("TABELA"), FieldType::String, AuditTableMost, true, Joined),
        FieldDef(QStringLiteral("CHAVE"), FieldType::Integer, 0, false, Joined),
        FieldDef(QStringLiteral("DETALHE"), FieldType::String, AuditDetailMost, false, Joined),
    };
}

QStringList auditedTables() {
    return {QStringLiteral("EMPRESTIMO"), QStringLiteral("EMPRESTIMO_ITEM"),
            QStringLiteral("LIBERACAO"),  QStringLiteral("PESSOA"),
            QStringLiteral("EDITORA"),    QStringLiteral("LIVRO"),
            QStringLiteral("LIVRO_ITEM"), QStringLiteral("PARAMETROS"),
            QStringLiteral("USUARIOS")};
}

Variant makeAuditRequest(const AuditRequest& request) {
    auto text = [](const QString& value) { return value.isEmpty() ? Variant() : Variant(value); };
    return Variant(VariantList{Variant(request.day), text(request.user), text(request.table),
                               request.key ? Variant(*request.key) : Variant()});
}

AuditRequest readAuditRequest(const Variant& data) {
    const VariantList& items = data.toList();
    auto textOrEmpty = [](const Variant& item, int most) {
        return item.isEmpty() ||
               (item.type() == Variant::Type::String && item.toString().size() <= most);
    };
    bool keyFits = true;
    AuditRequest request;
    if (data.type() == Variant::Type::Array && items.size() == 4 &&
        items[0].type() == Variant::Type::Date && textOrEmpty(items[1], AuditUserMost) &&
        textOrEmpty(items[2], AuditTableMost) && (items[3].isEmpty() || items[3].isInteger())) {
        request.day = items[0].toDate();
        request.user = items[1].isEmpty() ? QString() : items[1].toString();
        request.table = items[2].isEmpty() ? QString() : items[2].toString();
        if (!items[3].isEmpty()) {
            request.key = items[3].toInt(&keyFits);
        }
        if (request.day.isValid() && keyFits) {
            return request;
        }
    }
    throw Error(QStringLiteral("An audit request is an array of four elements: the day, a date; "
                               "the user and the table, strings of at most %1 and %2 characters "
                               "or Empty; and the key, an integer or Empty")
                    .arg(AuditUserMost)
                    .arg(AuditTableMost));
}

} // namespace folio::schema
