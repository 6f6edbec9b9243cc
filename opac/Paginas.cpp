/*
 * Builds the site's HTML as strings, from the Variant lists the server answers with. The functions
 * for the search, book, login, loan and reservation pages each return a fragment, and pagina wraps
 * it in the common header, messages and title. Rows are read by column number, so the order of
 * columns here must follow the server's answers. Text from the server or the reader goes through
 * esc where it enters the markup, and forms that post carry the token that OpacServer checks.
 * Nothing here keeps state, so page threads can call it at the same time.
 */
#include "opac/Paginas.h"

#include "schema/KeyFormat.h"

#include <QDate>
#include <QUrl>

namespace folio::opac {

namespace {

QString copyText(qint32 copy) {
    return schema::keyText(copy);
}

// The schema:: prefix is needed: without it the call would find this very function and never end.
QString keyText(qint32 key) {
    return schema::keyText(key);
}

// A blank value gives an empty string, not an invalid date; 5 March 2024 comes out as 05/03/2024.
QString dateText(const Variant& value) {
    return value.isBlank() ? QString() : value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
}

// Returns plain text, not yet escaped: whoever puts it into markup must pass it through esc.
// Trimming also lets one-letter codes compare equal when they arrive padded with spaces.
QString text(const Variant& value) {
    return value.isBlank() ? QString() : value.toString().trimmed();
}

// The name "csrf" is the one csrfConfere looks for. A form that posts without this field is
// answered with 403.
QString csrfField(const QString& csrf) {
    return QStringLiteral("<input type=\"hidden\" name=\"csrf\" value=\"%1\">").arg(esc(csrf));
}

// The order is part of the protocol: entry i is sent as campo i + 1, so "Título" is 1 and
// "Qualquer palavra" is 5. Adding an entry also means changing the loop in busca and the range
// check in OpacServer::pesquisa.
const char* const Opcoes[] = {"Título", "Autor", "ISBN", "Assunto", "Qualquer palavra"};

} // namespace

// Escapes both kinds of quote, so the result fits in an attribute's value as well as between tags:
// <b> becomes &lt;b&gt;. Apply it exactly once, at the point of output; a second pass would turn
// &lt; into &amp;lt; and show the code to the reader.
QString esc(const QString& value) {
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        switch (c.unicode()) {
        case '&':
            out += QStringLiteral("&amp;");
            break;
        case '<':
            out += QStringLiteral("&lt;");
            break;
        case '>':
            out += QStringLiteral("&gt;");
            break;
        case '"':
            out += QStringLiteral("&quot;");
            break;
        case '\'':
            out += QStringLiteral("&#39;");
            break;
        default:
            // Control characters never reach the page.
            if (c.unicode() >= 0x20 || c == QLatin1Char('\n') || c == QLatin1Char('\t')) {
                // A carriage return (0x0D) is below 0x20 and not among the exceptions, so "a\r\nb"
                // comes out as "a\nb".
                out += c;
            }
        }
    }
    return out;
}

