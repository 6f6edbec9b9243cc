/*
 * Holds what two sides must agree on to exchange library records: the SQL texts, the field layouts
 * of their rows, and the packing of requests and answers into Variants. A layout that has a SELECT
 * here names the same columns in the same order, so a column is added to both. A request travels
 * as an array whose elements are known by position alone; its make function fixes the order and
 * its read function takes it apart again, so the two change together. The request readers refuse a
 * wrong shape with an Error. Nothing is kept between calls.
 */
#include "schema/Contract.h"

#include "platform/variant/Error.h"
#include "schema/KeyFormat.h"

#include <QDate>
#include <QStringList>

namespace folio::schema {

using data::FieldDef;
using data::FieldDefs;
using data::FieldType;

namespace {

// The line break stands between the parts and not after the last. It also separates the words of
// the SQL, so a part needs no blank at its end.
QString lines(const QStringList& parts) {
    return parts.join(QStringLiteral("\r\n"));
}

// Provider flags of the layouts: a key is written and locates the record;
// other stored columns carry the default flags (written, in the WHERE of the
// all-fields mode); joined columns carry none.
constexpr data::ProviderFlags Key = data::pfInUpdate | data::pfInWhere | data::pfInKey;
constexpr data::ProviderFlags Written = data::pfInUpdate | data::pfInWhere;
constexpr data::ProviderFlags Joined = 0;

// Built while the program starts, so a layout function must not be called from the initialiser of
// a global in another source file, which may run before this one.
const QString SixDigits = KeyDisplayFormat;

} // namespace

// Reads one publisher by its key. The columns are those of editoraLayout, in its order.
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
                  QStringLiteral("  PESSOA.ESTADO,"), QStringLiteral("  PESSOA.TELEFONE,"),
                  QStringLiteral("  PESSOA.VALIDADE_CARTAO,"), QStringLiteral("  PESSOA.EMAIL,"),
                  QStringLiteral("  PESSOA.AVISO_POR"), QStringLiteral("FROM"),
                  QStringLiteral("  PESSOA"), QStringLiteral("WHERE"),
                  QStringLiteral("  PESSOA.IDPESSOA = :IDPESSOA")});
}

// The LEFT JOIN keeps a book whose publisher is not found, with EDITORA null; an inner join would
// make the whole book disappear from the answer. Only the publisher's name comes from the second
// table, which is why livroLayout marks that column Joined.
QString sqlLivroText() {
    return lines({QStringLiteral("SELECT  "), QStringLiteral("  LIVRO.IDLIVRO,"),
                  QStringLiteral("  LIVRO.IDEDITORA,"), QStringLiteral("  LIVRO.LIVRO,"),
                  QStringLiteral("  LIVRO.QUANTIDADE,"), QStringLiteral("  EDITORA.EDITORA,"),
                  QStringLiteral("  LIVRO.AUTOR,"), QStringLiteral("  LIVRO.ISBN,"),
                  QStringLiteral("  LIVRO.ANO,"), QStringLiteral("  LIVRO.EDICAO,"),
                  QStringLiteral("  LIVRO.ASSUNTO,"), QStringLiteral("  LIVRO.CLASSIFICACAO"),
                  QStringLiteral("FROM"), QStringLiteral("  LIVRO"),
                  QStringLiteral("LEFT JOIN EDITORA ON"),
                  QStringLiteral("  LIVRO.IDEDITORA = EDITORA.IDEDITORA"), QStringLiteral("WHERE"),
                  QStringLiteral("  LIVRO.IDLIVRO = :IDLIVRO")});
}

// The parameter is the book's key and not the copy's, so one call gives all the copies of a book,
// or no row for a book without copies. There is no ORDER BY: a caller that needs the copies in the
// order of ITEM has to sort them.
QString sqlLivro_ItemText() {
    return lines({QStringLiteral("SELECT"), QStringLiteral("  LIVRO_ITEM.IDLIVRO_ITEM,"),
                  QStringLiteral("  LIVRO_ITEM.IDLIVRO,"), QStringLiteral("  LIVRO_ITEM.ITEM,"),
                  QStringLiteral("  LIVRO_ITEM.STATUS,"),
                  QStringLiteral("  LIVRO_ITEM.DATA_ENTRADA"), QStringLiteral("FROM"),
                  QStringLiteral("  LIVRO_ITEM"), QStringLiteral("WHERE"),
                  QStringLiteral("  LIVRO_ITEM.IDLIVRO = :IDLIVRO")});
}

