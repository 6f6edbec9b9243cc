/*
 * Turns each HTTP request into a Pedido copied on the server's thread, answers it with atender on
 * a pool thread, and turns the returned Resposta into an HTTP response with common headers.
 * atender refuses requests that are too large, use another method or name a reader, asks the links
 * whose session it is, and passes the rest to the search, book, login or reader's pages. Those
 * send a request list through links_ and build HTML from the answer. Page threads share the links
 * and the table of failed logins, which has its own mutex. The constructor sets the routes, so
 * they are in place when ouvir opens the port.
 */
#include "opac/OpacServer.h"

#include "opac/Paginas.h"
#include "platform/variant/Error.h"

#include <QFile>
#include <QFuture>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace folio::opac {

namespace {

const QString SessionEndedText =
    QStringLiteral("A sua sessão terminou: entre de novo com o cartão e o PIN.");

// A connection's bytes, silence and life, capped before Qt HTTP Server reads
// them: it is connected first to each socket's readyRead.
class LimitedTcpServer : public QTcpServer {
public:
    using QTcpServer::QTcpServer;

protected:
    // Sets the limits on the socket before the HTTP server sees it. Qt runs slots in the order
    // they were connected, so the byte counter must be connected before addPendingConnection hands
    // the socket on; connected later, it could find the buffer already read and count nothing.
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        // The timer is a child of the socket, and the lambdas below have the socket as their
        // context, so none of them runs on a pointer to a socket already deleted.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        idle->start(OpacServer::TempoOcioso * 1000);
        // The connection's whole life, never restarted: a client that sends one byte every 20
        // seconds keeps the idle timer from firing but is still cut off after 300 seconds.
        QTimer::singleShot(OpacServer::TempoConexao * 1000, socket, [socket] { socket->abort(); });
        QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        // Counts per connection, not per request: requests that follow one another on a kept-alive
        // connection add to the same total. The count lives as long as the lambda that holds the
        // shared pointer.
        auto received = std::make_shared<qint64>(0);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, idle, received] {
            *received += socket->bytesAvailable();
            idle->start(OpacServer::TempoOcioso * 1000);
            if (*received > OpacServer::LimiteConexao) {
                socket->abort();
            }
        });
        addPendingConnection(socket);
    }
};

// Splits each pair at its first '=', so "a=1; b=2=3" gives a → "1" and b → "2=3". A part without a
// name is dropped, and a name sent twice keeps its last value.
QHash<QByteArray, QByteArray> cookiesOf(const QByteArray& header) {
    QHash<QByteArray, QByteArray> cookies;
    for (const QByteArray& part : header.split(';')) {
        const qsizetype eq = part.indexOf('=');
        if (eq > 0) {
            cookies.insert(part.left(eq).trimmed(), part.mid(eq + 1).trimmed());
        }
    }
    return cookies;
}

// A value that is not 64 characters long reads as no session, which spares atender a request to
// the server. The right length proves nothing yet: only the server's answer to "leitor" does.
QString sessaoDe(const Pedido& pedido) {
    const QByteArray value = pedido.cookies.value("folio_sessao");
    return value.size() == 64 ? QString::fromLatin1(value) : QString();
}

// A missing field comes back as an empty string, which the callers' toInt then reports as not a
// number; a field sent twice gives its first value.
QString formValue(const QUrlQuery& query, const char* name) {
    return query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
}

// 32 bytes from the system's generator, filled as eight 32-bit words, become 64 hex digits. entrar
// checks for that same length when it reads folio_pre back, so the two must change together.
QString randomHex() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(bytes.data()),
                                         reinterpret_cast<quint32*>(bytes.data() + 32));
    return QString::fromLatin1(bytes.toHex());
}

// Goes through all the bytes even after a difference, gathering them in diff, so the time taken
// does not tell how many leading characters of a guessed token were right. Only a difference in
// length returns early.
bool sameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) {
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    }
    return diff == 0;
}

} // namespace

