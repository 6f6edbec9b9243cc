/*
 * Turns the notices' requests and answers into positional Variant arrays and back, and writes the
 * subject and text of a notice from its template. Each make function and its read partner share
 * one element order and count, so a change to one has to be made in the other. Requests and
 * templates of the wrong shape throw, while an answer, notice or item with the wrong count comes
 * back with its defaults. For the texts, redigir fills one line per copy with preencher, joins the
 * lines, and passes the result to preencher again as the value of {itens}.
 */
#include "schema/ContratoAvisos.h"

#include "platform/variant/Error.h"

#include <QRegularExpression>

namespace folio::schema {

namespace {

// An invalid day travels as Null, which dateOf turns back into an invalid QDate, so "no date"
// survives the round trip.
Variant dateOrNull(const QDate& day) {
    return day.isValid() ? Variant(day) : Variant::null();
}

QDate dateOf(const Variant& value) {
    return value.type() == Variant::Type::Date ? value.toDate() : QDate();
}

qint32 integerOf(const Variant& value) {
    return value.isInteger() ? value.toInt() : 0;
}

QString textOf(const Variant& value) {
    return value.type() == Variant::Type::String ? value.toString() : QString();
}

// Just the first character counts; an empty string or a value of another type gives fallback.
QChar charOf(const Variant& value, QChar fallback) {
    const QString text = textOf(value);
    return text.isEmpty() ? fallback : text[0];
}

Variant makeModelo(const ModeloAviso& modelo) {
    return Variant(VariantList{Variant(QString(modelo.tipo)), Variant(modelo.assunto),
                               Variant(modelo.texto), Variant(modelo.linha),
                               Variant(modelo.padrao)});
}

// Only the outer shape is enforced: an element of the wrong type inside an array of five becomes
// an empty text, a null character or false.
ModeloAviso readModelo(const Variant& data) {
    const VariantList& items = data.toList();
    ModeloAviso modelo;
    if (data.type() != Variant::Type::Array || items.size() != 5) {
        throw Error(QStringLiteral("A notice's template is an array of five"));
    }
    // The fallback is a null character, not a kind, so a template that arrives without its tipo is
    // not taken for 'C', 'A' or 'R'.
    modelo.tipo = charOf(items[0], QChar());
    modelo.assunto = textOf(items[1]);
    modelo.texto = textOf(items[2]);
    modelo.linha = textOf(items[3]);
    modelo.padrao = items[4].type() == Variant::Type::Bool && items[4].toBool();
    return modelo;
}

Variant makeItem(const ItemAviso& item) {
    return Variant(VariantList{Variant(item.linha), Variant(item.exemplar), Variant(item.titulo),
                               dateOrNull(item.data), Variant(item.dias), Variant(item.numero)});
}

ItemAviso readItem(const Variant& data) {
    const VariantList& items = data.toList();
    ItemAviso item;
    // With any other count the item keeps its defaults: zeros, an empty title and an invalid date.
    if (items.size() == 6) {
        item.linha = integerOf(items[0]);
        item.exemplar = integerOf(items[1]);
        item.titulo = textOf(items[2]);
        item.data = dateOf(items[3]);
        item.dias = integerOf(items[4]);
        item.numero = integerOf(items[5]);
    }
    return item;
}

Variant makeAviso(const Aviso& aviso) {
    VariantList itens;
    for (const ItemAviso& item : aviso.itens) {
        itens.append(makeItem(item));
    }
    // The position of each element is its meaning, and readAviso expects exactly these 14. momento
    // goes as ISO text, empty when invalid; Qt::ISODate writes whole seconds, so milliseconds do
    // not survive.
    return Variant(VariantList{
        Variant(aviso.id), dateOrNull(aviso.dia),
        Variant(aviso.momento.isValid() ? aviso.momento.toString(Qt::ISODate) : QString()),
        Variant(aviso.pessoa), Variant(aviso.nome), Variant(QString(aviso.tipo)),
        Variant(aviso.numero), Variant(QString(aviso.meio)), Variant(aviso.destino),
        Variant(QString(aviso.resultado)), Variant(aviso.mensagem), Variant(aviso.assunto),
        Variant(aviso.texto), Variant(itens)});
}

Aviso readAviso(const Variant& data) {
    const VariantList& items = data.toList();
    Aviso aviso;
    // A wrong count gives a default notice with id 0, which readRespostaAviso still appends to its
    // list.
    if (items.size() != 14) {
        return aviso;
    }
    aviso.id = integerOf(items[0]);
    aviso.dia = dateOf(items[1]);
    aviso.momento = QDateTime::fromString(textOf(items[2]), Qt::ISODate);
    aviso.pessoa = integerOf(items[3]);
    aviso.nome = textOf(items[4]);
    aviso.tipo = charOf(items[5], avisoCortesia);
    aviso.numero = integerOf(items[6]);
    aviso.meio = charOf(items[7], meioEmail);
    aviso.destino = textOf(items[8]);
    // The blank of a dry run is a one-character string, not an empty one, and charOf does not
    // trim, so it arrives as itself.
    aviso.resultado = charOf(items[9], resultadoPrevia);
    aviso.mensagem = textOf(items[10]);
    aviso.assunto = textOf(items[11]);
    aviso.texto = textOf(items[12]);
    for (const Variant& item : items[13].toList()) {
        aviso.itens.append(readItem(item));
    }
    return aviso;
}

} // namespace

// A tipo other than avisoAtraso or avisoReserva gets the courtesy texts but is kept in the result
// as given; nomeDoTipo falls back to the same kind.
ModeloAviso modeloPadrao(QChar tipo) {
    ModeloAviso modelo;
    modelo.tipo = tipo;
    modelo.padrao = true;
    if (tipo == avisoAtraso) {
        modelo.assunto = QStringLiteral("{biblioteca}: {aviso} aviso de atraso");
        modelo.texto = QStringLiteral(
            "Olá, {nome}.\n\n"
            "Este é o {aviso} aviso de atraso: os exemplares abaixo passaram da data de "
            "devolução.\n\n"
            "{itens}\n\n"
            "Por favor, devolva-os o quanto antes ou procure o balcão da biblioteca.\n\n"
            "{biblioteca}");
        // Here {aviso} is the copy's own reminder number, while in assunto and texto it is the
        // notice's, so the two can differ within one message.
        modelo.linha = QStringLiteral("- {titulo} (exemplar {exemplar}): previsto para {data}, "
                                      "{dias} de atraso ({aviso} aviso)");
    } else if (tipo == avisoReserva) {
        modelo.assunto = QStringLiteral("{biblioteca}: sua reserva está à sua espera");
        modelo.texto = QStringLiteral("Olá, {nome}.\n\n"
                                      "O que você reservou está separado para você no balcão:\n\n"
                                      "{itens}\n\n"
                                      "Depois dessa data, o exemplar passa ao próximo da fila.\n\n"
                                      "{biblioteca}");
        modelo.linha = QStringLiteral("- {titulo} (exemplar {exemplar}): retire até {data}");
    } else {
        modelo.assunto = QStringLiteral("{biblioteca}: devolução em breve");
        modelo.texto = QStringLiteral("Olá, {nome}.\n\n"
                                      "Lembramos que os exemplares abaixo devem ser devolvidos "
                                      "em breve:\n\n"
                                      "{itens}\n\n"
                                      "Se precisar de mais tempo, peça a renovação no balcão.\n\n"
                                      "{biblioteca}");
        modelo.linha = QStringLiteral("- {titulo} (exemplar {exemplar}): devolver até {data}");
    }
    return modelo;
}

QString nomeDoTipo(QChar tipo) {
    if (tipo == avisoAtraso) {
        return QStringLiteral("Atraso");
    }
    if (tipo == avisoReserva) {
        return QStringLiteral("Reserva");
    }
    return QStringLiteral("Cortesia");
}

Variant makePedidoAviso(const PedidoAviso& pedido) {
    return Variant(VariantList{Variant(int(pedido.acao)), dateOrNull(pedido.dia),
                               Variant(pedido.cartas), makeModelo(pedido.modelo)});
}

PedidoAviso readPedidoAviso(const Variant& data) {
    const VariantList& items = data.toList();
    // The count is tested before items[0] is touched, and the range before the cast to AcaoAviso
    // below. ModeloPadrao is the upper bound, so an action added after it is refused until this
    // bound moves.
    if (data.type() != Variant::Type::Array || items.size() != 4 || !items[0].isInteger() ||
        items[0].toInt() < 0 || items[0].toInt() > int(AcaoAviso::ModeloPadrao)) {
        throw Error(QStringLiteral("A notices request is an array of the action (0 to 5), the "
                                   "day, the letters and a template"));
    }
    PedidoAviso pedido;
    pedido.acao = AcaoAviso(items[0].toInt());
    pedido.dia = dateOf(items[1]);
    pedido.cartas = items[2].type() == Variant::Type::Bool && items[2].toBool();
    // The template is read for every action, so even a Previa request needs its array of five;
    // makePedidoAviso always writes one.
    pedido.modelo = readModelo(items[3]);
    return pedido;
}

Variant makeRespostaAviso(const RespostaAviso& resposta) {
    VariantList avisos;
    for (const Aviso& aviso : resposta.avisos) {
        avisos.append(makeAviso(aviso));
    }
    VariantList modelos;
    for (const ModeloAviso& modelo : resposta.modelos) {
        modelos.append(makeModelo(modelo));
    }
    return Variant(VariantList{Variant(avisos), Variant(modelos), Variant(resposta.parada)});
}

RespostaAviso readRespostaAviso(const Variant& data) {
    const VariantList& items = data.toList();
    RespostaAviso resposta;
    if (items.size() != 3) {
        return resposta;
    }
    for (const Variant& aviso : items[0].toList()) {
        resposta.avisos.append(readAviso(aviso));
    }
    for (const Variant& modelo : items[1].toList()) {
        // readModelo throws, so one malformed template rejects the whole answer, unlike a
        // malformed notice above.
        resposta.modelos.append(readModelo(modelo));
    }
    resposta.parada = textOf(items[2]);
    return resposta;
}

QString ordinal(int numero) {
    return QStringLiteral("%1º").arg(numero);
}

// Both 1 and -1 take the singular; 0 gives "0 dias".
QString diasTexto(int dias) {
    return dias == 1 || dias == -1 ? QStringLiteral("%1 dia").arg(dias)
                                   : QStringLiteral("%1 dias").arg(dias);
}

// A single pass from left to right: replaced values go straight to out and are never scanned
// again. A title holding "{nome}" therefore stays as written, both in its line and when the lines
// are inserted as {itens}.
QString preencher(const QString& text, const std::map<QString, QString>& values) {
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), at);
        if (open < 0) {
            out += QStringView(text).mid(at);
            break;
        }
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        // With no closing brace after this point no later placeholder can be complete, so the
        // rest, opening brace included, is copied as it stands.
        if (close < 0) {
            out += QStringView(text).mid(at);
            break;
        }
        out += QStringView(text).mid(at, open - at);
        const auto found = values.find(text.mid(open + 1, close - open - 1));
        // Only the brace is written and the scan resumes right after it, so a placeholder further
        // on is still found. With nome as "Ana", "a {x {nome}" first looks up "x {nome", fails,
        // then finds "nome" and gives "a {x Ana".
        if (found == values.end()) {
            out += QStringView(text).mid(open, 1);
            at = open + 1;
            continue;
        }
        out += found->second;
        at = close + 1;
    }
    return out;
}