// Served as a sheet of its own because the policy header lets styles come only from the site, not
// from within the page. The class names must match the markup built below: "opcional", for one,
// hides a column on screens up to 36rem wide, and needs to be on both the th and its td.
QByteArray estilo() {
    return QByteArrayLiteral(
        "*{box-sizing:border-box}"
        "body{margin:0;font-family:system-ui,sans-serif;line-height:1.45;color:#1d2430;"
        "background:#f6f4ef}"
        "header{background:#28435c;color:#fff;padding:.6rem 1rem;display:flex;flex-wrap:wrap;"
        "gap:.8rem;align-items:center}"
        "header a,header button{color:#fff;background:none;border:0;font:inherit;"
        "text-decoration:underline;cursor:pointer;padding:0}"
        "header .nome{font-weight:600;margin-right:auto;text-decoration:none}"
        "header form{display:inline;margin:0}"
        "main{max-width:60rem;margin:0 auto;padding:1rem}"
        "h1{font-size:1.4rem;margin:.4rem 0 1rem}"
        "table{border-collapse:collapse;width:100%;background:#fff}"
        "th,td{text-align:left;padding:.45rem;border-bottom:1px solid #ddd;vertical-align:top}"
        "form.busca{display:flex;flex-wrap:wrap;gap:.5rem;margin-bottom:1rem}"
        "input,select,button{font:inherit;padding:.4rem .6rem}"
        "input[type=search]{flex:1 1 12rem}"
        "button{background:#28435c;color:#fff;border:0;border-radius:3px;cursor:pointer}"
        ".aviso{background:#e3f1e0;border-left:4px solid #3c7a34;padding:.5rem .8rem}"
        ".erro{background:#fbe5e1;border-left:4px solid #b3261e;padding:.5rem .8rem}"
        ".paginas{display:flex;gap:1rem;margin:1rem 0}"
        "label{display:block;margin:.6rem 0 .2rem}"
        "dl{display:grid;grid-template-columns:max-content 1fr;gap:.2rem 1rem}"
        "dt{font-weight:600}"
        "@media (max-width:36rem){th.opcional,td.opcional{display:none}}");
}

// titulo, the messages and the reader's name are plain text and are escaped here. corpo goes in as
// it is, so whoever builds it must have escaped its values already.
QString pagina(const QString& titulo, const Moldura& moldura, const QString& corpo,
               const QStringList& avisos, const QStringList& erros) {
    QString nav = QStringLiteral("<a class=\"nome\" href=\"/\">Biblioteca</a>"
                                 "<a href=\"/\">Pesquisar</a>");
    if (!moldura.leitor.isEmpty()) {
        // Leaving is a form and not a link, because /sair acts only on a POST with the session's
        // token.
        nav += QStringLiteral("<a href=\"/emprestimos\">Meus empréstimos</a>"
                              "<a href=\"/reservas\">Minhas reservas</a>"
                              "<span>%1</span>"
                              "<form method=\"post\" action=\"/sair\">%2"
                              "<button type=\"submit\">Sair</button></form>")
                   .arg(esc(moldura.leitor), csrfField(moldura.csrf));
    } else {
        nav += QStringLiteral("<a href=\"/entrar\">Entrar</a>");
    }
    QString mensagens;
    for (const QString& aviso : avisos) {
        mensagens += QStringLiteral("<p class=\"aviso\" role=\"status\">%1</p>").arg(esc(aviso));
    }
    for (const QString& erro : erros) {
        mensagens += QStringLiteral("<p class=\"erro\" role=\"alert\">%1</p>").arg(esc(erro));
    }
    // All four values go in with one arg call, which replaces the markers in a single pass. With
    // chained calls, a "%3" inside a title or message would be taken for a marker. %1 serves
    // twice, as title and as heading.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"pt-BR\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, "
                          "initial-scale=1\"><title>%1 - Biblioteca</title>"
                          "<link rel=\"stylesheet\" href=\"/estilo.css\"></head><body>"
                          "<header>%2</header><main><h1>%1</h1>%3%4</main></body></html>\n")
        .arg(esc(titulo), nav, mensagens, corpo);
}

