#pragma once

#include "platform/variant/Variant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace folio::opac {

// The web catalogue's pages: plain HTML in Portuguese with the stylesheet
// of our own (estilo()), readable on a phone, no script. Every text that
// comes from outside (the catalogue, the reader, the server's messages,
// what was typed) goes through esc(). Plain functions of their arguments.
QString esc(const QString& text);
QByteArray estilo();

// What every page's frame needs: the reader logged in (empty: none) and the
// token the forms that change something carry.
struct Moldura {
    QString leitor;
    QString csrf;
};

// A page: the title, the frame, the body; messages shown at the top
// (erros in the alert style).
QString pagina(const QString& titulo, const Moldura& moldura, const QString& corpo,
               const QStringList& avisos = {}, const QStringList& erros = {});

// The search form with what was asked, then the results (Empty: none
// asked yet) with links to the pages before and after.
QString busca(int opcao, const QString& texto, int paginaAtual, const Variant& resultado);
// A title with its copies; csrf given and a reader logged in, the form
// that places a hold.
QString titulo(const Variant& livro, const Moldura& moldura);
QString entrada(const QString& cartao, const QString& csrf);
QString emprestimos(const Variant& linhas, const QString& csrf);
QString reservas(const Variant& linhas, const QString& csrf);

} // namespace folio::opac
