/*
 * Packs hold requests, their answers and the copies set aside into plain Variant arrays and
 * unpacks them again, and lays out the columns of the hold rows. The arrays carry no names: a make
 * function and its read function agree by position and count alone, so an element added or moved
 * in one has to change in the other. Requests of a wrong shape throw an Error, while answers fall
 * back to empty values inside their outer array.
 */
#include "schema/ContratoReservas.h"

#include "platform/variant/Error.h"
#include "schema/KeyFormat.h"

namespace folio::schema {

using data::FieldDef;
using data::FieldDefs;
using data::FieldType;

namespace {

const QString SixDigits = KeyDisplayFormat;

// An invalid day travels as Null, and dateOf turns Null back into an invalid day, so "no date"
// survives the round trip.
Variant dateOrNull(const QDate& day) {
    return day.isValid() ? Variant(day) : Variant::null();
}

QDate dateOf(const Variant& value) {
    return value.isBlank() ? QDate() : value.toDate();
}

// fits starts false and stays so when the value is no integer, so one test refuses both a wrong
// type and a number toInt reports as not fitting.
qint32 integerOf(const Variant& value, const char* what) {
    bool fits = false;
    const qint32 number = value.isInteger() ? value.toInt(&fits) : 0;
    if (!fits) {
        throw Error(QStringLiteral("A hold request's %1 is an integer").arg(QLatin1String(what)));
    }
    return number;
}

// Anything but a string, Null included, reads as empty text and raises no error.
QString textOf(const Variant& value) {
    return value.type() == Variant::Type::String ? value.toString() : QString();
}

} // namespace

// The six-digit format goes on the four key columns, so key 123 shows as 000123; POSICAO and
// DIAS_RESTANTES are counts and take none.
FieldDefs reservasLayout() {
    return {
        FieldDef(QStringLiteral("IDRESERVA"), FieldType::Integer, 0, true, 0, SixDigits),
        FieldDef(QStringLiteral("IDLIVRO"), FieldType::Integer, 0, true, 0, SixDigits),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, false, 0),
        FieldDef(QStringLiteral("IDPESSOA"), FieldType::Integer, 0, true, 0, SixDigits),
        FieldDef(QStringLiteral("PESSOA"), FieldType::String, 100, false, 0),
        FieldDef(QStringLiteral("TELEFONE"), FieldType::String, 11, false, 0),
        FieldDef(QStringLiteral("DATA_RESERVA"), FieldType::Date, 0, true, 0),
        FieldDef(QStringLiteral("POSICAO"), FieldType::Integer, 0, false, 0),
        FieldDef(QStringLiteral("SITUACAO"), FieldType::FixedString, 1, true, 0),
        FieldDef(QStringLiteral("SUSPENSA_ATE"), FieldType::Date, 0, false, 0),
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, false, 0, SixDigits),
        FieldDef(QStringLiteral("RETIRAR_ATE"), FieldType::Date, 0, false, 0),
        FieldDef(QStringLiteral("DIAS_RESTANTES"), FieldType::Integer, 0, false, 0),
    };
}

Variant makeListaReservas(const PedidoLista& pedido) {
    return Variant(VariantList{Variant(int(pedido.lista)), Variant(pedido.chave)});
}

PedidoLista readListaReservas(const Variant& data) {
    const VariantList& items = data.toList();
    // The size test stands before items[0] is touched, since a short list has no such element. The
    // upper bound is the last enumerator: 3 passes, 4 is refused, and a list added after
    // ParaRetirar has to move it.
    if (data.type() != Variant::Type::Array || items.size() != 2 || !items[0].isInteger() ||
        items[0].toInt() < 0 || items[0].toInt() > int(ListaReservas::ParaRetirar)) {
        throw Error(
            QStringLiteral("A hold list request is an array of the list (0 to 3) and a key"));
    }
    return {ListaReservas(items[0].toInt()), integerOf(items[1], "key")};
}

