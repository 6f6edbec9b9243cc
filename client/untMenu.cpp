/*
 * Builds the desk's main window: a panel of picture buttons that open forms modally over the
 * shared data modules, and a bottom row with the user at work and the lock. The pictures are
 * painted in code by small functions, and menuButton puts them on the buttons. The constructor
 * lays everything out and connects the clicks; permitirPapel then sets by role which buttons can
 * be used, and mostrarUsuario whether the user's row is seen. FormCloseQuery looks for changes
 * left in the modules' datasets when the window closes, and descartarAlteracoes throws them away.
 * Changing the user and locking are left to callbacks, read at the moment of the click.
 */
#include "client/untMenu.h"

#include "client/DeskRole.h"
#include "client/FormLayout.h"
#include "client/FormOpener.h"
#include "client/untAtrasos.h"
#include "client/untAuditoria.h"
#include "client/untCadEditora.h"
#include "client/untCadEmprestimo.h"
#include "client/untCadLivro.h"
#include "client/untCadPessoa.h"
#include "client/untDMEmprestimo.h"
#include "client/untDMPrincipal.h"
#include "client/untDevolucao.h"
#include "client/untEstatisticas.h"
#include "client/untEtiquetas.h"
#include "client/untParametros.h"
#include "client/untReservas.h"
#include "client/untUsuarios.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/MessageBox.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace folio::client {

// Starts null, and the constructor does not set it, so code that reads it must allow for null.
TfrmMenu* frmMenu = nullptr;

namespace {

// Side in pixels of the square pictures, also the icon size of the buttons. The drawing functions
// use fixed coordinates made for 32, so another value here would crop the drawings or leave a
// margin, not scale them.
constexpr int Picture = 32;

// A new QPixmap holds undefined pixels; the transparent fill is what lets the button's own
// background show around each drawing.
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
    // The walls start at y 13, where the roof's base lies, and end at 13 + 16 = 29; the door below
    // ends there too, 22 + 7 = 29, so both stand on the same ground.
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
    // The pages come first and the cover is painted over them, shifted 3 left and 2 up. What stays
    // in sight is a strip of pages 3 wide at the right (24 to 27) and 2 high at the bottom (26 to
    // 28).
    p.drawRect(QRectF(9, 5, 18, 23));
    p.setBrush(cover);
    p.drawRect(QRectF(6, 3, 18, 23));
    p.setBrush(cover.darker(130));
    // The spine is a darker band over the cover's left 4 pixels, so it has to follow the cover.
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
    // The curve is drawn towards its control points at y 19 without reaching them: its top,
    // halfway, is at 0.25 * 30 + 0.75 * 19 = 21.75, which keeps the shoulders below the head,
    // whose lowest point is 16.
    body.cubicTo(5, 19, 27, 19, 27, 30);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(QColor(240, 200, 160));
    p.drawEllipse(QRectF(10, 3, 12, 13));
    return QIcon(picture);
}

// A small book with an arrow: pointing away, a book handed on; pointing at
// the book, one coming back.
QIcon livroComSeta(const QColor& cover, const QColor& arrow, bool back) {
    // Takes the finished book as the base and paints the arrow over its lower part, so a change to
    // livroPicture shows in the loan and return pictures too.
    QPixmap picture = livroPicture(cover).pixmap(Picture, Picture);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(arrow, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // The shaft is the same in both directions; only the end that gets the head differs. With back
    // the tip is at x 16, on the book; without it the tip is at 29.5, beyond the cover's right
    // edge at 24.
    p.drawLine(QPointF(16, 22), QPointF(29, 22));
    if (back) {
        p.drawPolyline(QPolygonF({QPointF(21.5, 17), QPointF(16, 22), QPointF(21.5, 27)}));
    } else {
        p.drawPolyline(QPolygonF({QPointF(24, 17), QPointF(29.5, 22), QPointF(24, 27)}));
    }
    return QIcon(picture);
}

QIcon emprestimoPicture() {
    return livroComSeta(QColor(60, 150, 80), QColor(180, 40, 40), false);
}

QIcon devolucaoPicture() {
    return livroComSeta(QColor(60, 110, 170), QColor(40, 140, 60), true);
}

// A clock: the loans past their day.
QIcon atrasosPicture() {
    QPixmap picture = canvas();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(150, 30, 30), 2));
    p.setBrush(QColor(255, 240, 225));
    // The face is a circle of radius 13 around (16, 16), the point from which both hands start.
    p.drawEllipse(QRectF(3, 3, 26, 26));
    p.setPen(QPen(QColor(60, 30, 30), 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(16, 16), QPointF(16, 7.5));
    p.drawLine(QPointF(16, 16), QPointF(22, 19));
    return QIcon(picture);
}

