/*
 * Carries the requests and answers about a copy's state, the loan history and a reader's card as
 * positional Variant arrays, names the states, and lays out the history's columns. Each make
 * function fixes the order its read partner relies on. The request readers share requestShape and
 * throw on a wrong shape, and the answer readers throw on a wrong count. Past that check, a field
 * of the wrong type quietly becomes zero, empty, false or an invalid date, so callers must be
 * ready for those values.
 */
#include "schema/ContratoEstados.h"

#include "platform/variant/Error.h"

namespace folio::schema {

using data::FieldDef;
using data::FieldDefs;
using data::FieldType;

namespace {

// Shared by the four key columns of historicoLayout, so that they are all declared alike; the
// counts DIAS_ATRASO and RENOVACOES go without it.
const QString SixDigits = QStringLiteral("000000");

Variant dateOrNull(const QDate& day) {
    return day.isValid() ? Variant(day) : Variant::null();
}

QDate dateOf(const Variant& value) {
    return value.type() == Variant::Type::Date ? value.toDate() : QDate();
}

QString textOf(const Variant& value) {
    return value.type() == Variant::Type::String ? value.toString() : QString();
}

// An integer too large for qint32 gives 0 instead of a cut-off number that could be the key of
// another record.
qint32 integerOf(const Variant& value) {
    bool fits = false;
    const qint32 number = value.isInteger() ? value.toInt(&fits) : 0;
    return fits ? number : 0;
}

// An array of count elements whose first one is an integer from 0 to last.
bool requestShape(const Variant& data, int count, int last) {
    // The second element, the key of the copy or person, must be an integer too, so count has to
    // be at least 2. The size is tested before any element is indexed.
    const VariantList& items = data.toList();
    return data.type() == Variant::Type::Array && items.size() == count && items[0].isInteger() &&
           items[0].toInt() >= 0 && items[0].toInt() <= last && items[1].isInteger();
}

} // namespace

// Trimmed first, so a status padded with blanks, such as "P ", still matches its one-letter
// constant.
bool foraDeCirculacao(const QString& status) {
    const QString s = status.trimmed();
    return s == QLatin1String(statusExtraviado) || s == QLatin1String(statusBaixado) ||
           s == QLatin1String(statusEmReparo);
}

QString nomeDoEstado(const QString& status) {
    const QString s = status.trimmed();
    if (s == QLatin1String("D")) {
        return QStringLiteral("na estante");
    }
    if (s == QLatin1String("E")) {
        return QStringLiteral("emprestado");
    }
    if (s == QLatin1String("R")) {
        return QStringLiteral("separado para uma reserva");
    }
    if (s == QLatin1String(statusExtraviado)) {
        return QStringLiteral("extraviado");
    }
    if (s == QLatin1String(statusBaixado)) {
        return QStringLiteral("baixado");
    }
    if (s == QLatin1String(statusEmReparo)) {
        return QStringLiteral("em reparo");
    }
    // An unknown status is shown in quotes, so X appears as "X" and an empty one as a bare pair of
    // quotes.
    return QStringLiteral("\"%1\"").arg(s);
}

Variant makePedidoEstado(const PedidoEstado& pedido) {
    return Variant(VariantList{Variant(int(pedido.acao)), Variant(pedido.exemplar),
                               Variant(pedido.estado), Variant(pedido.motivo),
                               dateOrNull(pedido.dia)});
}

PedidoEstado readPedidoEstado(const Variant& data) {
    // Only the shape is checked here: an unknown state letter or an empty reason passes through to
    // whoever handles the request.
    if (!requestShape(data, 5, int(AcaoEstado::Extraviar))) {
        throw Error(QStringLiteral("A copy state request is an array of the action (0 to 2), "
                                   "the copy, the state, the reason and the day"));
    }
    const VariantList& items = data.toList();
    PedidoEstado pedido;
    // requestShape has already held the value between 0 and Extraviar, so the cast gives a named
    // action.
    pedido.acao = AcaoEstado(items[0].toInt());
    pedido.exemplar = integerOf(items[1]);
    pedido.estado = textOf(items[2]).trimmed();
    // A reason made only of blanks becomes empty here, so a later test for a missing reason needs
    // no trimming.
    pedido.motivo = textOf(items[3]).trimmed();
    pedido.dia = dateOf(items[4]);
    return pedido;
}

Variant makeRespostaEstado(const RespostaEstado& r) {
    // Nine elements, the last a nested value from makeSeparados that readSeparados takes apart on
    // the other side.
    return Variant(VariantList{Variant(r.existe), Variant(r.exemplar), Variant(r.livro),
                               Variant(r.titulo), Variant(r.estado), dateOrNull(r.desde),
                               Variant(r.motivo), Variant(r.feito), makeSeparados(r.separados)});
}

RespostaEstado readRespostaEstado(const Variant& data) {
    const VariantList& items = data.toList();
    if (data.type() != Variant::Type::Array || items.size() != 9) {
        throw Error(
            QStringLiteral("O servidor respondeu sobre o exemplar de um modo desconhecido"));
    }
    RespostaEstado r;
    r.existe = items[0].type() == Variant::Type::Bool && items[0].toBool();
    r.exemplar = integerOf(items[1]);
    r.livro = integerOf(items[2]);
    r.titulo = textOf(items[3]);
    // Trimmed so that it can be compared directly with the one-letter status constants; the texts
    // around it are kept as they came.
    r.estado = textOf(items[4]).trimmed();
    r.desde = dateOf(items[5]);
    r.motivo = textOf(items[6]);
    r.feito = textOf(items[7]);
    r.separados = readSeparados(items[8]);
    return r;
}

// The third argument is the length of the text columns, 100 for the two names and 1 for the letter
// of EXTRAVIADO; the other types pass 0.
FieldDefs historicoLayout() {
    return {
        FieldDef(QStringLiteral("IDEMPRESTIMO_ITEM"), FieldType::Integer, 0, true, 0, SixDigits),
        FieldDef(QStringLiteral("IDEMPRESTIMO"), FieldType::Integer, 0, true, 0, SixDigits),
        FieldDef(QStringLiteral("IDLIVRO_ITEM"), FieldType::Integer, 0, true, 0, SixDigits),
        FieldDef(QStringLiteral("LIVRO"), FieldType::String, 100, false, 0),
        FieldDef(QStringLiteral("IDPESSOA"), FieldType::Integer, 0, false, 0, SixDigits),
        FieldDef(QStringLiteral("PESSOA"), FieldType::String, 100, false, 0),
        FieldDef(QStringLiteral("DATA_EMPRESTIMO"), FieldType::Date, 0, false, 0),
        FieldDef(QStringLiteral("DATA_PREVISTA"), FieldType::Date, 0, true, 0),
        FieldDef(QStringLiteral("DATA_DEVOLUCAO"), FieldType::Date, 0, false, 0),
        FieldDef(QStringLiteral("DIAS_ATRASO"), FieldType::Integer, 0, false, 0),
        FieldDef(QStringLiteral("EXTRAVIADO"), FieldType::FixedString, 1, false, 0),
        FieldDef(QStringLiteral("RENOVACOES"), FieldType::Integer, 0, false, 0),
    };
}

Variant makePedidoHistorico(const PedidoHistorico& pedido) {
    return Variant(
        VariantList{Variant(int(pedido.de)), Variant(pedido.chave), Variant(pedido.pagina)});
}

PedidoHistorico readPedidoHistorico(const Variant& data) {
    const VariantList& items = data.toList();
    // requestShape comes first because it proves there are three elements before items[2] is read.
    // The page limit leaves room for row arithmetic: 1000000 pages of HistoricoPagina (20) rows
    // are 20,000,000, well within a qint32.
    if (!requestShape(data, 3, int(HistoricoDe::Pessoa)) || !items[2].isInteger() ||
        items[2].toInt() < 0 || items[2].toInt() > 1000000) {
        throw Error(QStringLiteral("A history request is an array of what (0 copy, 1 person), "
                                   "its key and the page"));
    }
    // Filled by position, in the order the struct declares its fields; chave and pagina are both
    // qint32, so swapping them would still compile.
    return {HistoricoDe(items[0].toInt()), integerOf(items[1]), integerOf(items[2])};
}

Variant makePedidoLeitor(const PedidoLeitor& pedido) {
    return Variant(VariantList{Variant(int(pedido.acao)), Variant(pedido.pessoa)});
}

PedidoLeitor readPedidoLeitor(const Variant& data) {
    if (!requestShape(data, 2, int(AcaoLeitor::Anonimizar))) {
        throw Error(
            QStringLiteral("A reader request is an array of the action (0 to 2) and the person"));
    }
    const VariantList& items = data.toList();
    return {AcaoLeitor(items[0].toInt()), integerOf(items[1])};
}

Variant makeRespostaLeitor(const RespostaLeitor& r) {
    // Both dates may go as Null, and each Null has a meaning: a card that never expires, and data
    // that was not erased.
    return Variant(VariantList{Variant(r.existe), dateOrNull(r.validade), Variant(r.vencido),
                               dateOrNull(r.anonimizada), Variant(r.emprestimos),
                               Variant(r.feito)});
}

RespostaLeitor readRespostaLeitor(const Variant& data) {
    const VariantList& items = data.toList();
    if (data.type() != Variant::Type::Array || items.size() != 6) {
        throw Error(QStringLiteral("O servidor respondeu sobre a pessoa de um modo desconhecido"));
    }
    RespostaLeitor r;
    // The type is tested as well as the value, so anything but a true Bool reads as a reader that
    // does not exist.
    r.existe = items[0].type() == Variant::Type::Bool && items[0].toBool();
    r.validade = dateOf(items[1]);
    r.vencido = items[2].type() == Variant::Type::Bool && items[2].toBool();
    r.anonimizada = dateOf(items[3]);
    r.emprestimos = integerOf(items[4]);
    r.feito = textOf(items[5]);
    return r;
}

} // namespace folio::schema