Variant makePedidoReserva(const PedidoReserva& pedido) {
    return Variant(VariantList{Variant(int(pedido.acao)), Variant(pedido.reserva),
                               Variant(pedido.livro), Variant(pedido.pessoa),
                               dateOrNull(pedido.ate), Variant(pedido.liberar),
                               Variant(pedido.liberarAtraso)});
}

PedidoReserva readPedidoReserva(const Variant& data) {
    const VariantList& items = data.toList();
    // Element 4 may be blank or a Date and nothing else, so dateOf below meets no other type.
    // Which keys an action needs is not looked at here: Expirar passes with three zeros.
    if (data.type() != Variant::Type::Array || items.size() != 7 || !items[0].isInteger() ||
        items[0].toInt() < 0 || items[0].toInt() > int(AcaoReserva::Expirar) ||
        (!items[4].isBlank() && items[4].type() != Variant::Type::Date)) {
        throw Error(QStringLiteral("A hold request is an array of seven elements: the action (0 "
                                   "to 4), hold, title, borrower, date and two overrides"));
    }
    PedidoReserva pedido;
    pedido.acao = AcaoReserva(items[0].toInt());
    pedido.reserva = integerOf(items[1], "hold");
    pedido.livro = integerOf(items[2], "title");
    pedido.pessoa = integerOf(items[3], "borrower");
    pedido.ate = dateOf(items[4]);
    // Trimming makes an override of mere blanks empty, which counts as not given.
    pedido.liberar = textOf(items[5]).trimmed();
    pedido.liberarAtraso = textOf(items[6]).trimmed();
    return pedido;
}

Variant makeSeparados(const QList<Separado>& separados) {
    VariantList list;
    for (const Separado& s : separados) {
        list.append(
            Variant(VariantList{Variant(s.exemplar), Variant(s.reserva), Variant(s.livro),
                                Variant(s.pessoa), Variant(s.telefone), dateOrNull(s.retirarAte)}));
    }
    return Variant(list);
}

// Items of a wrong shape are passed over one by one, and data that is no array gives an empty
// list. A text or date of another type does not drop its item: it reads as empty or invalid.
QList<Separado> readSeparados(const Variant& data) {
    QList<Separado> separados;
    if (data.type() != Variant::Type::Array) {
        return separados;
    }
    for (const Variant& item : data.toList()) {
        const VariantList& f = item.toList();
        if (item.type() != Variant::Type::Array || f.size() != 6 || !f[0].isInteger() ||
            !f[1].isInteger()) {
            continue;
        }
        separados.append({f[0].toInt(), f[1].toInt(), textOf(f[2]), textOf(f[3]), textOf(f[4]),
                          f[5].type() == Variant::Type::Date ? f[5].toDate() : QDate()});
    }
    return separados;
}

Variant makeRespostaReserva(const RespostaReserva& resposta) {
    VariantList feitos;
    for (const QString& feito : resposta.feitos) {
        feitos.append(Variant(feito));
    }
    // The last element is itself an array of arrays, packed by makeSeparados and unpacked by
    // readSeparados.
    return Variant(VariantList{Variant(resposta.reserva), Variant(resposta.recusa),
                               Variant(resposta.liberavel), Variant(feitos),
                               makeSeparados(resposta.separados)});
}

RespostaReserva readRespostaReserva(const Variant& data) {
    RespostaReserva resposta;
    const VariantList& items = data.toList();
    if (data.type() != Variant::Type::Array || items.size() != 5) {
        throw Error(QStringLiteral("O servidor respondeu à reserva de um modo desconhecido"));
    }
    resposta.reserva = items[0].isInteger() ? items[0].toInt() : 0;
    resposta.recusa = textOf(items[1]);
    resposta.liberavel = textOf(items[2]);
    for (const Variant& feito : items[3].toList()) {
        resposta.feitos.append(textOf(feito));
    }
    resposta.separados = readSeparados(items[4]);
    return resposta;
}

} // namespace folio::schema