// The rules: three sliders of a settings panel.
QIcon parametrosPicture() {
    QPixmap picture = canvas();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // Each pair is the height of a slider's line and the x of its knob. The first entry names
    // std::pair so that the list's type can be deduced; the plain braces after it only convert to
    // that type, so a new first entry must name it as well.
    for (auto [top, knob] : {std::pair{8.0, 10.0}, {16.0, 21.0}, {24.0, 14.0}}) {
        p.setPen(QPen(QColor(70, 70, 90), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, top), QPointF(28, top));
        p.setPen(QPen(QColor(40, 40, 60), 1.2));
        p.setBrush(QColor(120, 160, 220));
        p.drawEllipse(QPointF(knob, top), 3.5, 3.5);
    }
    return QIcon(picture);
}

// A label with bars: the copies' barcode labels.
QIcon etiquetasPicture() {
    QPixmap picture = canvas();
    QPainter p(&picture);
    p.setPen(QPen(QColor(60, 60, 60), 1.2));
    p.setBrush(QColor(255, 255, 250));
    p.drawRect(QRectF(3, 7, 26, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    int x = 6;
    // The widths of the bars, one blank pixel after each: they start at 6, 8, 11, 13 and so on.
    // Antialiasing is left off in this picture, so the narrow bars keep sharp edges on whole
    // pixels.
    for (int width : {1, 2, 1, 1, 3, 1, 2, 1, 1, 2}) {
        p.drawRect(QRectF(x, 10, width, 12));
        x += width + 1;
    }
    return QIcon(picture);
}

// Two persons and a key: who may use the desk.
QIcon usuariosPicture() {
    QPixmap picture = canvas();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(30, 60, 110), 1.2));
    // The person at the back, at x 11, is painted first and the one in front, at x 3, over it: the
    // bodies are 16 wide and overlap from 11 to 19.
    for (const auto& [left, colour] :
         {std::pair{11.0, QColor(120, 150, 200)}, std::pair{3.0, QColor(70, 120, 190)}}) {
        p.setBrush(colour);
        QPainterPath body;
        body.moveTo(left, 28);
        body.cubicTo(left, 18, left + 16, 18, left + 16, 28);
        body.closeSubpath();
        p.drawPath(body);
        p.setBrush(QColor(240, 200, 160));
        // The head is 9 wide and starts 3.5 in, so its centre is at left + 8, the middle of the 16
        // wide body.
        p.drawEllipse(QRectF(left + 3.5, 5, 9, 10));
    }
    p.setPen(QPen(QColor(170, 130, 20), 2.2, Qt::SolidLine, Qt::RoundCap));
    // Without this the key's ring would be filled with the skin colour still set from the heads.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(21, 17, 7, 7));
    p.drawLine(QPointF(24.5, 24), QPointF(24.5, 30));
    p.drawLine(QPointF(24.5, 28), QPointF(27, 28));
    return QIcon(picture);
}

// A padlock: the desk locked until its user logs in again.
QIcon bloquearPicture() {
    QPixmap picture = canvas();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 100), 3.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, counterclockwise from three o'clock, so 0 to 180 *
    // 16 is the upper half. It ends at y 12, the middle of the rectangle, where the two straight
    // lines carry the shackle on to 15, under the body that starts at 14.
    p.drawArc(QRectF(9, 3, 14, 18), 0, 180 * 16);
    p.drawLine(QPointF(9, 12), QPointF(9, 15));
    p.drawLine(QPointF(23, 12), QPointF(23, 15));
    p.setPen(QPen(QColor(120, 90, 20), 1.2));
    p.setBrush(QColor(220, 180, 60));
    p.drawRoundedRect(QRectF(5, 14, 22, 16), 2, 2);
    p.setBrush(QColor(60, 50, 20));
    p.drawEllipse(QRectF(14, 19, 4, 4));
    p.drawRect(QRectF(15.2, 22, 1.6, 4));
    return QIcon(picture);
}

