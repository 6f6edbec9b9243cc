#pragma once

#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "schema/ContratoLeitor.h"

#include <QString>

#include <map>
#include <memory>

namespace folio::server {

class Reservas;
class Servidor;

// The readers' provider of the web catalogue (dspLeitor, see
// schema/ContratoLeitor.h): the catalogue's searches and a title's copies,
// and, for the reader whose card and PIN it checked, their loans and holds.
// A renewal goes through the loan module's own dspRenovacao (the same
// batch, rules and holds as at the counter), a hold through its Reservas;
// while either runs, the link's attachment carries the reader ("web" and
// the card number) in the context FOLIO_LEITOR, which the trail's trigger
// takes as who did it on a LEITOR_WEB attachment.
//
// PINs are kept only as libsodium's Argon2id strings (LEITOR_PIN). After
// TentativasPin wrong PINs in a row, a card is held for BloqueioMinutos,
// and the refusal says until when; an unknown card costs as long as a wrong
// PIN. Sessions: a random token of 32 bytes handed to the reader's
// browser, kept only as its BLAKE2b hash (LEITOR_SESSAO), ended
// SessaoMinutos after its last use. Used by one loan module, on its link's
// thread.
// Where the link works with the role LEITOR_WEB, a call naming any other
// provider than dspLeitor is refused: the web catalogue's user reaches
// nothing of the desks'.
void recusarAoLeitorWeb(const Servidor& servidor, const provider::DataSetProvider& provider);

class LeitorWeb {
public:
    static constexpr int TentativasPin = 5;
    static constexpr int BloqueioMinutos = 15;
    static constexpr int SessaoMinutos = 30;

    LeitorWeb(Servidor& servidor, provider::DataSetProvider& renovacao, Reservas& reservas);

    // The Argon2id string of pin; throws folio::Error when libsodium fails.
    static QString hashPin(const QString& pin);
    // Whether pin matches hash (an Argon2id string); false for any other hash.
    static bool pinConfere(const QString& hash, const QString& pin);

    // Sets dataset to the web's search (option and text as the desk's book
    // search takes them, a page of schema::ResultadosPorPagina rows and one
    // more) and answers its text; throws folio::Error, in Portuguese, for a
    // search it refuses. Also what the benchmark runs straight on Firebird.
    static QString searchStatement(qint32 opcao, const QString& texto, int pagina,
                                   db::SqlDataset& dataset);

    provider::DataSetProvider dspLeitor;

private:
    Variant request(const Variant& input);
    Variant buscar(const VariantList& args);
    Variant titulo(const VariantList& args);
    Variant entrar(const VariantList& args);
    Variant sair(const VariantList& args);
    Variant emprestimos(qint32 pessoa);
    Variant renovar(qint32 pessoa, const VariantList& args);
    Variant reservas(qint32 pessoa);
    Variant reservar(qint32 pessoa, const VariantList& args);
    Variant cancelar(qint32 pessoa, const VariantList& args);
    // The reader of a session that has not ended (and its end moved on);
    // throws folio::Error when there is none.
    qint32 leitorDa(const Variant& sessao, QString* nome = nullptr);
    // Sets (or, empty, clears) FOLIO_LEITOR on the link's attachment.
    void marcarLeitor(const QString& quem);
    QList<VariantList> rows(db::SqlDataset& dataset);
    // The statement of sql, prepared once and kept, closed.
    db::SqlDataset& prepared(const QString& sql);

    Servidor& servidor_;
    provider::DataSetProvider& renovacao_;
    Reservas& reservas_;
    db::SqlDataset sqlLeitor_;
    db::SqlDataset search_;
    db::SqlDataset title_;
    db::SqlDataset copies_;
    db::SqlDataset holdOf_;
    std::map<QString, std::unique_ptr<db::SqlDataset>> statements_;
};

} // namespace folio::server
