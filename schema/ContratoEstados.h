#pragma once

// The life of a copy and of a reader, between the desk and ServerFolio: the
// states of a copy beside the shelf and the loan, the loan history of a copy
// and of a reader, a reader's card and the erasure of a reader's data.

#include "platform/data/DataPacket.h"
#include "platform/variant/Variant.h"
#include "schema/ContratoReservas.h"

#include <QDate>
#include <QList>
#include <QString>

namespace folio::schema {

// The states of a copy (LIVRO_ITEM.STATUS) beside "D" on the shelf, "E" on
// loan and "R" set aside for a hold: out of circulation, each with its date
// and reason. A copy in one of them has no open loan line, is offered by no
// lookup or scan and is lent to nobody.
inline constexpr const char* statusNaEstante = "D";
inline constexpr const char* statusEmprestado = "E";
inline constexpr const char* statusExtraviado = "P";
inline constexpr const char* statusBaixado = "B";
inline constexpr const char* statusEmReparo = "C";

// Whether status (trimmed) is one of "P", "B", "C".
bool foraDeCirculacao(const QString& status);
// The state as the desk names it, in Portuguese ("extraviado", "em reparo");
// an unknown letter as itself.
QString nomeDoEstado(const QString& status);
// The longest reason of a change of state (LIVRO_ITEM_ESTADO.MOTIVO).
inline constexpr int MotivoEstadoMost = 200;

// dspEstadoExemplar (RDMEmprestimo) takes one request about one copy per data
// request and answers a RespostaEstado; changes run in a transaction of
// their own, every rule checked there:
// - Ler: the copy's state, nothing changed.
// - Mudar: the copy to estado, one of "P", "B", "C" (a reason is required)
//   or "D" (back from one of them: to the shelf, or set aside for the first
//   reader waiting for its title). Refused for a copy on loan or set aside
//   for a hold, and (where desks log in) to any role but ACERVO and ADMIN,
//   except a lost copy found ("P" to "D"), which the counter records too.
// - Extraviar: the copy's open line closed on dia (invalid: today) as lost,
//   EXTRAVIADO 'S', and the copy "P"; refused when the copy is not out.
inline constexpr const char* dspEstadoExemplar = "dspEstadoExemplar";

enum class AcaoEstado { Ler = 0, Mudar = 1, Extraviar = 2 };
struct PedidoEstado {
    AcaoEstado acao = AcaoEstado::Ler;
    qint32 exemplar = 0;
    QString estado;
    QString motivo;
    QDate dia;
};
Variant makePedidoEstado(const PedidoEstado& pedido);
// Throws folio::Error when data is not such a request.
PedidoEstado readPedidoEstado(const Variant& data);

struct RespostaEstado {
    bool existe = false; // false: no copy has that key
    qint32 exemplar = 0;
    qint32 livro = 0;
    QString titulo;
    QString estado;            // the status after the request
    QDate desde;               // out of circulation: the day of the latest change
    QString motivo;            // and its reason
    QString feito;             // what a change did, in Portuguese
    QList<Separado> separados; // a copy back on the shelf set aside for a hold
};
Variant makeRespostaEstado(const RespostaEstado& resposta);
RespostaEstado readRespostaEstado(const Variant& data);

// dspHistorico (RDMEmprestimo): the loan lines of one copy or of one reader,
// newest first (by loan date, then line), one page of HistoricoPagina rows
// per request (page 0 the newest). DIAS_ATRASO counts the days the line was
// (or is, while open) past its expected date; EXTRAVIADO 'S' marks a line
// closed because the copy was lost. The answer is the count of every line of
// the copy or reader, for the desk to tell how many pages there are.
inline constexpr const char* dspHistorico = "dspHistorico";
inline constexpr int HistoricoPagina = 20;
data::FieldDefs historicoLayout();

enum class HistoricoDe { Exemplar = 0, Pessoa = 1 };
struct PedidoHistorico {
    HistoricoDe de = HistoricoDe::Exemplar;
    qint32 chave = 0;
    qint32 pagina = 0;
};
Variant makePedidoHistorico(const PedidoHistorico& pedido);
// Throws folio::Error when data is not such a request (a negative page too).
PedidoHistorico readPedidoHistorico(const Variant& data);

// dspLeitorCadastro (RDMPrincipal) takes one request about one reader per data
// request, in a transaction of its own, and answers a RespostaLeitor:
// - Ler: the reader's card and whether the data was erased.
// - RenovarCartao: the card valid from today for PARAMETROS.MESES_CARTAO
//   months (0: it no longer expires).
// - Anonimizar: (ADMIN, where desks log in) the reader's personal data
//   replaced by MarcaAnonimo for good, the loan lines kept; refused while
//   the reader holds copies or has an active hold.
inline constexpr const char* dspLeitorCadastro = "dspLeitorCadastro";
inline constexpr const char* MarcaAnonimo = "ANONIMIZADO";

enum class AcaoLeitor { Ler = 0, RenovarCartao = 1, Anonimizar = 2 };
struct PedidoLeitor {
    AcaoLeitor acao = AcaoLeitor::Ler;
    qint32 pessoa = 0;
};
Variant makePedidoLeitor(const PedidoLeitor& pedido);
PedidoLeitor readPedidoLeitor(const Variant& data);

struct RespostaLeitor {
    bool existe = false;
    QDate validade;         // invalid: the card never expires
    bool vencido = false;   // the card expired before today
    QDate anonimizada;      // invalid: the data is there
    qint32 emprestimos = 0; // loan lines in the reader's history
    QString feito;
};
Variant makeRespostaLeitor(const RespostaLeitor& resposta);
RespostaLeitor readRespostaLeitor(const Variant& data);

// Options of a loan or renewal save's OwnerData. LIBERAR_CARTAO, sent by the
// desk, lends or renews to a reader whose card expired, on purpose (its
// value the desk's host name, recorded in LIBERACAO with TIPO 'C'); CARTAO,
// answered when a batch was refused for an expired card, says whose and
// since when.
inline constexpr const char* optionLiberarCartao = "LIBERAR_CARTAO";
inline constexpr const char* optionCartao = "CARTAO";

// The longest card length of PARAMETROS.MESES_CARTAO, as the database's check holds it.
inline constexpr int MaxCardMonths = 120;

} // namespace folio::schema