// A magnifying glass over a written page: the audit trail read.
QIcon auditoriaPicture() {
    QPixmap picture = canvas();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(90, 90, 90), 1.2));
    p.setBrush(QColor(255, 255, 250));
    p.drawRect(QRectF(4, 3, 18, 24));
    p.setPen(QPen(QColor(120, 120, 140), 1.5));
    for (double line : {8.0, 12.0, 16.0}) {
        p.drawLine(QPointF(7, line), QPointF(19, line));
    }
    p.setPen(QPen(QColor(60, 40, 20), 3, Qt::SolidLine, Qt::RoundCap));
    // The handle is painted before the lens. The rim crosses the diagonal at about 19 + 4.2 =
    // 23.2, so it covers the handle's start at 23 and the two join without a gap.
    p.drawLine(QPointF(23, 23), QPointF(29, 29));
    p.setPen(QPen(QColor(40, 40, 60), 2));
    // The fourth number is the opacity, 200 of 255: the written lines stay faintly visible through
    // the glass.
    p.setBrush(QColor(190, 220, 250, 200));
    p.drawEllipse(QPointF(19, 19), 6, 6);
    return QIcon(picture);
}

// Three bars over an axis: the library's figures.
QIcon estatisticasPicture() {
    QPixmap picture = canvas();
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(40, 40, 60), 1.2));
    for (const auto& [left, height, colour] :
         {std::tuple{6.0, 12.0, QColor(200, 120, 50)}, std::tuple{13.0, 20.0, QColor(60, 110, 170)},
          std::tuple{20.0, 8.0, QColor(60, 150, 80)}}) {
        p.setBrush(colour);
        // The y axis grows downwards, so a bar standing on the base line at 28 starts at 28 -
        // height: the one of height 12 goes from 16 to 28.
        p.drawRect(QRectF(left, 28 - height, 6, height));
    }
    p.setPen(QPen(QColor(40, 40, 60), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3, 28), QPointF(29, 28));
    p.drawLine(QPointF(3, 28), QPointF(3, 4));
    return QIcon(picture);
}

// Makes one button with its caption under the picture, at the given left edge of its parent, which
// owns it. Every button is 70 wide and 64 high; the caller chooses the distance between them.
QToolButton* menuButton(QWidget* panel, const QString& caption, const QIcon& picture, int left) {
    auto* button = new QToolButton(panel);
    button->setText(caption);
    button->setIcon(picture);
    button->setIconSize(QSize(Picture, Picture));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The button takes no keyboard focus, neither by a click nor by the Tab key.
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, 0, 70, 64);
    return button;
}

} // namespace