// The reader's name is looked up for display. With the LEFT JOIN a loan is still read when its
// person is not found, PESSOA being null then.
QString sqlEmprestimoText() {
    return lines(
        {QStringLiteral("SELECT"), QStringLiteral("  EMPRESTIMO.IDEMPRESTIMO,"),
         QStringLiteral("  EMPRESTIMO.IDPESSOA,"), QStringLiteral("  EMPRESTIMO.DATA_EMPRESTIMO,"),
         QStringLiteral("  PESSOA.PESSOA"), QStringLiteral("FROM  "),
         QStringLiteral("  EMPRESTIMO"), QStringLiteral("LEFT JOIN PESSOA ON "),
         QStringLiteral("  EMPRESTIMO.IDPESSOA = PESSOA.IDPESSOA"), QStringLiteral("WHERE"),
         QStringLiteral("  EMPRESTIMO.IDEMPRESTIMO =:IDEMPRESTIMO")});
}

// The title is two steps away from the loan's line. A line with IDLIVRO_ITEM 12 finds copy 12,
// whose IDLIVRO, say 5, finds the title of book 5. The second join takes its key from the first,
// so their order matters. Both are LEFT JOINs, so a line stays in the answer even when its copy or
// book is not found.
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

// The columns of sqlEditoraText without its WHERE: every publisher, in no promised order.
// editoraLayout fits these rows too.
QString publisherListingText() {
    return lines({QStringLiteral("SELECT"), QStringLiteral("  EDITORA.IDEDITORA,"),
                  QStringLiteral("  EDITORA.EDITORA"), QStringLiteral("FROM"),
                  QStringLiteral("  EDITORA")});
}

// Sets the status of a single copy, whatever it was before. A key that matches no copy changes no
// row, and SQL does not count that as an error, so a caller that cares must look at the number of
// rows changed.
QString sqlAtualizaLivrosText() {
    return lines({QStringLiteral("UPDATE"), QStringLiteral("  LIVRO_ITEM"), QStringLiteral("SET"),
                  QStringLiteral(" STATUS = :STATUS"), QStringLiteral("WHERE"),
                  QStringLiteral("  LIVRO_ITEM.IDLIVRO_ITEM = :IDLIVRO_ITEM")});
}

// The size goes with text: here and in the other layouts integers and dates carry 0, and strings
// carry their length.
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
        // The card's last day: set by the database and by "Renovar Cartão",
        // never written by a save of the form.
        FieldDef(QStringLiteral("VALIDADE_CARTAO"), FieldType::Date, 0, false, Joined),
        // How the reader is told of notices: an address (or none) and
        // AVISO_POR 'E' e-mail, 'C' letter, 'N' none.
        FieldDef(QStringLiteral("EMAIL"), FieldType::String, 100, false, Written),
        FieldDef(QStringLiteral("AVISO_POR"), FieldType::FixedString, 1, true, Written),
    };
}