// resultado holds a flag for further pages and then the rows: book number, title, author, year,
// copies owned, copies on the shelf. The form always comes first, filled with the last choice and
// text, so a search can be corrected.
QString busca(int opcao, const QString& texto, int paginaAtual, const Variant& resultado) {
    QString select;
    for (int i = 0; i < 5; ++i) {
        select += QStringLiteral("<option value=\"%1\"%2>%3</option>")
                      .arg(i + 1)
                      .arg(opcao == i + 1 ? QStringLiteral(" selected") : QString())
                      .arg(QString::fromUtf8(Opcoes[i]));
    }
    // Both values go in together, so text typed as "%1" stays as typed.
    QString out =
        QStringLiteral("<form class=\"busca\" method=\"get\" action=\"/\">"
                       "<label for=\"campo\" hidden>Pesquisar por</label>"
                       "<select id=\"campo\" name=\"campo\">%1</select>"
                       "<input type=\"search\" id=\"q\" name=\"q\" maxlength=\"100\" value=\"%2\" "
                       "aria-label=\"O que procura\" placeholder=\"O que procura?\">"
                       "<button type=\"submit\" id=\"pesquisar\">Pesquisar</button></form>")
            .arg(select, esc(texto));
    // Anything but a list means no search was made or it failed, and the page must not claim that
    // no book was found.
    if (resultado.type() != Variant::Type::Array) {
        return out;
    }
    const bool mais = resultado.toList().value(0).toBool();
    const VariantList rows = resultado.toList().value(1).toList();
    if (rows.isEmpty()) {
        return out + QStringLiteral("<p>Nenhum livro encontrado.</p>");
    }
    out += QStringLiteral("<table id=\"resultados\"><thead><tr><th>Título</th><th>Autor</th>"
                          "<th class=\"opcional\">Ano</th><th>Na estante</th></tr></thead>"
                          "<tbody>");
    for (const Variant& row : rows) {
        const VariantList& r = row.toList();
        const int total = r.value(4).toInt();
        const int estante = r.value(5).toInt();
        // No copies at all is tested first, or it would read "nenhum de 0". With 3 copies, none on
        // the shelf gives "nenhum de 3" and two give "2 de 3".
        const QString disponivel = total == 0 ? QStringLiteral("sem exemplares")
                                   : estante == 0
                                       ? QStringLiteral("nenhum de %1").arg(total)
                                       : QStringLiteral("%1 de %2").arg(estante).arg(total);
        // The number fills %1 first and the four texts then go in with one call, so a title that
        // contains "%5" is left alone. A blank year stays empty and does not turn into 0.
        out += QStringLiteral("<tr><td><a href=\"/livro?id=%1\">%2</a></td><td>%3</td>"
                              "<td class=\"opcional\">%4</td><td>%5</td></tr>")
                   .arg(r.value(0).toInt())
                   .arg(esc(text(r.value(1))), esc(text(r.value(2))),
                        r.value(3).isBlank() ? QString() : QString::number(r.value(3).toInt()),
                        disponivel);
    }
    out += QStringLiteral("</tbody></table><nav class=\"paginas\">");
    auto link = [&](int page, const QString& label) {
        QString q = QString::fromUtf8(QUrl::toPercentEncoding(texto));
        return QStringLiteral("<a href=\"/?campo=%1&amp;q=%2&amp;pagina=%3\">%4</a>")
            .arg(opcao)
            .arg(esc(q))
            .arg(page)
            .arg(label);
    };
    // Pages count from 0 in the address and from 1 on the screen: page 0 shows "Página 1" and has
    // no "Anterior". No total is known, so "Próxima" depends only on the server's flag.
    if (paginaAtual > 0) {
        out += link(paginaAtual - 1, QStringLiteral("Anterior"));
    }
    out += QStringLiteral("<span>Página %1</span>").arg(paginaAtual + 1);
    if (mais) {
        out += link(paginaAtual + 1, QStringLiteral("Próxima"));
    }
    return out + QStringLiteral("</nav>");
}

