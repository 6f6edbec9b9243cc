#pragma once

// The notices' part of the contract between the desk and RDMEmprestimo:
// what a run would send or sent, the ledger of a day, and the texts of the
// notices with the placeholders both sides fill in the same way.

#include "platform/variant/Variant.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <map>

namespace folio::schema {

// dspAvisoAcao takes one request of the notices per data request
// (PedidoAviso) and answers a RespostaAviso.
inline constexpr const char* dspAvisoAcao = "dspAvisoAcao";

// The kinds of notice, as FOLIO_AVISO.TIPO holds them.
inline constexpr QChar avisoCortesia = QLatin1Char('C'); // before the due date
inline constexpr QChar avisoAtraso = QLatin1Char('A');   // a reminder after it
inline constexpr QChar avisoReserva = QLatin1Char('R');  // a copy set aside
// How a notice goes (FOLIO_AVISO.MEIO) and how it went (RESULTADO).
inline constexpr QChar meioEmail = QLatin1Char('E');
inline constexpr QChar meioCarta = QLatin1Char('C');
inline constexpr QChar resultadoEnviado = QLatin1Char('E');
inline constexpr QChar resultadoCarta = QLatin1Char('C');
inline constexpr QChar resultadoFalhou = QLatin1Char('F');
inline constexpr QChar resultadoPrevia = QLatin1Char(' '); // a dry run: nothing done
// PESSOA.AVISO_POR.
inline constexpr QChar avisoPorEmail = QLatin1Char('E');
inline constexpr QChar avisoPorCarta = QLatin1Char('C');
inline constexpr QChar avisoPorNenhum = QLatin1Char('N');

// The bounds of the notices' rules in PARAMETROS, as the database's checks
// hold them.
inline constexpr int MaxCourtesyDays = 60;
inline constexpr int MaxReminderDay = 365;
inline constexpr int AvisoTextoSize = 16000; // FOLIO_AVISO.TEXTO
inline constexpr int PessoaEmailSize = 100;

enum class AcaoAviso {
    Previa = 0,       // what a run of dia would send, doing nothing
    Enviar = 1,       // a run of dia: e-mails sent, letters recorded when cartas
    Registro = 2,     // the ledger of dia
    Modelos = 3,      // the texts of the three kinds
    GravarModelo = 4, // modelo written (ADMIN)
    ModeloPadrao = 5, // modelo.tipo back to the texts ServerFolio comes with (ADMIN)
};

// The texts of one kind of notice. In assunto and texto: {biblioteca},
// {nome}, {dia}, {aviso} (the reminder, "2º"), {quantidade} and {itens}, the
// lines of the copies, each written by linha with {titulo}, {exemplar},
// {data} (due, or last day to pick up), {dias} ("3 dias") and {aviso}.
struct ModeloAviso {
    QChar tipo = avisoCortesia;
    QString assunto;
    QString texto;
    QString linha;
    bool padrao = true; // the texts ServerFolio comes with, none stored
};
// The texts ServerFolio comes with.
ModeloAviso modeloPadrao(QChar tipo);
// The name of a kind, as the desk shows it ("Cortesia", "Atraso", "Reserva").
QString nomeDoTipo(QChar tipo);

// One copy a notice concerns.
struct ItemAviso {
    qint32 linha = 0;    // EMPRESTIMO_ITEM, or RESERVA for a hold
    qint32 exemplar = 0; // LIVRO_ITEM
    QString titulo;
    QDate data;     // due date, or the last day to pick it up
    int dias = 0;   // late (reminder), left (courtesy, hold)
    int numero = 0; // the reminder this line gets; 0 otherwise
};

struct Aviso {
    qint32 id = 0; // FOLIO_AVISO, 0 in a dry run
    QDate dia;
    QDateTime momento;
    qint32 pessoa = 0;
    QString nome;
    QChar tipo = avisoCortesia;
    int numero = 0;
    QChar meio = meioEmail;
    QString destino; // the e-mail address, or the postal address (lines)
    QChar resultado = resultadoPrevia;
    QString mensagem;
    QString assunto;
    QString texto;
    QList<ItemAviso> itens; // in a dry run and a run's answer
};

struct PedidoAviso {
    AcaoAviso acao = AcaoAviso::Previa;
    QDate dia;           // invalid: today
    bool cartas = false; // Enviar: letters recorded (to be printed) too
    ModeloAviso modelo;  // GravarModelo, ModeloPadrao (tipo)
};
Variant makePedidoAviso(const PedidoAviso& pedido);
// Throws folio::Error when data is not a notices request.
PedidoAviso readPedidoAviso(const Variant& data);

struct RespostaAviso {
    QList<Aviso> avisos;
    QList<ModeloAviso> modelos;
    // Why the run stopped sending e-mail (the mail server down or refusing
    // the login): those not sent are neither in avisos nor in the ledger.
    QString parada;
};
Variant makeRespostaAviso(const RespostaAviso& resposta);
RespostaAviso readRespostaAviso(const Variant& data);

// "1º", "2º", "3º".
QString ordinal(int numero);
// "1 dia", "3 dias".
QString diasTexto(int dias);
// text with each {name} of values replaced; other braces stay as written.
QString preencher(const QString& text, const std::map<QString, QString>& values);
// A notice's subject and text from modelo, for the reader nome on dia.
struct TextoAviso {
    QString assunto;
    QString texto;
};
TextoAviso redigir(const ModeloAviso& modelo, const QString& biblioteca, const QString& nome,
                   const QDate& dia, int numero, const QList<ItemAviso>& itens);

// Whether text is an e-mail address a notice can be sent to: one "@"
// between a local part and a domain with a dot, no blanks, controls, angle
// brackets or quotes.
bool emailValido(const QString& text);

} // namespace folio::schema