// IDEDITORA and EDITORA show how Written and Joined work together. A book changes publisher by its
// IDEDITORA being written; EDITORA is only the name found through that key, and belongs to another
// table, so a save must not send it. The sizes of the author and the classification are constants
// because etiquetasLayout uses them again.
FieldDefs livroLayout() {
    return {
        FieldDef(QStringLiteral("IDLIVRO"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("IDEDITORA"), FieldType::Integer, 0, true, Written, SixDigits),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, true, Written),
        FieldDef(QStringLiteral("QUANTIDADE"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("EDITORA"), FieldType::String, 100, false, Joined),
        FieldDef(QStringLiteral("AUTOR"), FieldType::String, LivroAutorSize, false, Written),
        // Typed with hyphens ("978-85-359-0277-8"); stored as its 13 digits.
        FieldDef(QStringLiteral("ISBN"), FieldType::String, LivroIsbnTypedSize, false, Written),
        FieldDef(QStringLiteral("ANO"), FieldType::Integer, 0, false, Written),
        FieldDef(QStringLiteral("EDICAO"), FieldType::String, LivroEdicaoSize, false, Written),
        FieldDef(QStringLiteral("ASSUNTO"), FieldType::String, LivroAssuntoSize, false, Written),
        FieldDef(QStringLiteral("CLASSIFICACAO"), FieldType::String, LivroClassificacaoSize, false,
                 Written),
    };
}

// IDLIVRO ties the copy to its book but is an ordinary written column: only IDLIVRO_ITEM locates
// the record when it is saved.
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

// DATA_DEVOLUCAO stays null while the copy is out: sqlRenovacaoText finds the open lines by that
// null. LIVRO is the title reached through the copy, so it is not written.
FieldDefs emprestimoItemLayout() {
    return {
        FieldDef(QStringLiteral("IDEMPRESTIMO_ITEM"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("IDEMPRESTIMO"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Written, SixDigits),
        FieldDef(QStringLiteral("DATA_PREVISTA"), FieldType::Date, 0, true, Written),
        FieldDef(QStringLiteral("DATA_DEVOLUCAO"), FieldType::Date, 0, false, Written),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, false, Joined),
    };
}

// The short form, of two elements. The missing third one is what tells readSearchRequest that this
// is no continued listing.
Variant makeSearchRequest(qint32 option, const QString& text) {
    return Variant(VariantList{Variant(option), Variant(text)});
}

// The empty text keeps its place so that listedAfter is the third element; left out, the key would
// be read as the text to search for. A negative listedAfter can be packed here but is refused by
// readSearchRequest; 0 is the lowest it takes.
Variant makeListingRequest(qint32 option, qint32 listedAfter) {
    return Variant(VariantList{Variant(option), Variant(QString()), Variant(listedAfter)});
}

// Takes both forms: {3, "ANA"} gives option 3 and the text, and leaves listedAfter as a new
// SearchRequest has it; {3, "", 120} also sets listedAfter to 120. The number of elements is
// tested before any is read by index.
SearchRequest readSearchRequest(const Variant& data) {
    const VariantList& items = data.toList();
    if (data.type() != Variant::Type::Array || items.size() < 2 || items.size() > 3) {
        throw Error(QStringLiteral("Uma pesquisa é uma lista da opção e do texto (e, numa "
                                   "listagem, do último código já mostrado)"));
    }
    SearchRequest request;
    request.option = items[0].toInt();
    request.text = items[1].toString();
    if (items.size() == 3) {
        const bool whole = items[2].type() == Variant::Type::Int;
        // A value of another type becomes -1, so that the one test below refuses both a wrong type
        // and a negative number. Text such as "5" is refused too, although toInt could convert it.
        // An integer read from CBOR comes back as Int when it fits 32 bits, so an Int64 from there
        // is too large to be a key.
        const qint32 after = whole ? items[2].toInt() : -1;
        if (after < 0) {
            throw Error(QStringLiteral("O último código de uma listagem é um número inteiro "
                                       "de 0 em diante"));
        }
        request.listedAfter = after;
    }
    return request;
}

// The key travels as text, in an array of one, so that this request has the same outer form as the
// others.
Variant makeCopyLookupRequest(const QString& bookKey) {
    return Variant(VariantList{Variant(bookKey)});
}

// Only the array and its length are checked. The element is turned into text whatever it holds, so
// an integer 12 is read as "12", and Empty or Null as an empty string.
QString readCopyLookupRequest(const Variant& data) {
    const VariantList& items = data.toList();
    if (data.type() != Variant::Type::Array || items.size() != 1) {
        throw Error(
            QStringLiteral("A copy lookup request is an array of one element: the book's key"));
    }
    return items[0].toString();
}

// The rows of open loan lines as a return needs them. The columns of the line itself are Key or
// Written, while the person, the loan's date and the title come from other tables and are Joined.
// IDPESSOA is Joined here but Written in emprestimoLayout, for it is stored in the loan and not in
// its line.
FieldDefs devolucaoLayout() {
    return {
        FieldDef(QStringLiteral("IDEMPRESTIMO_ITEM"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("IDEMPRESTIMO"), FieldType::Integer, 0, true, Written, SixDigits),
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Written, SixDigits),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, false, Joined),
        FieldDef(QStringLiteral("IDPESSOA"), FieldType::Integer, 0, true, Joined, SixDigits),
        FieldDef(QStringLiteral("PESSOA"), FieldType::String, 100, false, Joined),
        FieldDef(QStringLiteral("DATA_EMPRESTIMO"), FieldType::Date, 0, true, Joined),
        FieldDef(QStringLiteral("DATA_PREVISTA"), FieldType::Date, 0, true, Written),
    };
}

// A listing to be read only: without a Key no record can be located, and with every column Joined
// none is written. Even IDEMPRESTIMO, the key in emprestimoLayout, is plain data here, since a
// loan with several late copies takes several rows.
FieldDefs atrasosLayout() {
    return {
        FieldDef(QStringLiteral("IDEMPRESTIMO"), FieldType::Integer, 0, true, Joined, SixDigits),
        FieldDef(QStringLiteral("PESSOA"), FieldType::String, 100, false, Joined),
        FieldDef(QStringLiteral("TELEFONE"), FieldType::String, 11, false, Joined),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, false, Joined),
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Joined, SixDigits),
        FieldDef(QStringLiteral("DATA_EMPRESTIMO"), FieldType::Date, 0, true, Joined),
        FieldDef(QStringLiteral("DATA_PREVISTA"), FieldType::Date, 0, true, Joined),
        FieldDef(QStringLiteral("DIAS_ATRASO"), FieldType::Integer, 0, false, Joined),
    };
}

