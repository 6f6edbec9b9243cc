#include "client/untMenu.h"

#include "client/FormLayout.h"
#include "client/FormOpener.h"
#include "client/untCadEditora.h"
#include "client/untCadEmprestimo.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "platform/ui/ErrorBox.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

namespace folio::client {

TfrmMenu* frmMenu = nullptr;

namespace {

constexpr int Picture = 32;

QPixmap canvas() {
    QPixmap picture(Picture, Picture);
    picture.fill(Qt::transparent);
    return picture;
}

// A publishing house: a building with its roof, windows and door.
QIcon editoraPicture() {
    QPixmap picture = canvas();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 50, 20), 1.2));
    p.setBrush(QColor(200, 120, 60));
    QPainterPath roof;
    roof.moveTo(3, 13);
    roof.lineTo(16, 3);
    roof.lineTo(29, 13);
    roof.closeSubpath();
    p.drawPath(roof);
    p.setBrush(QColor(240, 225, 190));
    p.drawRect(QRectF(6, 13, 20, 16));
    p.setBrush(QColor(120, 170, 220));
    p.drawRect(QRectF(9, 16, 5, 4));
    p.drawRect(QRectF(18, 16, 5, 4));
    p.setBrush(QColor(120, 70, 30));
    p.drawRect(QRectF(13.5, 22, 5, 7));
    return QIcon(picture);
}

// A closed book, seen from the front, with its spine and pages.
QIcon livroPicture(const QColor& cover) {
    QPixmap picture = canvas();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(cover.darker(170), 1.2));
    p.setBrush(QColor(250, 250, 240));
    p.drawRect(QRectF(9, 5, 18, 23));
    p.setBrush(cover);
    p.drawRect(QRectF(6, 3, 18, 23));
    p.setBrush(cover.darker(130));
    p.drawRect(QRectF(6, 3, 4, 23));
    p.setPen(QPen(QColor(250, 250, 240), 1.5));
    p.drawLine(QPointF(13, 10), QPointF(21, 10));
    p.drawLine(QPointF(13, 14), QPointF(21, 14));
    return QIcon(picture);
}

// A person: head and shoulders.
QIcon pessoaPicture() {
    QPixmap picture = canvas();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 60, 110), 1.2));
    p.setBrush(QColor(70, 120, 190));
    QPainterPath body;
    body.moveTo(5, 30);
    body.cubicTo(5, 19, 27, 19, 27, 30);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(240, 200, 160));
    p.drawEllipse(QRectF(10, 3, 12, 13));
    return QIcon(picture);
}

// A book handed on: a small book and an arrow.
QIcon emprestimoPicture() {
    QPixmap picture = livroPicture(QColor(60, 150, 80)).pixmap(Picture, Picture);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(180, 40, 40), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(16, 22), QPointF(29, 22));
    p.drawPolyline(QPolygonF({QPointF(24, 17), QPointF(29.5, 22), QPointF(24, 27)}));
    return QIcon(picture);
}

QToolButton* menuButton(QWidget* panel, const QString& caption, const QIcon& picture, int left) {
    auto* button = new QToolButton(panel);
    button->setText(caption);
    button->setIcon(picture);
    button->setIconSize(QSize(Picture, Picture));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, 0, 70, 64);
    return button;
}

} // namespace

TfrmMenu::TfrmMenu(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Sistema de Bibliotecas"));
    setFont(layout::deskFont());

    pnlTopo = new QFrame(this);
    pnlTopo->setFrameShape(QFrame::Panel);
    pnlTopo->setFrameShadow(QFrame::Raised);
    pnlTopo->setFixedHeight(65);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTopo);
    layout->addStretch();

    // Each starts one pixel left of where the previous one ends.
    spbEditora = menuButton(pnlTopo, QStringLiteral("Editora"), editoraPicture(), 0);
    spbLivro = menuButton(pnlTopo, QStringLiteral("Livros"), livroPicture(QColor(180, 50, 50)), 69);
    spbPessoa = menuButton(pnlTopo, QStringLiteral("Pessoas"), pessoaPicture(), 138);
    spbEmprestimo = menuButton(pnlTopo, QStringLiteral("Empréstimo"), emprestimoPicture(), 207);

    ui::onClick(spbEditora, [this] { spbEditoraClick(); });
    ui::onClick(spbLivro, [this] { spbLivroClick(); });
    ui::onClick(spbPessoa, [this] { spbPessoaClick(); });
    ui::onClick(spbEmprestimo, [this] { spbEmprestimoClick(); });

    resize(792, 566);
    if (const QScreen* shown = QGuiApplication::primaryScreen()) {
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        shown->availableGeometry()));
    }
}

void TfrmMenu::spbEditoraClick() {
    showModal<TfrmCadEditora>(frmCadEditora, this);
}

void TfrmMenu::spbLivroClick() {
    showModal<TfrmCadLivro>(frmCadLivro, this);
}

void TfrmMenu::spbPessoaClick() {
    showModal<TfrmCadPessoa>(frmCadPessoa, this);
}

void TfrmMenu::spbEmprestimoClick() {
    showModal<TfrmCadEmprestimo>(frmCadEmprestimo, this);
}

} // namespace folio::client