// links_ is built from settings_, not from the argument, which has been moved from by then; this
// relies on settings_ being declared first. segredo_ is 32 new random bytes for each run, so forms
// served before a restart fail their check after it.
OpacServer::OpacServer(Settings settings)
    : settings_(std::move(settings)), links_(settings_.links),
      segredo_(QByteArray::fromHex(randomHex().toLatin1())) {
    // A page thread blocks while it waits for a link, so there are twice as many threads as links:
    // 8 links give 16 threads, and 1 link gives 2. The spare ones can still answer what needs no
    // link, such as the style sheet.
    paginas_.setMaxThreadCount(std::max(2, settings_.links.links * 2));
    auto route = [this](const QString& path) {
        http_.route(path, [this, path](const QHttpServerRequest& request) {
            Pedido pedido;
            pedido.metodo = request.method() == QHttpServerRequest::Method::Post   ? "POST"
                            : request.method() == QHttpServerRequest::Method::Get  ? "GET"
                            : request.method() == QHttpServerRequest::Method::Head ? "HEAD"
                                                                                   : "OTHER";
            pedido.caminho = path;
            pedido.consulta = request.query();
            pedido.tamanho = request.body().size();
            // A body past the limit is not parsed at all; its size alone goes on to atender, which
            // answers 413. Exactly 8192 bytes are still accepted.
            if (pedido.tamanho <= LimiteCorpo) {
                pedido.formulario = QUrlQuery(QString::fromUtf8(request.body()));
            }
            pedido.cookies = cookiesOf(request.value("cookie"));
            pedido.endereco = request.remoteAddress();
            // An address too long takes the same way out as a body too large: the size is set to
            // 8193, one past the limit, and atender refuses it.
            if (request.url().toEncoded().size() > 2048) {
                pedido.tamanho = LimiteCorpo + 1;
            }
            // The request belongs to the server's thread and is not valid once this handler
            // returns, so the job captures the Pedido by value and never the request.
            return QtConcurrent::run(&paginas_, [this, pedido] {
                Resposta resposta = atender(pedido);
                QHttpServerResponse response(resposta.tipo, resposta.corpo,
                                             QHttpServerResponse::StatusCode(resposta.status));
                for (const auto& [name, value] : resposta.cabecalhos) {
                    response.addHeader(name, value);
                }
                response.addHeader("X-Content-Type-Options", "nosniff");
                response.addHeader("Referrer-Policy", "no-referrer");
                response.addHeader("X-Frame-Options", "DENY");
                // With default-src 'none' the browser runs no script and ignores inline styles.
                // Pages must therefore work as plain links and forms, with their styling in
                // /estilo.css.
                response.addHeader("Content-Security-Policy",
                                   "default-src 'none'; style-src 'self'; img-src 'self'; "
                                   "form-action 'self'; frame-ancestors 'none'");
                response.addHeader("Cache-Control", "no-store");
                return response;
            });
        });
    };
    for (const char* path : {"/", "/estilo.css", "/livro", "/entrar", "/sair", "/emprestimos",
                             "/renovar", "/reservas", "/reservar", "/cancelar"}) {
        route(QString::fromLatin1(path));
    }
}

// Waits here, while all members still exist: running jobs use this object, and tentativas_ and its
// mutex are declared after the pool, so they would be destroyed before the pool's own destructor
// could wait.
OpacServer::~OpacServer() {
    paginas_.waitForDone();
}

// Returns the port really in use, which differs from the setting when that is 0 and the system
// picks one. With a certificate set, the key file must hold an RSA key in PEM form.
quint16 OpacServer::ouvir() {
    if (!settings_.certificado.isEmpty()) {
        QFile certFile(settings_.certificado);
        QFile keyFile(settings_.chave);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            throw Error(QStringLiteral("Não foi possível ler o certificado %1 ou a chave %2")
                            .arg(settings_.certificado, settings_.chave));
        }
        const QSslCertificate certificate(certFile.readAll(), QSsl::Pem);
        const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        if (certificate.isNull() || key.isNull()) {
            throw Error(QStringLiteral("O certificado %1 ou a chave %2 não é um PEM válido")
                            .arg(settings_.certificado, settings_.chave));
        }
        http_.sslSetup(certificate, key);
        const quint16 port = http_.listen(settings_.endereco, settings_.porta);
        // listen reports failure by returning 0, not by throwing.
        if (port == 0) {
            throw Error(QStringLiteral("Não foi possível ouvir em %1:%2")
                            .arg(settings_.endereco.toString())
                            .arg(settings_.porta));
        }
        return port;
    }
    // Has no owner until bind below, so a failed listen must delete it here, after copying the
    // error text out of it.
    auto* server = new LimitedTcpServer();
    if (!server->listen(settings_.endereco, settings_.porta)) {
        const QString why = server->errorString();
        delete server;
        throw Error(QStringLiteral("Não foi possível ouvir em %1:%2: %3")
                        .arg(settings_.endereco.toString())
                        .arg(settings_.porta)
                        .arg(why));
    }
    http_.bind(server); // the HTTP server takes it
    return server->serverPort();
}