TextoAviso redigir(const ModeloAviso& modelo, const QString& biblioteca, const QString& nome,
                   const QDate& dia, int numero, const QList<ItemAviso>& itens) {
    const QString format = QStringLiteral("dd/MM/yyyy");
    QStringList linhas;
    for (const ItemAviso& item : itens) {
        // The copy number is padded to at least three digits: 7 becomes "007" and 1234 stays
        // "1234". Names that are not in this map, such as {nome}, remain literal in the line and
        // are not filled later.
        linhas << preencher(modelo.linha,
                            {{QStringLiteral("titulo"), item.titulo},
                             {QStringLiteral("exemplar"),
                              QStringLiteral("%1").arg(item.exemplar, 3, 10, QLatin1Char('0'))},
                             {QStringLiteral("data"), item.data.toString(format)},
                             {QStringLiteral("dias"), diasTexto(item.dias)},
                             {QStringLiteral("aviso"), ordinal(item.numero)}});
    }
    // With no copies, {itens} becomes empty and {quantidade} "0".
    const std::map<QString, QString> values = {
        {QStringLiteral("biblioteca"), biblioteca},
        {QStringLiteral("nome"), nome},
        {QStringLiteral("dia"), dia.toString(format)},
        {QStringLiteral("aviso"), ordinal(numero)},
        {QStringLiteral("quantidade"), QString::number(itens.size())},
        {QStringLiteral("itens"), linhas.join(QLatin1Char('\n'))}};
    TextoAviso texto;
    // A subject is one line, whatever the template or a title hold.
    texto.assunto = preencher(modelo.assunto, values).simplified();
    texto.texto = preencher(modelo.texto, values);
    return texto;
}

bool emailValido(const QString& text) {
    static const QRegularExpression address(
        QStringLiteral("^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+$"));
    // The pattern lets dots stand anywhere in the local part, so a leading dot and two in a row
    // are refused separately. The length limit is inclusive.
    return text.size() <= PessoaEmailSize && address.match(text).hasMatch() &&
           !text.startsWith(QLatin1Char('.')) && !text.contains(QStringLiteral(".."));
}

} // namespace folio::schema
