#pragma once

// The contract of the remote datasets that ServerFolio and ClientFolio both
// follow: provider names, the statements of the master and detail datasets,
// the record layouts the providers deliver and accept, and the shapes of the
// search and copy lookup requests. One definition for both programs.

#include "platform/data/DataPacket.h"
#include "platform/variant/Variant.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace folio::schema {

// Provider names, on RDMPrincipal ...
inline constexpr const char* dspEditora = "dspEditora";
inline constexpr const char* dspPessoa = "dspPessoa";
inline constexpr const char* dspLivro = "dspLivro";
inline constexpr const char* dspEditoraPesquisa = "dspEditoraPesquisa";
inline constexpr const char* dspPessoaPesquisa = "dspPessoaPesquisa";
inline constexpr const char* dspLivroPesquisa = "dspLivroPesquisa";
// ... and on RDMEmprestimo.
inline constexpr const char* dspEmprestimo = "dspEmprestimo";
inline constexpr const char* dspEmprestimoPesquisa = "dspEmprestimoPesquisa";
inline constexpr const char* dspBuscaLivro = "dspBuscaLivro";

// Names of the nested-dataset fields: the detail SQL datasets.
inline constexpr const char* sqlLivro_Item = "sqlLivro_Item";
inline constexpr const char* sqlEmprestimo_Item = "sqlEmprestimo_Item";

// Statements, their lines joined by CR LF, without a final line break.
QString sqlEditoraText();
QString sqlPessoaText();
QString sqlLivroText();
QString sqlLivro_ItemText();
QString sqlEmprestimoText();
QString sqlEmprestimo_ItemText();
// The publisher listing: the initial statement of the publisher and book searches.
QString publisherListingText();
// The copy status statement of the loan module (parameters STATUS, IDLIVRO_ITEM).
QString sqlAtualizaLivrosText();

// Record layouts, in the order the providers deliver them (nested fields not
// included: the nested rows of a book or loan have layouts of their own).
data::FieldDefs editoraLayout();
data::FieldDefs pessoaLayout();
// The book's catalogue, after the joined EDITORA: AUTOR, ISBN, ANO, EDICAO,
// ASSUNTO and CLASSIFICACAO, all optional.
data::FieldDefs livroLayout();
data::FieldDefs livroItemLayout();
data::FieldDefs emprestimoLayout();
data::FieldDefs emprestimoItemLayout();

// The sizes of the book's catalogue columns. ISBN is stored as 13 digits and
// typed with up to four hyphens.
inline constexpr int LivroAutorSize = 200;
inline constexpr int LivroIsbnSize = 13;
inline constexpr int LivroIsbnTypedSize = 17;
inline constexpr int LivroEdicaoSize = 30;
inline constexpr int LivroAssuntoSize = 200;
inline constexpr int LivroClassificacaoSize = 30;
// The years ANO takes, as the database's check holds them.
inline constexpr int LivroAnoFirst = 1000;
inline constexpr int LivroAnoLast = 2999;

// The options of the book search (dspLivroPesquisa), by their index: the key
// and the beginning of the title, then the catalogue's. Autor and Assunto
// find the books one of whose authors or subjects begins with the text,
// Isbn the book of an ISBN (10 or 13 digits, hyphens or not), and Palavra
// the books that have, in their title, authors or subjects, a word that
// begins with each word of the text; the last four ignore case and accents.
enum class LivroPesquisa : qint32 { Codigo = 0, Livro, Autor, Isbn, Assunto, Palavra };

// A search request: element 0 the option index, element 1 the text as typed.
// A listing of the whole register (what an empty search asks) carries, as
// element 2, the last key the desk already shows (0 at first); it is
// answered with the next ListingPage records by key, whatever the option.
inline constexpr qint32 ListingPage = 200;
struct SearchRequest {
    qint32 option = 0;
    QString text;
    std::optional<qint32> listedAfter;
};
Variant makeSearchRequest(qint32 option, const QString& text);
Variant makeListingRequest(qint32 option, qint32 listedAfter);
// Throws folio::Error when the data is not a search request.
SearchRequest readSearchRequest(const Variant& data);

// A copy lookup request: element 0 the key of a book as typed.
Variant makeCopyLookupRequest(const QString& bookKey);
// Throws folio::Error when the data is not a copy lookup request.
QString readCopyLookupRequest(const Variant& data);

} // namespace folio::schema