// HMAC-SHA256 of base under segredo_, in hex. Nothing is stored: the same session gives the same
// token on every page until the process restarts, and csrfConfere just computes it again.
QString OpacServer::csrf(const QString& base) const {
    return QString::fromLatin1(
        QMessageAuthenticationCode::hash(base.toLatin1(), segredo_, QCryptographicHash::Sha256)
            .toHex());
}

// An empty base is refused first, because its token would be the same for every visitor without a
// cookie and so tie the form to nobody.
bool OpacServer::csrfConfere(const Pedido& pedido, const QString& base) const {
    if (base.isEmpty()) {
        return false;
    }
    return sameBytes(formValue(pedido.formulario, "csrf").toLatin1(), csrf(base).toLatin1());
}

// segundos below 0 leaves Max-Age out, so the cookie lasts until the browser ends its session; 0
// makes the browser drop it at once; 3600 keeps it an hour. Dropping works only while name and
// Path match those it was set with.
QByteArray OpacServer::cookie(const QByteArray& nome, const QString& valor, int segundos) const {
    QByteArray out = nome + '=' + valor.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict";
    if (segundos >= 0) {
        out += "; Max-Age=" + QByteArray::number(segundos);
    }
    if (settings_.cookiesSeguros || !settings_.certificado.isEmpty()) {
        out += "; Secure";
    }
    return out;
}

Resposta OpacServer::html(const QString& page, int status) {
    Resposta resposta;
    resposta.status = status;
    resposta.corpo = page.toUtf8();
    return resposta;
}

// 303 makes the browser fetch the new address with GET, so reloading the page it lands on does not
// send the form again.
Resposta OpacServer::redirecionar(const QString& para) {
    Resposta resposta;
    resposta.status = 303;
    resposta.cabecalhos.append({"Location", para.toLatin1()});
    return resposta;
}

// An expired hold reads as none but stays in the table for falhou to deal with. find is used
// because operator[] would add an entry for each address that merely tries to log in.
QDateTime OpacServer::retido(const QHostAddress& endereco) {
    std::lock_guard lock(tentativasMutex_);
    auto found = tentativas_.find(endereco.toString());
    if (found == tentativas_.end() || !found->retidoAte.isValid() ||
        found->retidoAte <= QDateTime::currentDateTime()) {
        return {};
    }
    return found->retidoAte;
}

void OpacServer::falhou(const QHostAddress& endereco) {
    std::lock_guard lock(tentativasMutex_);
    const QDateTime now = QDateTime::currentDateTime();
    Tentativas& t = tentativas_[endereco.toString()];
    // The window runs from the first wrong try, not the latest: with 15 minutes, tries at 10:00
    // and 10:14 count together, while one at 10:16 (960 s > 900 s) starts a new count and clears
    // any old hold.
    if (!t.desde.isValid() || t.desde.secsTo(now) > BloqueioMinutos * 60) {
        t = {0, now, {}};
    }
    // The 20th wrong try sets the hold: made at 10:10, it lasts until 10:25. The count returns to
    // 0, so the next hold takes twenty more.
    if (++t.erradas >= TentativasPorEndereco) {
        t.retidoAte = now.addSecs(BloqueioMinutos * 60);
        t.erradas = 0;
        t.desde = now;
    }
    // The table keeps no address past its time.
    if (tentativas_.size() > 100000) {
        // An entry goes only when both its window and its hold are over. t refers into this table
        // and must not be used after this call, which can move entries.
        tentativas_.removeIf([&](const auto& it) {
            return it.value().desde.secsTo(now) > BloqueioMinutos * 60 &&
                   (!it.value().retidoAte.isValid() || it.value().retidoAte < now);
        });
    }
}