// Read only like atrasosLayout, but without the columns of the person. DIAS_ATRASO is no written
// column in either layout.
FieldDefs pendentesLayout() {
    return {
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Joined, SixDigits),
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

// The element must already be an integer: the text "12" is refused, although toInt would convert
// it. The tests stand in this order because items[0] may be read only once the list is known to
// have one element.
qint32 readKeyRequest(const Variant& data) {
    const VariantList& items = data.toList();
    if (data.type() != Variant::Type::Array || items.size() != 1 || !items[0].isInteger()) {
        throw Error(
            QStringLiteral("A key request is an array of one element: the key, an integer"));
    }
    // With the flag, toInt reports a misfit instead of throwing, and the message can then name the
    // key. An Int64 of 3000000000 passes the test above but exceeds 2147483647, so it ends here.
    bool fits = false;
    const qint32 key = items[0].toInt(&fits);
    if (!fits) {
        throw Error(QStringLiteral("The key %1 is out of range").arg(items[0].toString()));
    }
    return key;
}

// An invalid date, such as a default QDate, is sent as Empty and means today. The day is not
// filled in here, so it is the receiver that decides which day today is.
Variant makeOverdueRequest(const QDate& day) {
    return Variant(VariantList{day.isValid() ? Variant(day) : Variant()});
}

// The reverse of makeOverdueRequest: Empty comes back as an invalid QDate, which the caller must
// replace by the current day before it compares dates. Null is not Empty and is refused, and so is
// a date written as text.
QDate readOverdueRequest(const Variant& data) {
    const VariantList& items = data.toList();
    if (data.type() != Variant::Type::Array || items.size() != 1 ||
        (!items[0].isEmpty() && items[0].type() != Variant::Type::Date)) {
        throw Error(QStringLiteral(
            "An overdue request is an array of one element: the day, a date or Empty for today"));
    }
    return items[0].isEmpty() ? QDate() : items[0].toDate();
}

// One row for each copy's label. The copy's key identifies the row, and the book's columns are
// Joined, so they cannot be written through this layout.
FieldDefs etiquetasLayout() {
    return {
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, false, Joined),
        FieldDef(QStringLiteral("AUTOR"), FieldType::String, LivroAutorSize, false, Joined),
        FieldDef(QStringLiteral("CLASSIFICACAO"), FieldType::String, LivroClassificacaoSize, false,
                 Joined),
    };
}

// Three elements in every case: without a valid since, Empty holds the third place, for the reader
// insists on the count.
Variant makeLabelRequest(const LabelRequest& request) {
    return Variant(VariantList{Variant(request.first), Variant(request.last),
                               request.since.isValid() ? Variant(request.since) : Variant()});
}

// Both flags start false and turn true only when the shape is right and the number fits 32 bits.
// One test at the end therefore catches a wrong shape, in which case nothing was read, as well as
// a key that is too large. Whether first comes before last is not looked at here.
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

