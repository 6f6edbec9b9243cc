#pragma once

// The readers' part of the contract between the web catalogue (folio-opac)
// and RDMEmprestimo: the provider dspLeitor, reached only by a link logged
// in with the role LEITOR_WEB (or the embedded engine's owner), and the PINs
// the desk sets on RDMPrincipal.
//
// dspLeitor takes one request per AS_DataRequest: an array whose first
// element is the action's name (a string) and whose others are its
// arguments, and answers a variant as listed. A refusal is an error answer
// with a Portuguese sentence for the reader. A session is a token that
// "entrar" hands out; every action on a reader's own data takes it, and the
// server finds the reader from it: no request names a reader.
//
//   buscar  [opcao int (LivroPesquisa: 1 título, 2 autor, 3 ISBN, 4 assunto,
//            5 palavra), texto string, pagina int (from 0)]
//           -> [mais bool, [[IDLIVRO, LIVRO, AUTOR, ANO, exemplares,
//               na estante], ...]]  at most ResultadosPorPagina rows
//   titulo  [IDLIVRO int, sessao string (may be empty)]
//           -> [IDLIVRO, LIVRO, AUTOR, ASSUNTO, ISBN, ANO, EDITORA,
//               fila int, [[IDLIVRO_ITEM, STATUS, devolver até (date or
//               Null)], ...], reserva do leitor (int, 0 none)]
//   entrar  [cartao string, pin string] -> [sessao string, IDPESSOA, PESSOA]
//   sair    [sessao] -> Null
//   leitor  [sessao] -> [IDPESSOA, PESSOA]
//   emprestimos [sessao] -> [[IDEMPRESTIMO_ITEM, IDLIVRO_ITEM, LIVRO,
//               DATA_EMPRESTIMO, DATA_PREVISTA, dias de atraso, RENOVACOES,
//               MAX_RENOVACOES], ...]
//   renovar [sessao, [IDEMPRESTIMO_ITEM, ...]] -> [[IDEMPRESTIMO_ITEM,
//               feito bool, mensagem string], ...] (each line on its own)
//   reservas [sessao] -> [[IDRESERVA, IDLIVRO, LIVRO, SITUACAO, POSICAO,
//               RETIRAR_ATE (date or Null)], ...]
//   reservar [sessao, IDLIVRO] -> IDRESERVA
//   cancelar [sessao, IDRESERVA] -> Null

#include <QString>

namespace folio::schema {

inline constexpr const char* dspLeitor = "dspLeitor";
inline constexpr const char* PapelLeitorWeb = "LEITOR_WEB";
inline constexpr int ResultadosPorPagina = 20;
// The last page a search goes to (paging past it is refused).
inline constexpr int UltimaPagina = 49;

// A reader's PIN: 4 to 8 digits.
inline constexpr int MinPin = 4;
inline constexpr int MaxPin = 8;
// Empty when pin is a PIN the desk may set; else why not, in Portuguese.
QString pinRecusado(const QString& pin);

// The desk's PINs, on RDMPrincipal, for BALCAO and ADMIN (and the embedded
// engine's owner): AS_DataRequest(dspPinLeitor, [IDPESSOA int, pin string])
// sets or resets the person's PIN (an empty pin removes it, so that the
// reader cannot log in on the web); answers Null. The PIN is stored only as
// its Argon2id hash and never written to the trail.
inline constexpr const char* dspPinLeitor = "dspPinLeitor";

} // namespace folio::schema