// Columns 2 to 6 are the book's details, 7 the length of the queue, 8 the list of copies and 9 the
// reader's own reservation of this book, 0 if none. Column 1, the title, is left to the caller,
// which uses it as the page's heading.
QString titulo(const Variant& livro, const Moldura& moldura) {
    const VariantList& l = livro.toList();
    QString out = QStringLiteral("<dl>");
    // Skips a detail with no value, label included. It escapes the value itself, so pass it plain
    // text.
    auto item = [&](const char* label, const QString& value) {
        if (!value.isEmpty()) {
            out +=
                QStringLiteral("<dt>%1</dt><dd>%2</dd>").arg(QString::fromUtf8(label), esc(value));
        }
    };
    item("Autor", text(l.value(2)));
    item("Assunto", text(l.value(3)));
    item("ISBN", text(l.value(4)));
    item("Ano", l.value(5).isBlank() ? QString() : QString::number(l.value(5).toInt()));
    item("Editora", text(l.value(6)));
    const int fila = l.value(7).toInt();
    item("Reservas",
         fila == 0 ? QStringLiteral("nenhuma") : QStringLiteral("%1 na fila").arg(fila));
    out += QStringLiteral("</dl><h2>Exemplares</h2>");
    const VariantList copies = l.value(8).toList();
    if (copies.isEmpty()) {
        out += QStringLiteral("<p>A biblioteca não tem exemplares deste livro.</p>");
    } else {
        out += QStringLiteral("<table id=\"exemplares\"><thead><tr><th>Exemplar</th>"
                              "<th>Situação</th></tr></thead><tbody>");
        for (const Variant& copy : copies) {
            const VariantList& c = copy.toList();
            // D is on the shelf, E on loan and R reserved; any other code reads as unavailable, so
            // a new one does not break the page. The due date is added for a loan only if the
            // server sent one.
            const QString status = text(c.value(1));
            QString estado;
            if (status == QLatin1String("D")) {
                estado = QStringLiteral("na estante");
            } else if (status == QLatin1String("E")) {
                estado = c.value(2).isBlank()
                             ? QStringLiteral("emprestado")
                             : QStringLiteral("emprestado até %1").arg(dateText(c.value(2)));
            } else if (status == QLatin1String("R")) {
                estado = QStringLiteral("reservado");
            } else {
                estado = QStringLiteral("indisponível");
            }
            out += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>")
                       .arg(copyText(c.value(0).toInt()), estado);
        }
        out += QStringLiteral("</tbody></table>");
    }
    const int reserva = l.value(9).toInt();
    // The button appears only for a reader who has no reservation of this book yet, and only when
    // the library has copies. For a reader with no reservation and a book without copies, nothing
    // is added here.
    if (moldura.leitor.isEmpty()) {
        out += QStringLiteral("<p><a href=\"/entrar\">Entre</a> com o seu cartão para "
                              "reservar.</p>");
    } else if (reserva != 0) {
        out += QStringLiteral("<p>Você já reservou este livro (reserva %1): veja "
                              "<a href=\"/reservas\">Minhas reservas</a>.</p>")
                   .arg(keyText(reserva));
    } else if (!copies.isEmpty()) {
        // The book's number travels in the field "livro", which doLeitor reads to reserve and
        // livro reads again to show the page afterwards.
        out += QStringLiteral("<form method=\"post\" action=\"/reservar\">%1"
                              "<input type=\"hidden\" name=\"livro\" value=\"%2\">"
                              "<button type=\"submit\" id=\"reservar\">Reservar</button></form>")
                   .arg(csrfField(moldura.csrf))
                   .arg(l.value(0).toInt());
    }
    return out;
}

// cartao puts the number back after a failed try; the PIN has no such parameter, so it has to be
// typed again. The card's limit of 9 characters is the one entrar cuts to, as maxlength binds only
// the browser.
QString entrada(const QString& cartao, const QString& csrf) {
    return QStringLiteral(
               "<form method=\"post\" action=\"/entrar\" autocomplete=\"off\">%1"
               "<label for=\"cartao\">Número do cartão</label>"
               "<input id=\"cartao\" name=\"cartao\" inputmode=\"numeric\" maxlength=\"9\" "
               "required value=\"%2\">"
               "<label for=\"pin\">PIN</label>"
               "<input id=\"pin\" name=\"pin\" type=\"password\" inputmode=\"numeric\" "
               "maxlength=\"8\" required>"
               "<p><button type=\"submit\" id=\"entrar\">Entrar</button></p></form>"
               "<p>O PIN é definido no balcão da biblioteca.</p>")
        .arg(csrfField(csrf), esc(cartao));
}