// There is no WHERE, so every row of the table comes back. The columns follow parametrosLayout one
// for one; a new parameter needs its line in both, at the same place.
QString sqlParametrosText() {
    return lines({QStringLiteral("SELECT"), QStringLiteral("  PARAMETROS.IDPARAMETROS,"),
                  QStringLiteral("  PARAMETROS.DIAS_EMPRESTIMO,"),
                  QStringLiteral("  PARAMETROS.DIAS_RENOVACAO,"),
                  QStringLiteral("  PARAMETROS.MAX_RENOVACOES,"),
                  QStringLiteral("  PARAMETROS.MAX_EXEMPLARES,"),
                  QStringLiteral("  PARAMETROS.BLOQUEAR_ATRASO,"),
                  QStringLiteral("  PARAMETROS.DIAS_RETIRADA,"),
                  QStringLiteral("  PARAMETROS.MESES_CARTAO,"),
                  QStringLiteral("  PARAMETROS.LIBERAR_ATRASO,"),
                  QStringLiteral("  PARAMETROS.DIAS_CORTESIA,"),
                  QStringLiteral("  PARAMETROS.AVISO_ATRASO1,"),
                  QStringLiteral("  PARAMETROS.AVISO_ATRASO2,"),
                  QStringLiteral("  PARAMETROS.AVISO_ATRASO3,"),
                  QStringLiteral("  PARAMETROS.AVISO_RESERVA,"),
                  QStringLiteral("  PARAMETROS.BIBLIOTECA,"),
                  QStringLiteral("  PARAMETROS.EMAIL_BIBLIOTECA"), QStringLiteral("FROM"),
                  QStringLiteral("  PARAMETROS")});
}

