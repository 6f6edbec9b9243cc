#pragma once

#include "opac/LeitorLinks.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QList>
#include <QPair>
#include <QThreadPool>
#include <QUrlQuery>

#include <memory>
#include <mutex>

class QTcpServer;

namespace folio::opac {

// What of an HTTP request a page needs, copied off the server's thread.
struct Pedido {
    QByteArray metodo; // "GET", "POST", ...
    QString caminho;
    QUrlQuery consulta;
    QUrlQuery formulario;
    QHash<QByteArray, QByteArray> cookies;
    QHostAddress endereco;
    qsizetype tamanho = 0; // of the body
};

struct Resposta {
    int status = 200;
    QByteArray tipo = "text/html; charset=utf-8";
    QByteArray corpo;
    QList<QPair<QByteArray, QByteArray>> cabecalhos;
};

// folio-opac's web server: the pages (Paginas.h) over Qt HTTP Server, each
// request answered on a page thread through the links to ServerFolio.
//
// Safe on a public network: the session is a cookie (HttpOnly,
// SameSite=Strict, Secure when the site serves it over TLS) holding the
// token the server gave, which is all the web knows of a reader; every form
// that changes something carries a token tied to the session (or, for the
// login, to a cookie of its own) and is refused without it; logins are held
// per address after wrong tries (the server holds them per card); a query
// that names a reader is refused; a connection may send at most
// LimiteConexao bytes, must send a request within TempoOcioso seconds and
// lasts at most TempoConexao; a body past LimiteCorpo is refused. PINs are
// logged nowhere.
class OpacServer {
public:
    struct Settings {
        QHostAddress endereco = QHostAddress::LocalHost;
        quint16 porta = 8080;
        bool cookiesSeguros = false; // Secure cookies: the site serves TLS
        QString certificado;         // PEM files: folio-opac serves TLS itself
        QString chave;
        LeitorLinks::Settings links;
    };
    static constexpr qsizetype LimiteCorpo = 8 * 1024;
    static constexpr qsizetype LimiteConexao = 1024 * 1024;
    static constexpr int TempoOcioso = 30;
    static constexpr int TempoConexao = 300;
    static constexpr int TentativasPorEndereco = 20;
    static constexpr int BloqueioMinutos = 15;

    explicit OpacServer(Settings settings);
    ~OpacServer();
    // Listens; throws folio::Error, in Portuguese, when it cannot.
    quint16 ouvir();

    // One request, as a page thread answers it (public for tests).
    Resposta atender(const Pedido& pedido);

private:
    Resposta pesquisa(const Pedido& pedido, const QString& sessao, const QString& nome);
    Resposta livro(const Pedido& pedido, const QString& sessao, const QString& nome,
                   const QStringList& avisos = {}, const QStringList& erros = {});
    Resposta entrar(const Pedido& pedido);
    Resposta doLeitor(const Pedido& pedido, const QString& sessao);
    Resposta html(const QString& page, int status = 200);
    Resposta redirecionar(const QString& para);
    QString csrf(const QString& base) const;
    bool csrfConfere(const Pedido& pedido, const QString& base) const;
    QByteArray cookie(const QByteArray& nome, const QString& valor, int segundos) const;
    // An address held after wrong logins: until when, else invalid.
    QDateTime retido(const QHostAddress& endereco);
    void falhou(const QHostAddress& endereco);

    Settings settings_;
    LeitorLinks links_;
    QByteArray segredo_;
    QHttpServer http_;
    QThreadPool paginas_;
    std::mutex tentativasMutex_;
    struct Tentativas {
        int erradas = 0;
        QDateTime desde;
        QDateTime retidoAte;
    };
    QHash<QString, Tentativas> tentativas_;
};

} // namespace folio::opac