QString emprestimos(const Variant& linhas, const QString& csrf) {
    const VariantList& rows = linhas.toList();
    if (rows.isEmpty()) {
        return QStringLiteral("<p>Você não tem empréstimos em aberto.</p>");
    }
    QString out = QStringLiteral("<table id=\"emprestimos\"><thead><tr><th>Título</th>"
                                 "<th class=\"opcional\">Exemplar</th>"
                                 "<th class=\"opcional\">Emprestado em</th><th>Devolver até</th>"
                                 "<th>Atraso</th><th>Renovações</th><th></th></tr></thead>"
                                 "<tbody>");
    for (const Variant& row : rows) {
        const VariantList& r = row.toList();
        // Days late: 0 shows as "-" and 3 as "3 dia(s)".
        const int atraso = r.value(5).toInt();
        out += QStringLiteral(
                   "<tr><td>%1</td><td class=\"opcional\">%2</td><td class=\"opcional\">%3</td>"
                   "<td>%4</td><td>%5</td><td>%6 de %7</td><td>"
                   "<form method=\"post\" action=\"/renovar\">%8"
                   "<input type=\"hidden\" name=\"linha\" value=\"%9\">"
                   "<button type=\"submit\" class=\"renovar\">Renovar</button></form></td></tr>")
                   .arg(esc(text(r.value(2))), copyText(r.value(1).toInt()), dateText(r.value(3)),
                        dateText(r.value(4)),
                        atraso == 0 ? QStringLiteral("-") : QStringLiteral("%1 dia(s)").arg(atraso))
                   .arg(r.value(6).toInt())
                   .arg(r.value(7).toInt())
                   .arg(csrfField(csrf))
                   .arg(r.value(0).toInt());
    }
    out += QStringLiteral("</tbody></table><form method=\"post\" action=\"/renovar\">%1"
                          "<input type=\"hidden\" name=\"todos\" value=\"1\">"
                          "<p><button type=\"submit\" id=\"renovar-todos\">Renovar todos"
                          "</button></p></form>")
               .arg(csrfField(csrf));
    return out;
}

// Columns are the reservation's number, book number, title, state, place in the queue and the date
// to collect by.
QString reservas(const Variant& linhas, const QString& csrf) {
    const VariantList& rows = linhas.toList();
    if (rows.isEmpty()) {
        return QStringLiteral("<p>Você não tem reservas. Reserve na página de um livro.</p>");
    }
    QString out = QStringLiteral("<table id=\"reservas\"><thead><tr><th>Título</th>"
                                 "<th>Situação</th><th></th></tr></thead><tbody>");
    for (const Variant& row : rows) {
        const VariantList& r = row.toList();
        const QString situacao = text(r.value(3));
        // Only S, a copy set aside, uses the date in column 5; any other state is shown as
        // waiting, with the place from column 4.
        const QString estado =
            situacao == QLatin1String("S")
                ? QStringLiteral("separado para você: retire até %1").arg(dateText(r.value(5)))
                : QStringLiteral("na fila, posição %1").arg(r.value(4).toInt());
        // Two different numbers are at work in each row: the link takes the book's, from column 1,
        // and the cancel form the reservation's, from column 0.
        out += QStringLiteral("<tr><td><a href=\"/livro?id=%1\">%2</a></td><td>%3</td><td>"
                              "<form method=\"post\" action=\"/cancelar\">%4"
                              "<input type=\"hidden\" name=\"reserva\" value=\"%5\">"
                              "<button type=\"submit\" class=\"cancelar\">Cancelar</button>"
                              "</form></td></tr>")
                   .arg(r.value(1).toInt())
                   .arg(esc(text(r.value(2))), estado, csrfField(csrf))
                   .arg(r.value(0).toInt());
    }
    return out + QStringLiteral("</tbody></table>");
}

} // namespace folio::opac