// The copies a person still has out, the one due soonest first, and by copy key where the days are
// equal. The plan names two indexes: Firebird refuses the statement when an index in a plan does
// not exist, so renaming or dropping either one means changing this text as well. The SORT in the
// plan belongs to the ORDER BY, so these two also change together.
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
                  // From the person's loans to their open lines, whatever the
                  // index statistics say.
                  QStringLiteral("PLAN SORT (JOIN (EMPRESTIMO INDEX (IX_EMPRESTIMO_IDPESSOA),"),
                  QStringLiteral("  EMPRESTIMO_ITEM INDEX (IX_EMPRESTIMO_ITEM_ABERTO)))"),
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
        FieldDef(QStringLiteral("MESES_CARTAO"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("LIBERAR_ATRASO"), FieldType::String, 6, true, Written),
        FieldDef(QStringLiteral("DIAS_CORTESIA"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("AVISO_ATRASO1"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("AVISO_ATRASO2"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("AVISO_ATRASO3"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("AVISO_RESERVA"), FieldType::FixedString, 1, true, Written),
        FieldDef(QStringLiteral("BIBLIOTECA"), FieldType::String, 100, true, Written),
        FieldDef(QStringLiteral("EMAIL_BIBLIOTECA"), FieldType::String, 100, false, Written),
    };
}

// The columns of sqlRenovacaoText. It has what emprestimoItemLayout has for the line, with the
// count RENOVACOES in place of the title, so every column here belongs to EMPRESTIMO_ITEM.
FieldDefs renovacaoLayout() {
    return {
        FieldDef(QStringLiteral("IDEMPRESTIMO_ITEM"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("IDEMPRESTIMO"), FieldType::Integer, 0, true, Written, SixDigits),
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, Written, SixDigits),
        FieldDef(QStringLiteral("DATA_PREVISTA"), FieldType::Date, 0, true, Written),
        FieldDef(QStringLiteral("DATA_DEVOLUCAO"), FieldType::Date, 0, false, Written),
        FieldDef(QStringLiteral("RENOVACOES"), FieldType::Integer, 0, true, Written),
    };
}

// SENHA is always null when read: the cast only gives the column a type and a length, so that a
// new password has a field to travel in while a stored one is never sent out. A user whose PAPEL
// is null is left out, because IN is not true for null. Inactive users do appear, with their
// ATIVO.
QString sqlUsuariosText() {
    // The desk's users only: those with a role of the desk (never the web
    // catalogue's user), never SYSDBA nor the attachment's own user
    // (ServerFolio's, which holds the roles).
    return lines({QStringLiteral("SELECT"),
                  QStringLiteral("  CAST(U.USUARIO AS VARCHAR(31)) AS USUARIO,"),
                  QStringLiteral("  U.ATIVO,"), QStringLiteral("  U.PAPEL,"),
                  QStringLiteral("  CAST(NULL AS VARCHAR(64)) AS SENHA"), QStringLiteral("FROM"),
                  QStringLiteral("  FOLIO_USUARIO U"), QStringLiteral("WHERE"),
                  QStringLiteral("  U.USUARIO <> 'SYSDBA' AND U.USUARIO <> CURRENT_USER"),
                  QStringLiteral("  AND U.PAPEL IN ('ADMIN', 'ACERVO', 'BALCAO')"),
                  QStringLiteral("ORDER BY"), QStringLiteral("  U.USUARIO")});
}

// The key is the user's name, the one text key among these layouts, so a changed name would no
// longer locate the record by its new value. The 6 of PAPEL is the length of 'ACERVO' and
// 'BALCAO', the longest roles that sqlUsuariosText lets through; a longer role needs a larger
// size.
FieldDefs usuariosLayout() {
    return {
        FieldDef(QStringLiteral("USUARIO"), FieldType::String, MaxUserName, true, Key),
        FieldDef(QStringLiteral("ATIVO"), FieldType::FixedString, 1, true, Written),
        FieldDef(QStringLiteral("PAPEL"), FieldType::String, 6, false, Written),
        FieldDef(QStringLiteral("SENHA"), FieldType::String, MaxPassword, false, Written),
    };
}

// Read only, as every column is Joined. The user and the table have the same limits that
// readAuditRequest puts on its filters, so any name that fits a row here can also be asked for.
// MOMENTO is text and not a date, so it has to be shown and compared as text.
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

// The users stand here as USUARIOS, although sqlUsuariosText reads them from FOLIO_USUARIO. A name
// added here must have at most AuditTableMost characters, or readAuditRequest refuses it as a
// filter.
QStringList auditedTables() {
    return {QStringLiteral("EMPRESTIMO"),        QStringLiteral("EMPRESTIMO_ITEM"),
            QStringLiteral("LIBERACAO"),         QStringLiteral("PESSOA"),
            QStringLiteral("EDITORA"),           QStringLiteral("LIVRO"),
            QStringLiteral("LIVRO_ITEM"),        QStringLiteral("PARAMETROS"),
            QStringLiteral("RESERVA"),           QStringLiteral("LIBERACAO_RESERVA"),
            QStringLiteral("CATALOGO_REMOTO"),   QStringLiteral("USUARIOS"),
            QStringLiteral("FOLIO_MODELO_AVISO")};
}

// The day is required; the other three are filters that may be missing. An empty user or table and
// an absent key are sent as Empty, each in its own place, so the array has four elements in every
// case.
Variant makeAuditRequest(const AuditRequest& request) {
    auto text = [](const QString& value) { return value.isEmpty() ? Variant() : Variant(value); };
    return Variant(VariantList{Variant(request.day), text(request.user), text(request.table),
                               request.key ? Variant(*request.key) : Variant()});
}

// There is one way out with success, in the innermost test; whatever fails before it falls through
// to the single throw at the end. Empty filters come back as empty strings and an unset key, just
// as makeAuditRequest took them.
AuditRequest readAuditRequest(const Variant& data) {
    const VariantList& items = data.toList();
    auto textOrEmpty = [](const Variant& item, int most) {
        return item.isEmpty() ||
               (item.type() == Variant::Type::String && item.toString().size() <= most);
    };
    // Starts true because a missing key is allowed: only a key that is present and does not fit 32
    // bits turns it false.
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
        // An element can have the type Date and still hold no valid day, so the day is tested
        // again after the conversion.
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

namespace folio::schema {

// All the remote catalogues, ordered by key so that they come in the same order at each reading.
QString sqlCatalogosText() {
    return lines(
        {QStringLiteral("SELECT"), QStringLiteral("  CATALOGO_REMOTO.IDCATALOGO_REMOTO,"),
         QStringLiteral("  CATALOGO_REMOTO.NOME,"), QStringLiteral("  CATALOGO_REMOTO.HOST,"),
         QStringLiteral("  CATALOGO_REMOTO.PORTA,"), QStringLiteral("  CATALOGO_REMOTO.BASE,"),
         QStringLiteral("  CATALOGO_REMOTO.SINTAXE,"),
         QStringLiteral("  CATALOGO_REMOTO.PROTOCOLO"), QStringLiteral("FROM"),
         QStringLiteral("  CATALOGO_REMOTO"),
         QStringLiteral("ORDER BY CATALOGO_REMOTO.IDCATALOGO_REMOTO")});
}

FieldDefs catalogosLayout() {
    return {
        FieldDef(QStringLiteral("IDCATALOGO_REMOTO"), FieldType::Integer, 0, true, Key, SixDigits),
        FieldDef(QStringLiteral("NOME"), FieldType::String, 60, true, Written),
        FieldDef(QStringLiteral("HOST"), FieldType::String, 100, true, Written),
        FieldDef(QStringLiteral("PORTA"), FieldType::Integer, 0, true, Written),
        FieldDef(QStringLiteral("BASE"), FieldType::String, 60, true, Written),
        FieldDef(QStringLiteral("SINTAXE"), FieldType::String, 7, true, Written),
        FieldDef(QStringLiteral("PROTOCOLO"), FieldType::String, 5, true, Written),
    };
}

} // namespace folio::schema

namespace folio::schema {

namespace {

// Each note becomes a pair of number and text, in the order of the list. Without notes the result
// is an empty array and not Empty, so it keeps its place in the answer.
VariantList notesOf(const QList<ImportNote>& notes) {
    VariantList list;
    for (const ImportNote& note : notes) {
        list.append(Variant(VariantList{Variant(note.number), Variant(note.text)}));
    }
    return list;
}

// value() gives an Empty Variant for an index past the end, where [] would be out of range. A pair
// that is too short is thus left to the conversions of Variant.
QList<ImportNote> readNotes(const Variant& data) {
    QList<ImportNote> notes;
    for (const Variant& item : data.toList()) {
        const VariantList& pair = item.toList();
        notes.append({pair.value(0).toInt(), pair.value(1).toString()});
    }
    return notes;
}

} // namespace

// The list of persons decides the kind: when it holds anything the request goes as "PESSOAS" and
// request.lines is not sent; otherwise it goes as "LIVROS", even with no lines at all. Both kinds
// share the five outer places, and only the lines differ, with seven elements for a person and
// nine for a book.
Variant makeImportRequest(const ImportRequest& request) {
    if (!request.persons.isEmpty()) {
        VariantList persons;
        for (const PersonLine& line : request.persons) {
            persons.append(
                Variant(VariantList{Variant(line.number), Variant(line.name), Variant(line.address),
                                    Variant(line.district), Variant(line.city), Variant(line.state),
                                    Variant(line.phone)}));
        }
        return Variant(VariantList{Variant(QStringLiteral("PESSOAS")), Variant(request.store),
                                   Variant(request.allOrNothing), Variant(persons),
                                   Variant(request.context)});
    }
    // Within this function the name now means this list and hides the function lines that joins
    // SQL.
    VariantList lines;
    for (const ImportLine& line : request.lines) {
        lines.append(Variant(
            VariantList{Variant(line.number), Variant(line.title), Variant(line.author),
                        Variant(line.isbn), Variant(line.publisher), Variant(line.year),
                        Variant(line.subject), Variant(line.callNumber), Variant(line.copies)}));
    }
    return Variant(VariantList{Variant(QStringLiteral("LIVROS")), Variant(request.store),
                               Variant(request.allOrNothing), Variant(lines),
                               Variant(request.context)});
}

// Checks the outer array first, then the earlier lines and the limit, and only then unpacks the
// lines. A single line of the wrong shape refuses the whole request by its Error, even when
// allOrNothing is false: that setting is merely carried along here.
ImportRequest readImportRequest(const Variant& data) {
    const VariantList& items = data.toList();
    // Read with value() because nothing is known of the length yet. In the test below the length
    // comes before items[0] and items[3] for the same reason.
    const bool persons = items.value(0).toString() == QLatin1String("PESSOAS");
    if (data.type() != Variant::Type::Array || (items.size() != 4 && items.size() != 5) ||
        (!persons && items[0].toString() != QLatin1String("LIVROS")) ||
        items[3].type() != Variant::Type::Array) {
        throw Error(QStringLiteral("An import request is an array: \"LIVROS\" or \"PESSOAS\", "
                                   "store, all or nothing, the lines[, the earlier lines]"));
    }
    ImportRequest request;
    request.store = items[1].toBool();
    request.allOrNothing = items[2].toBool();
    const VariantList& lines = items[3].toList();
    // The fifth element may be missing, which means no earlier lines. makeImportRequest writes it
    // in every case.
    request.context = items.size() == 5 ? items[4].toInt() : 0;
    // With 500 lines, a context of 100 passes in a check but not when storing, and 501 never
    // passes. The earlier lines are part of the list, so they also count towards ImportMostLines
    // below.
    if (request.context < 0 || request.context > lines.size() ||
        (request.store && request.context > 0)) {
        throw Error(QStringLiteral("An import request's earlier lines are some of its lines, "
                                   "and only in a check"));
    }
    if (lines.size() > ImportMostLines) {
        throw Error(QStringLiteral("A importação aceita no máximo %1 linhas de uma vez; o arquivo "
                                   "tem %2: divida-o")
                        .arg(ImportMostLines)
                        .arg(lines.size()));
    }
    for (const Variant& item : lines) {
        const VariantList& fields = item.toList();
        if (persons) {
            if (item.type() != Variant::Type::Array || fields.size() != 7) {
                throw Error(QStringLiteral("A line of persons is an array of seven elements"));
            }
            // The values fill the struct by position, here and for the books below, so the order
            // must match the members of the struct as well as the order in makeImportRequest.
            request.persons.append({fields[0].toInt(), fields[1].toString(), fields[2].toString(),
                                    fields[3].toString(), fields[4].toString(),
                                    fields[5].toString(), fields[6].toString()});
            continue;
        }
        if (item.type() != Variant::Type::Array || fields.size() != 9) {
            throw Error(QStringLiteral("An import line is an array of nine elements"));
        }
        // The year and the number of copies stay text, as they were sent; nothing here asks
        // whether they are numbers. Only the line's own number is converted.
        request.lines.append({fields[0].toInt(), fields[1].toString(), fields[2].toString(),
                              fields[3].toString(), fields[4].toString(), fields[5].toString(),
                              fields[6].toString(), fields[7].toString(), fields[8].toString()});
    }
    return request;
}

// Six places: whether the lines were stored, three counts, then the problems and the skipped
// lines, each as a list of notes. The two lists look alike, so exchanging them would go unnoticed
// by readImportAnswer.
Variant makeImportAnswer(const ImportAnswer& answer) {
    return Variant(VariantList{Variant(answer.stored), Variant(answer.books),
                               Variant(answer.copies), Variant(answer.publishers),
                               Variant(notesOf(answer.problems)),
                               Variant(notesOf(answer.skipped))});
}

// Reads by position without testing the shape first: a missing element becomes an Empty Variant,
// and what that gives is up to each conversion.
ImportAnswer readImportAnswer(const Variant& data) {
    const VariantList& items = data.toList();
    ImportAnswer answer;
    answer.stored = items.value(0).toBool();
    answer.books = items.value(1).toInt();
    answer.copies = items.value(2).toInt();
    answer.publishers = items.value(3).toInt();
    answer.problems = readNotes(items.value(4));
    answer.skipped = readNotes(items.value(5));
    return answer;
}

} // namespace folio::schema

namespace folio::schema {

// Reads the books in batches. Each call passes the last key it received as DEPOIS: after a batch
// that ends at 740, the next one starts with the first key above 740. This works only with the
// ORDER BY on the same key, and books deleted in between do not shift the rest. Fewer than
// ExportBatch rows mean the end. The copies are counted in a subquery, which gives 0 for a book
// without any and keeps one row for each book, where a join would repeat it for every copy.
QString sqlExportacaoText() {
    return lines(
        {QStringLiteral("SELECT FIRST %1").arg(ExportBatch), QStringLiteral("  LIVRO.IDLIVRO,"),
         QStringLiteral("  LIVRO.LIVRO,"), QStringLiteral("  LIVRO.AUTOR,"),
         QStringLiteral("  LIVRO.ISBN,"), QStringLiteral("  EDITORA.EDITORA,"),
         QStringLiteral("  LIVRO.ANO,"), QStringLiteral("  LIVRO.EDICAO,"),
         QStringLiteral("  LIVRO.ASSUNTO,"), QStringLiteral("  LIVRO.CLASSIFICACAO,"),
         QStringLiteral("  (SELECT COUNT(*) FROM LIVRO_ITEM WHERE LIVRO_ITEM.IDLIVRO = "
                        "LIVRO.IDLIVRO) AS EXEMPLARES"),
         QStringLiteral("FROM"), QStringLiteral("  LIVRO"), QStringLiteral("LEFT JOIN EDITORA ON"),
         QStringLiteral("  LIVRO.IDEDITORA = EDITORA.IDEDITORA"), QStringLiteral("WHERE"),
         QStringLiteral("  LIVRO.IDLIVRO > :DEPOIS"), QStringLiteral("ORDER BY LIVRO.IDLIVRO")});
}

} // namespace folio::schema