// modules_ is a reference to the caller's structure, not a copy. A loan module put there after
// this constructor has run is therefore seen by the next click, by FormCloseQuery and by
// descartarAlteracoes.
TfrmMenu::TfrmMenu(const DeskModules& modules, QWidget* parent)
    : QWidget(parent), modules_(modules) {
    setWindowTitle(QStringLiteral("Sistema de Bibliotecas"));
    setFont(layout::deskFont());

    pnlTopo = new QFrame(this);
    // Forms open below it (layout::centreOnMainWindow).
    pnlTopo->setObjectName(QStringLiteral("pnlTopo"));
    pnlTopo->setFrameShape(QFrame::Panel);
    pnlTopo->setFrameShadow(QFrame::Raised);
    // One pixel more than the height of the buttons, which are placed by fixed positions and not
    // by a layout.
    pnlTopo->setFixedHeight(65);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnlTopo);
    // The stretch takes all the spare height and so keeps the user's row at the bottom edge.
    layout->addStretch();
    // Who works at the desk, and the way to hand it to another librarian.
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 4, 8, 6);
    lblUsuario = new QLabel(this);
    btnTrocarUsuario = new QPushButton(QStringLiteral("Trocar usuário"), this);
    btnTrocarUsuario->setAutoDefault(false);
    bottom->addWidget(lblUsuario, 1);
    bottom->addWidget(btnTrocarUsuario);
    layout->addLayout(bottom);
    // Both stay hidden until mostrarUsuario is called with a user's name.
    lblUsuario->hide();
    btnTrocarUsuario->hide();
    // The callback is tested at each click, so it can be set after the window is made; while it is
    // empty the button does nothing.
    ui::onClick(btnTrocarUsuario, [this] {
        if (OnTrocarUsuario) {
            OnTrocarUsuario();
        }
    });

    // Each starts one pixel left of where the previous one ends.
    spbEditora = menuButton(pnlTopo, QStringLiteral("Editora"), editoraPicture(), 0);
    spbLivro = menuButton(pnlTopo, QStringLiteral("Livros"), livroPicture(QColor(180, 50, 50)), 69);
    spbPessoa = menuButton(pnlTopo, QStringLiteral("Pessoas"), pessoaPicture(), 138);
    spbEmprestimo = menuButton(pnlTopo, QStringLiteral("Empréstimo"), emprestimoPicture(), 207);
    spbDevolucao = menuButton(pnlTopo, QStringLiteral("Devolução"), devolucaoPicture(), 276);
    spbAtrasos = menuButton(pnlTopo, QStringLiteral("Atrasos"), atrasosPicture(), 345);
    spbEtiquetas = menuButton(pnlTopo, QStringLiteral("Etiquetas"), etiquetasPicture(), 414);
    spbParametros = menuButton(pnlTopo, QStringLiteral("Parâmetros"), parametrosPicture(), 483);
    spbUsuarios = menuButton(pnlTopo, QStringLiteral("Usuários"), usuariosPicture(), 552);
    spbAuditoria = menuButton(pnlTopo, QStringLiteral("Auditoria"), auditoriaPicture(), 621);
    // Shares the picture of the returns; there is no drawing of its own for the holds.
    spbReservas = menuButton(pnlTopo, QStringLiteral("Reservas"), devolucaoPicture(), 690);
    // The last button of the panel ends at 759 + 70 = 829, more than 792, so the resize at the end
    // makes the window 829 wide. A button added to its right must take its place in that
    // calculation, or it may fall outside the window.
    spbEstatisticas =
        menuButton(pnlTopo, QStringLiteral("Estatísticas"), estatisticasPicture(), 759);
    // The panel is full: "Bloquear" sits in the window's lower right corner,
    // after "Trocar usuário" in the row of who works at the desk.
    spbBloquear = menuButton(this, QStringLiteral("Bloquear"), bloquearPicture(), 0);
    spbBloquear->setObjectName(QStringLiteral("spbBloquear"));
    spbBloquear->setToolTip(QStringLiteral("Bloqueia o balcão até que o usuário entre de novo "
                                           "com a sua senha"));
    // Only where the desk logged in (permitirPapel says so).
    spbBloquear->setVisible(false);
    // The bottom row's layout places this button, so the left edge of 0 given to menuButton has no
    // effect; the fixed size makes the layout keep it as large as the panel's buttons.
    spbBloquear->setFixedSize(70, 64);
    bottom->addWidget(spbBloquear, 0, Qt::AlignBottom);

    ui::onClick(spbEditora, [this] { spbEditoraClick(); });
    ui::onClick(spbLivro, [this] { spbLivroClick(); });
    ui::onClick(spbPessoa, [this] { spbPessoaClick(); });
    ui::onClick(spbEmprestimo, [this] { spbEmprestimoClick(); });
    ui::onClick(spbDevolucao, [this] { spbDevolucaoClick(); });
    ui::onClick(spbAtrasos, [this] { spbAtrasosClick(); });
    ui::onClick(spbEtiquetas, [this] { spbEtiquetasClick(); });
    ui::onClick(spbParametros, [this] { spbParametrosClick(); });
    ui::onClick(spbUsuarios, [this] { spbUsuariosClick(); });
    ui::onClick(spbAuditoria, [this] { spbAuditoriaClick(); });
    // The holds have no click method of their own, unlike the other forms; the form is opened
    // right here.
    ui::onClick(spbReservas, [this] { showModal<TfrmReservas>(frmReservas, this, modules_); });
    ui::onClick(spbEstatisticas, [this] { spbEstatisticasClick(); });
    ui::onClick(spbBloquear, [this] { spbBloquearClick(); });

    // 792 wide, or as wide as the buttons need, every one in sight.
    resize(std::max(792, spbEstatisticas->geometry().right() + 1), 566);
    // Centres the window in the part of the screen that the system's bars leave free. Without a
    // primary screen the size stays and the window system chooses the place.
    if (const QScreen* shown = QGuiApplication::primaryScreen()) {
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(),
                                        shown->availableGeometry()));
    }
}