namespace folio::schema {

// The lending desk's own providers on RDMEmprestimo, beside the loan form's:
// the open loan line of one copy (returning by copy key), the open lines
// overdue on a day, and the open lines of one borrower.
inline constexpr const char* dspDevolucao = "dspDevolucao";
inline constexpr const char* dspAtrasos = "dspAtrasos";
inline constexpr const char* dspPendentes = "dspPendentes";

// Their record layouts, in the order the providers deliver them: what the
// desk's forms show. Copy keys are shown with three digits, loan and person
// keys with six; DIAS_ATRASO counts the days past the expected date (0 when
// the line is not late).
data::FieldDefs devolucaoLayout();
data::FieldDefs atrasosLayout();
data::FieldDefs pendentesLayout();

// A key request: element 0 a key as an integer (the copy's key for
// dspDevolucao, the person's for dspPendentes). The answer of dspDevolucao
// is the title of the copy's book, Null when no copy has that key; the
// answer of dspPendentes is the person's name, Null when no person has that
// key.
Variant makeKeyRequest(qint32 key);
// Throws folio::Error when the data is not a key request.
qint32 readKeyRequest(const Variant& data);

// An overdue request: element 0 the day to compare the expected dates with,
// a date, or Empty for the server's today.
Variant makeOverdueRequest(const QDate& day = QDate());
// The day asked for, or an invalid date for today. Throws folio::Error when
// the data is not an overdue request.
QDate readOverdueRequest(const Variant& data);

} // namespace folio::schema

namespace folio::schema {

// The copies to print labels for (on RDMEmprestimo): IDLIVRO_ITEM and the
// title LIVRO, in key order, at most LabelsMost + 1 of them, so that a desk
// can tell a range that is too large without fetching it whole.
inline constexpr const char* dspEtiquetas = "dspEtiquetas";
inline constexpr int LabelsMost = 5000;
data::FieldDefs etiquetasLayout();

// A label request: the copies whose keys are first to last, both included,
// and that came in on since or later (an invalid date: whenever they came).
struct LabelRequest {
    qint32 first = 1;
    qint32 last = 2147483647;
    QDate since;
};
Variant makeLabelRequest(const LabelRequest& request);
// Throws folio::Error when the data is not a label request.
LabelRequest readLabelRequest(const Variant& data);

// The library's circulation rules, on RDMEmprestimo: dspParametros delivers
// and saves the one row of PARAMETROS (a save whose row another desk changed
// meanwhile is refused whole); dspRenovacao delivers the open lines of one
// person (parameter IDPESSOA) and takes their renewals: a line whose
// RENOVACOES is raised is renewed by the server, which sets its expected date
// and count itself.
inline constexpr const char* dspParametros = "dspParametros";
inline constexpr const char* dspRenovacao = "dspRenovacao";
QString sqlParametrosText();
QString sqlRenovacaoText();
data::FieldDefs parametrosLayout();
data::FieldDefs renovacaoLayout();

// Named options of a loan save's OwnerData (docs/protocol.md). LIBERAR, sent
// by the desk, lends past an overdue block on purpose; its value is the
// desk's host name, recorded with the loan. ATRASO, answered by the server
// when it refused a batch for that block, lists the overdue copies.
inline constexpr const char* optionLiberar = "LIBERAR";
inline constexpr const char* optionAtraso = "ATRASO";

// The desk's users, on RDMPrincipal, for the role ADMIN only: dspUsuarios
// delivers the users of FOLIO_USUARIO (USUARIO; never SYSDBA nor ServerFolio's
// own user), whether they may log in at the desk (ATIVO 'S' or 'N') and their
// desk role (PAPEL: one of Papeis);
// SENHA is always Null there. A save creates a user (an insert, with SENHA),
// disables or enables one (ATIVO), resets a password (a modification whose
// SENHA is set) and gives a role (PAPEL), through Firebird's own user
// management (its services API, done by ServerFolio's user); a user is never
// deleted (the audit trail keeps its name).
inline constexpr const char* dspUsuarios = "dspUsuarios";
QString sqlUsuariosText();
data::FieldDefs usuariosLayout();
// The desk's roles, the widest first: a user granted several works with the first.
inline constexpr const char* Papeis[] = {"ADMIN", "ACERVO", "BALCAO"};
// The longest user name Firebird takes, and the longest password we do.
inline constexpr int MaxUserName = 31;
inline constexpr int MaxPassword = 64;

// Bounds of the rules' numbers, as the database's checks hold them.
inline constexpr int MaxRuleDays = 3650;
inline constexpr int MaxRuleCount = 999;

} // namespace folio::schema