// The order of the checks matters: size, style sheet and method are settled before any link is
// used. Then the session is looked up, and from there nome, not sessao, tells whether a reader is
// logged in, since a cookie can outlive its session.
Resposta OpacServer::atender(const Pedido& pedido) {
    if (pedido.tamanho > LimiteCorpo) {
        return html(pagina(QStringLiteral("Pedido grande demais"), {}, QString(), {},
                           {QStringLiteral("O pedido passa do tamanho aceito.")}),
                    413);
    }
    if (pedido.caminho == QLatin1String("/estilo.css")) {
        Resposta resposta;
        resposta.tipo = "text/css; charset=utf-8";
        resposta.corpo = estilo();
        return resposta;
    }
    const bool post = pedido.metodo == "POST";
    if (!post && pedido.metodo != "GET" && pedido.metodo != "HEAD") {
        return html(pagina(QStringLiteral("Método não aceito"), {}, QString()), 405);
    }
    // A reader is known only by the session: a query naming one is refused.
    for (const char* named : {"pessoa", "idpessoa", "leitor", "cartao"}) {
        // Only the query is searched, so the login form's own cartao, which travels in the body,
        // is not refused.
        if (pedido.consulta.hasQueryItem(QLatin1String(named))) {
            return html(pagina(QStringLiteral("Pedido recusado"), {}, QString(), {},
                               {QStringLiteral("Os seus dados vêm só da sua sessão: um leitor "
                                               "no endereço da página é recusado.")}),
                        400);
        }
    }
    const QString sessao = sessaoDe(pedido);
    QString nome;
    if (!sessao.isEmpty()) {
        try {
            const Variant leitor =
                links_.pedir({Variant(QStringLiteral("leitor")), Variant(sessao)});
            nome = leitor.toList().value(1).toString().trimmed();
        } catch (const Error&) {
            nome.clear(); // an ended session reads as none
        }
    }
    const QString& c = pedido.caminho;
    try {
        if (c == QLatin1String("/entrar")) {
            return entrar(pedido);
        }
        if (c == QLatin1String("/")) {
            // The session is passed on only if the server gave a name for it; otherwise the page
            // is built as for a visitor, without a form token.
            return pesquisa(pedido, nome.isEmpty() ? QString() : sessao, nome);
        }
        if (c == QLatin1String("/livro") && !post) {
            return livro(pedido, nome.isEmpty() ? QString() : sessao, nome);
        }
        if (nome.isEmpty()) {
            // A POST or a personal page without a reader leads to the login. The form's data is
            // not kept, so the reader has to repeat the action after logging in.
            if (post || c == QLatin1String("/emprestimos") || c == QLatin1String("/reservas")) {
                Resposta resposta = redirecionar(QStringLiteral("/entrar"));
                return resposta;
            }
        }
        return doLeitor(pedido, sessao);
    } catch (const Error& error) {
        // Only the first line of the message reaches the page: "A\nB" shows as "A". The header
        // keeps the reader's name when it was already known.
        return html(pagina(QStringLiteral("Não foi possível atender"),
                           {nome, nome.isEmpty() ? QString() : csrf(sessao)}, QString(), {},
                           {error.message().section(QLatin1Char('\n'), 0, 0)}),
                    503);
    }
}

// Works for visitors and readers alike; the session only shapes the header. The text is cut to 100
// characters, the same limit the search box has.
Resposta OpacServer::pesquisa(const Pedido& pedido, const QString& sessao, const QString& nome) {
    const Moldura moldura{nome, sessao.isEmpty() ? QString() : csrf(sessao)};
    const QString texto = formValue(pedido.consulta, "q").left(100);
    bool ok = false;
    int opcao = formValue(pedido.consulta, "campo").toInt(&ok);
    // A missing, non-numeric or out-of-range campo, such as 7, becomes 5, the last entry of Opcoes
    // in Paginas.cpp.
    if (!ok || opcao < 1 || opcao > 5) {
        opcao = 5;
    }
    const int paginaAtual = std::max(0, formValue(pedido.consulta, "pagina").toInt());
    // Blank text shows just the form, without asking the server; the empty Variant tells busca
    // that no search was made.
    if (texto.trimmed().isEmpty()) {
        return html(pagina(QStringLiteral("Pesquisar no catálogo"), moldura,
                           busca(opcao, texto, 0, Variant())));
    }
    try {
        const Variant result = links_.pedir({Variant(QStringLiteral("buscar")), Variant(opcao),
                                             Variant(texto), Variant(paginaAtual)});
        return html(pagina(QStringLiteral("Pesquisar no catálogo"), moldura,
                           busca(opcao, texto, paginaAtual, result)));
    } catch (const Error& error) {
        return html(pagina(QStringLiteral("Pesquisar no catálogo"), moldura,
                           busca(opcao, texto, 0, Variant()), {},
                           {error.message().section(QLatin1Char('\n'), 0, 0)}),
                    400);
    }
}