void TfrmMenu::spbEditoraClick() {
    showModal<TfrmCadEditora>(frmCadEditora, this, modules_);
}

void TfrmMenu::spbLivroClick() {
    showModal<TfrmCadLivro>(frmCadLivro, this, modules_);
}

void TfrmMenu::spbPessoaClick() {
    showModal<TfrmCadPessoa>(frmCadPessoa, this, modules_);
}

void TfrmMenu::spbEmprestimoClick() {
    showModal<TfrmCadEmprestimo>(frmCadEmprestimo, this, modules_);
}

void TfrmMenu::spbDevolucaoClick() {
    showModal<TfrmDevolucao>(frmDevolucao, this, modules_);
}

void TfrmMenu::spbAtrasosClick() {
    showModal<TfrmAtrasos>(frmAtrasos, this, modules_);
}

void TfrmMenu::spbEtiquetasClick() {
    showModal<TfrmEtiquetas>(frmEtiquetas, this, modules_);
}

void TfrmMenu::spbParametrosClick() {
    showModal<TfrmParametros>(frmParametros, this, modules_);
}

void TfrmMenu::spbUsuariosClick() {
    showModal<TfrmUsuarios>(frmUsuarios, this, modules_);
}

void TfrmMenu::spbAuditoriaClick() {
    showModal<TfrmAuditoria>(frmAuditoria, this, modules_);
}

void TfrmMenu::spbEstatisticasClick() {
    showModal<TfrmEstatisticas>(frmEstatisticas, this, modules_);
}

// Does nothing until the program has set onBloquear.
void TfrmMenu::spbBloquearClick() {
    if (onBloquear) {
        onBloquear();
    }
}

namespace {

// A record dataset, or its detail, being edited with values set, or with
// posted changes never applied.
bool holdsChanges(const clientdataset::ClientDataSet& record,
                  const clientdataset::ClientDataSet* detail = nullptr) {
    // Being in edit or insert is not enough: a record opened for editing in which no value was set
    // counts as unchanged.
    auto editedWithValues = [](const clientdataset::ClientDataSet& dataSet) {
        return (dataSet.state() == clientdataset::DataSetState::Edit ||
                dataSet.state() == clientdataset::DataSetState::Insert) &&
               dataSet.modified();
    };
    // A closed record holds nothing, and the detail is then not looked at either. Posted changes
    // are counted on the record alone; the detail adds only an edit still open with values set.
    return record.active() && (record.changeCount() > 0 || editedWithValues(record) ||
                               (detail && editedWithValues(*detail)));
}

} // namespace