namespace folio::schema {

// The audit trail, on RDMEmprestimo: the rows of FOLIO_AUDITORIA of one day,
// oldest first, at most AuditMost + 1 of them, so that a desk can tell a day
// that holds more. MOMENTO comes as the text "dd/mm/yyyy hh:nn:ss". Only the
// role ADMIN may read the trail: the database refuses any other role.
inline constexpr const char* dspAuditoria = "dspAuditoria";
inline constexpr int AuditMost = 5000;
data::FieldDefs auditoriaLayout();
// The tables whose rows the trail names (TABELA), in the order the desk lists them.
QStringList auditedTables();

// An audit request: the day, and optionally the user (compared without
// regard to case), the table and the key of the record.
struct AuditRequest {
    QDate day;
    QString user;  // empty: every user
    QString table; // empty: every table
    std::optional<qint32> key;
};
inline constexpr int AuditUserMost = 63;     // characters of a Firebird user name
inline constexpr int AuditTableMost = 31;    // characters of a table name
inline constexpr int AuditDetailMost = 2000; // characters of what a row says it did
Variant makeAuditRequest(const AuditRequest& request);
// Throws folio::Error when the data is not an audit request.
AuditRequest readAuditRequest(const Variant& data);

} // namespace folio::schema

namespace folio::schema {

// The Z39.50 servers the book form copies records from, on RDMPrincipal:
// every row of CATALOGO_REMOTO in key order; ADMIN saves them (the database
// refuses the other roles). SINTAXE is one of CatalogueSyntaxes, PROTOCOLO
// one of CatalogueProtocols (Z39.50, or SRU over HTTP).
inline constexpr const char* dspCatalogos = "dspCatalogos";
QString sqlCatalogosText();
data::FieldDefs catalogosLayout();
inline constexpr const char* CatalogueSyntaxes[] = {"MARC21", "UNIMARC"};
inline constexpr const char* CatalogueProtocols[] = {"Z3950", "SRU"};

} // namespace folio::schema

namespace folio::schema {

// An existing catalogue brought in whole, on RDMPrincipal: the data request
// of dspImportacao checks every line of an import and, when asked, stores
// the good ones in one transaction of the server (publishers matched by name
// or made, the books, their copies as "Gerar" makes them). Its answer is an
// ImportAnswer. A line is the same book as a stored one (or an earlier line)
// when it has its ISBN, or, without an ISBN, its title and author: that line
// is skipped, so importing a file again adds nothing.
inline constexpr const char* dspImportacao = "dspImportacao";

// One line of the file, its texts as read; number is the line's number in
// the file, for the problems to name it.
struct ImportLine {
    qint32 number = 0;
    QString title;
    QString author;
    QString isbn;
    QString publisher;
    QString year;
    QString subject;
    QString callNumber;
    QString copies;
};

// One line of a file of readers (persons): name, address, district, city,
// state and telephone, as read.
struct PersonLine {
    qint32 number = 0;
    QString name;
    QString address;
    QString district;
    QString city;
    QString state;
    QString phone;
};

// Books, or else persons: a person is the same as a stored one (or an
// earlier line) when name and telephone are, case aside.
struct ImportRequest {
    bool store = false;       // false: only check, as for a preview
    bool allOrNothing = true; // a line with a problem stores nothing
    QList<ImportLine> lines;
    QList<PersonLine> persons;
    // The first `context` lines (or persons) are earlier lines of the same
    // file, already checked, sent again only so that a line twice in the
    // file is found across a preview made in parts: they are checked and
    // remembered, never looked up, told or stored. Never with store.
    qint32 context = 0;
};

// What a line is told, in Portuguese: a problem, or why it was skipped.
struct ImportNote {
    qint32 number = 0;
    QString text;
    bool operator==(const ImportNote&) const = default;
};

struct ImportAnswer {
    bool stored = false; // the good lines are in the database
    qint32 books = 0;    // the books stored, or that would be
    qint32 copies = 0;
    qint32 publishers = 0; // publishers made for them
    QList<ImportNote> problems;
    QList<ImportNote> skipped; // already in the catalogue, or twice in the file
};

// The most lines one request takes.
inline constexpr int ImportMostLines = 20000;
inline constexpr int ImportMostCopies = 999;

Variant makeImportRequest(const ImportRequest& request);
// Throws folio::Error when the data is not an import request.
ImportRequest readImportRequest(const Variant& data);
Variant makeImportAnswer(const ImportAnswer& answer);
ImportAnswer readImportAnswer(const Variant& data);

} // namespace folio::schema

namespace folio::schema {

// The catalogue taken out whole, on RDMPrincipal: dspExportacao delivers the
// books in key order after the key of its parameter DEPOIS, at most
// ExportBatch of them a fetch, each with its publisher's name and its number
// of copies (EXEMPLARES), so that a catalogue of any size travels in frames
// the link takes.
inline constexpr const char* dspExportacao = "dspExportacao";
inline constexpr int ExportBatch = 5000;
QString sqlExportacaoText();

} // namespace folio::schema