// Serves GET /livro and also the page shown after a POST to /reservar, which is why the id comes
// from the form's "livro" field in one case and the query's "id" in the other. It catches its own
// link errors, so callers get a page back.
Resposta OpacServer::livro(const Pedido& pedido, const QString& sessao, const QString& nome,
                           const QStringList& avisos, const QStringList& erros) {
    const Moldura moldura{nome, sessao.isEmpty() ? QString() : csrf(sessao)};
    bool ok = false;
    const QString id = pedido.metodo == "POST" ? formValue(pedido.formulario, "livro")
                                               : formValue(pedido.consulta, "id");
    const int livroId = id.toInt(&ok);
    if (!ok || livroId <= 0) {
        return html(pagina(QStringLiteral("Livro"), moldura, QString(), {},
                           {QStringLiteral("Livro não encontrado.")}),
                    404);
    }
    try {
        const Variant l =
            links_.pedir({Variant(QStringLiteral("titulo")), Variant(livroId), Variant(sessao)});
        return html(pagina(l.toList().value(1).toString().trimmed(), moldura, titulo(l, moldura),
                           avisos, erros));
    } catch (const Error& error) {
        return html(pagina(QStringLiteral("Livro"), moldura, QString(), {},
                           {error.message().section(QLatin1Char('\n'), 0, 0)}),
                    404);
    }
}

Resposta OpacServer::entrar(const Pedido& pedido) {
    // The login form's token is tied to a cookie of its own.
    QString pre = QString::fromLatin1(pedido.cookies.value("folio_pre"));
    Resposta semCookie;
    // A folio_pre that still has its 64 characters is used again, so a login form open in another
    // tab stays valid; otherwise a new one is made.
    if (pre.size() != 64) {
        pre = randomHex();
    }
    // Each showing of the form sends folio_pre again, so its hour starts anew and the cookie
    // always matches the token in the page.
    auto form = [&](const QString& cartao, const QStringList& erros, int status) {
        Resposta resposta = html(
            pagina(QStringLiteral("Entrar"), {}, entrada(cartao, csrf(pre)), {}, erros), status);
        resposta.cabecalhos.append({"Set-Cookie", cookie("folio_pre", pre, 3600)});
        return resposta;
    };
    if (pedido.metodo != "POST") {
        return form(QString(), {}, 200);
    }
    const QString cartao = formValue(pedido.formulario, "cartao").trimmed().left(9);
    // Checked against the cookie as the browser sent it, not against pre, which may have been made
    // just now. A POST without the cookie therefore fails here and gets a form that can work.
    if (!csrfConfere(pedido, QString::fromLatin1(pedido.cookies.value("folio_pre")))) {
        return form(cartao,
                    {QStringLiteral("O formulário expirou ou não veio desta página: "
                                    "entre de novo.")},
                    403);
    }
    // Comes before the request to the server, so a held address cannot test any PIN, not even the
    // right one.
    if (const QDateTime ate = retido(pedido.endereco); ate.isValid()) {
        return form(cartao,
                    {QStringLiteral("Muitas tentativas erradas deste endereço: tente de novo "
                                    "às %1.")
                         .arg(ate.toString(QStringLiteral("HH:mm")))},
                    429);
    }
    QString pin = formValue(pedido.formulario, "pin");
    try {
        const Variant ok = links_.pedir(
            {Variant(QStringLiteral("entrar")), Variant(cartao), Variant(pin.left(64))});
        pin.fill(QLatin1Char('0'));
        const QString token = ok.toList().value(0).toString();
        Resposta resposta = redirecionar(QStringLiteral("/emprestimos"));
        // Two Set-Cookie headers go out together, which is why cabecalhos is a list and not a map:
        // one sets the session, the other drops the login form's cookie.
        resposta.cabecalhos.append({"Set-Cookie", cookie("folio_sessao", token, -1)});
        resposta.cabecalhos.append({"Set-Cookie", cookie("folio_pre", QString(), 0)});
        return resposta;
    } catch (const Error& error) {
        pin.fill(QLatin1Char('0'));
        falhou(pedido.endereco);
        return form(cartao, {error.message().section(QLatin1Char('\n'), 0, 0)}, 403);
    }
}