// Collects the names of the registers with changes and asks one question for all of them. It only
// answers and drops nothing itself; a module that is not set is passed over.
bool TfrmMenu::FormCloseQuery() {
    QStringList pending;
    if (const TDMPrincipal* principal = modules_.principal) {
        if (holdsChanges(principal->cdsEditora)) {
            pending << QStringLiteral("Editora");
        }
        if (holdsChanges(principal->cdsLivro, &principal->cdsLivroItem)) {
            pending << QStringLiteral("Livros");
        }
        if (holdsChanges(principal->cdsPessoa)) {
            pending << QStringLiteral("Pessoas");
        }
    }
    const TDMEmprestimo* emprestimo = modules_.emprestimo;
    if (emprestimo && holdsChanges(emprestimo->cdsEmprestimo, &emprestimo->cdsEmprestimo_Item)) {
        pending << QStringLiteral("Empréstimo");
    }
    if (pending.isEmpty()) {
        return true;
    }
    // Only an explicit yes lets the window close. "Não" is the default button, so pressing Enter
    // by habit keeps the changes.
    return ui::messageBox(QStringLiteral("Há alterações não salvas em: %1.\rDeseja sair assim "
                                         "mesmo e perdê-las ?")
                              .arg(pending.join(QStringLiteral(", "))),
                          QStringLiteral("Confirmação !"), ui::MessageIcon::Warning,
                          ui::MessageButtons::YesNoDefaultNo) == ui::MessageAnswer::Yes;
}

void TfrmMenu::closeEvent(QCloseEvent* event) {
    // Stays true if FormCloseQuery ends by an exception that ui::handled takes, so an error in the
    // check does not keep the window from closing.
    bool close = true;
    ui::handled([&] { close = FormCloseQuery(); });
    if (close) {
        event->accept();
    } else {
        event->ignore();
    }
}

void TfrmMenu::mostrarUsuario(const QString& usuario, const QString& papel) {
    // Both texts are put in by one call of arg, so a user name that happens to contain "%2" is
    // shown as it is. With "ana" and "BALCAO" the label reads "Usuário : ana (BALCAO)".
    lblUsuario->setText(QStringLiteral("Usuário : %1 (%2)").arg(usuario, papel));
    lblUsuario->setVisible(!usuario.isEmpty());
    btnTrocarUsuario->setVisible(!usuario.isEmpty());
}

// Asks nothing: a caller that wants the user's consent must call FormCloseQuery first.
void TfrmMenu::descartarAlteracoes() {
    QList<clientdataset::ClientDataSet*> records;
    if (TDMPrincipal* principal = modules_.principal) {
        records << &principal->cdsEditora << &principal->cdsLivro << &principal->cdsPessoa;
    }
    if (TDMEmprestimo* emprestimo = modules_.emprestimo) {
        records << &emprestimo->cdsEmprestimo;
    }
    for (clientdataset::ClientDataSet* record : records) {
        if (record->active()) {
            // The order matters: cancel ends an edit still open, cancelUpdates then drops the
            // changes already posted, and close leaves the record inactive, so FormCloseQuery
            // finds nothing pending afterwards.
            record->cancel();
            record->cancelUpdates();
            record->close();
        }
    }
}

void TfrmMenu::permitirPapel(const QString& papel) {
    // The role is set for the whole desk before the buttons change, since the forms ask
    // mesa::podeAlterar and not this window what may be changed.
    mesa::definirPapel(papel);
    // An empty role passes both tests and keeps every button enabled. "BALCAO" gives balcao true
    // and admin false: persons, loans, returns and holds are enabled, the rules, users and audit
    // trail are not. "ACERVO" fails both.
    const bool balcao = papel != QLatin1String("ACERVO");
    const bool admin = papel.isEmpty() || papel == QLatin1String("ADMIN");
    // The catalogue is read at every desk; its forms let change only what
    // the role may (mesa::podeAlterar).
    spbEditora->setEnabled(true);
    spbLivro->setEnabled(true);
    spbPessoa->setEnabled(balcao);
    spbEmprestimo->setEnabled(balcao);
    spbDevolucao->setEnabled(balcao);
    spbReservas->setEnabled(balcao);
    spbAtrasos->setEnabled(true);
    spbParametros->setEnabled(admin);
    spbUsuarios->setEnabled(admin);
    spbAuditoria->setEnabled(admin);
    spbEstatisticas->setEnabled(admin || papel == QLatin1String("BALCAO"));
    // A desk that logged in may be locked; one that asks no login has
    // nothing to ask again.
    spbBloquear->setVisible(!papel.isEmpty());
}

} // namespace folio::client