// Pairs each path with one method: those that change something need POST, and so the token checked
// first, while the lists need GET. Any other pairing, such as GET /renovar, falls through to the
// 404 at the end.
Resposta OpacServer::doLeitor(const Pedido& pedido, const QString& sessao) {
    const QString& c = pedido.caminho;
    const bool post = pedido.metodo == "POST";
    if (post && !csrfConfere(pedido, sessao)) {
        return html(pagina(QStringLiteral("Pedido recusado"), {}, QString(), {},
                           {QStringLiteral("O formulário expirou ou não veio desta página: "
                                           "volte e tente de novo.")}),
                    403);
    }
    // An Error here, as from lista below, is not caught in this method; it goes up to atender,
    // which answers 503.
    const Variant leitor = links_.pedir({Variant(QStringLiteral("leitor")), Variant(sessao)});
    const Moldura moldura{leitor.toList().value(1).toString().trimmed(), csrf(sessao)};
    auto lista = [&](const char* acao) {
        return links_.pedir({Variant(QString::fromLatin1(acao)), Variant(sessao)});
    };
    if (c == QLatin1String("/sair") && post) {
        links_.pedir({Variant(QStringLiteral("sair")), Variant(sessao)});
        Resposta resposta = redirecionar(QStringLiteral("/"));
        resposta.cabecalhos.append({"Set-Cookie", cookie("folio_sessao", QString(), 0)});
        return resposta;
    }
    if (c == QLatin1String("/emprestimos") && !post) {
        return html(pagina(QStringLiteral("Meus empréstimos"), moldura,
                           emprestimos(lista("emprestimos"), moldura.csrf)));
    }
    if (c == QLatin1String("/renovar") && post) {
        VariantList linhas;
        if (formValue(pedido.formulario, "todos") == QLatin1String("1")) {
            const Variant abertos = lista("emprestimos");
            for (const Variant& row : abertos.toList()) {
                linhas.append(row.toList().value(0));
            }
        } else {
            bool ok = false;
            const int linha = formValue(pedido.formulario, "linha").toInt(&ok);
            if (ok) {
                linhas.append(Variant(linha));
            }
        }
        QStringList avisos;
        QStringList erros;
        if (!linhas.isEmpty()) {
            const Variant feitos = links_.pedir(
                {Variant(QStringLiteral("renovar")), Variant(sessao), Variant(linhas)});
            // Each loan has its own outcome, a flag in column 1 and a text in column 2, so one
            // request can fill both lists: with three loans, two may be renewed and one refused.
            for (const Variant& f : feitos.toList()) {
                (f.toList().value(1).toBool() ? avisos : erros)
                    .append(f.toList().value(2).toString());
            }
        } else {
            erros.append(QStringLiteral("Nenhum empréstimo para renovar."));
        }
        // The loans are read after the renewal, so the table shows the dates and counts it left.
        return html(pagina(QStringLiteral("Meus empréstimos"), moldura,
                           emprestimos(lista("emprestimos"), moldura.csrf), avisos, erros));
    }
    if (c == QLatin1String("/reservas") && !post) {
        return html(pagina(QStringLiteral("Minhas reservas"), moldura,
                           reservas(lista("reservas"), moldura.csrf)));
    }
    if (c == QLatin1String("/reservar") && post) {
        bool ok = false;
        const int livroId = formValue(pedido.formulario, "livro").toInt(&ok);
        try {
            // A field that is not a number goes out as 0, and the server's reply decides what the
            // page says.
            const Variant reserva = links_.pedir(
                {Variant(QStringLiteral("reservar")), Variant(sessao), Variant(ok ? livroId : 0)});
            // The book is read again after the reservation, so the page can show it in place of
            // the button. The number is padded to six digits: 42 appears as 000042.
            return livro(pedido, sessao, moldura.leitor,
                         {QStringLiteral("Reserva %1 feita: acompanhe em Minhas reservas.")
                              .arg(reserva.toInt(), 6, 10, QLatin1Char('0'))});
        } catch (const Error& error) {
            return livro(pedido, sessao, moldura.leitor, {},
                         {error.message().section(QLatin1Char('\n'), 0, 0)});
        }
    }
    if (c == QLatin1String("/cancelar") && post) {
        bool ok = false;
        const int reserva = formValue(pedido.formulario, "reserva").toInt(&ok);
        QStringList avisos;
        QStringList erros;
        try {
            links_.pedir(
                {Variant(QStringLiteral("cancelar")), Variant(sessao), Variant(ok ? reserva : 0)});
            avisos.append(QStringLiteral("Reserva cancelada."));
        } catch (const Error& error) {
            erros.append(error.message().section(QLatin1Char('\n'), 0, 0));
        }
        // Read after the try block, so the list is fetched whether or not the cancellation worked
        // and shows the reservations as they now stand.
        return html(pagina(QStringLiteral("Minhas reservas"), moldura,
                           reservas(lista("reservas"), moldura.csrf), avisos, erros));
    }
    return html(pagina(QStringLiteral("Página não encontrada"), moldura, QString()), 404);
}

} // namespace folio::opac
