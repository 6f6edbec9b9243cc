#include "client/ClientProgram.h"

#include "client/DeskRole.h"

#include "platform/ui/MessageBox.h"

#include "platform/variant/Error.h"
#include "platform/variant/Setting.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace folio::client {

// Watches the desk's input: a key, a click, a move of the mouse or its wheel
// anywhere in the program is use; the timer looks, when it goes off, how
// long ago the last one was.
class ClientProgram::Ociosidade : public QObject {
public:
    explicit Ociosidade(ClientProgram& program) : program_(program) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { program_.verOciosidade(); });
        uso_.start();
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~Ociosidade() override { QCoreApplication::instance()->removeEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
            uso_.start();
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

    QTimer timer_;
    QElapsedTimer uso_;
    int aposMs_ = 0;

private:
    ClientProgram& program_;
};

ClientProgram::ClientProgram(Entrada::Pedir pedir) : entrada_(std::move(pedir)) {
    principal_ = std::make_unique<TDMPrincipal>();
    principal_->sckConexaoServer.onOpened = [this](socket::SocketConnection& connection) {
        try {
            entrada_.opened(connection);
        } catch (const Error&) {
            if (entrada_.recusada() && !starting_) {
                // Refused at a later request (the start could not reach
                // the server): the desk ends once the error is shown.
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [] { QCoreApplication::exit(1); },
                    Qt::QueuedConnection);
            }
            throw;
        }
        if (menu_) {
            menu_->permitirPapel(entrada_.papel());
            menu_->mostrarUsuario(entrada_.usuario(), entrada_.papel());
        }
        if (ociosidade_ && ociosidade_->aposMs_ > 0 && entrada_.entrou()) {
            ociosidade_->uso_.start();
            ociosidade_->timer_.start(ociosidade_->aposMs_);
        }
    };
    modules_.principal = principal_.get();
    menu_ = std::make_unique<TfrmMenu>(modules_);
    frmMenu = menu_.get();
    menu_->OnTrocarUsuario = [this] { trocarUsuario(); };
    emprestimo_ = std::make_unique<TDMEmprestimo>(*principal_);
    modules_.emprestimo = emprestimo_.get();
    menu_->onBloquear = [this] { bloquear(); };
    ociosidade_ = std::make_unique<Ociosidade>(*this);
    bloquearApos(int(wholeNumberSetting("FOLIO_DESK_LOCK", 900, 0, 24 * 3600) * 1000));
}

void ClientProgram::bloquearApos(int milliseconds) {
    ociosidade_->aposMs_ = milliseconds;
    ociosidade_->timer_.stop();
    if (milliseconds > 0 && entrada_.entrou()) {
        ociosidade_->uso_.start();
        ociosidade_->timer_.start(milliseconds);
    }
}

void ClientProgram::verOciosidade() {
    const qint64 falta = ociosidade_->aposMs_ - ociosidade_->uso_.elapsed();
    if (ociosidade_->aposMs_ <= 0) {
        return;
    }
    // Never in the middle of a call or of a login: it locks once that is done.
    if (falta > 0 || bloqueando_ || principal_->sckConexaoServer.isCalling()) {
        ociosidade_->timer_.start(int(std::max<qint64>(falta, 1000)));
        return;
    }
    bloquear();
}

void ClientProgram::bloquear() {
    if (!entrada_.entrou() || bloqueando_) {
        return;
    }
    bloqueando_ = true;
    ociosidade_->timer_.stop();
    entrada_.bloquear();
    // What the desk's windows show is covered while it is locked.
    QList<QPointer<QWidget>> capas;
    for (QWidget* janela : QApplication::topLevelWidgets()) {
        if (janela->isVisible()) {
            auto* capa = new QLabel(QStringLiteral("Balcão bloqueado"), janela);
            capa->setObjectName(QStringLiteral("lblBloqueado"));
            capa->setAlignment(Qt::AlignCenter);
            capa->setAutoFillBackground(true);
            capa->setGeometry(janela->rect());
            capa->show();
            capa->raise();
            capas.append(capa);
        }
    }
    // The link goes, and with it what the server held for this desk; the
    // next one opens with the user's password (Entrada).
    principal_->sckConexaoServer.close();
    // It stays locked until its user has logged in: a server that cannot be
    // reached now is tried again once the user has read why.
    bool aberto = true;
    for (;;) {
        try {
            starting_ = true;
            principal_->sckConexaoServer.open();
            starting_ = false;
            break;
        } catch (const Error& error) {
            starting_ = false;
            if (entrada_.recusada()) {
                ui::messageBox(error.message(), QStringLiteral("Entrada"), ui::MessageIcon::Error,
                               ui::MessageButtons::Ok);
                aberto = false;
                break;
            }
            ui::messageBox(QStringLiteral("%1\nO balcão continua bloqueado: tente de novo.")
                               .arg(error.message()),
                           QStringLiteral("Entrada"), ui::MessageIcon::Error,
                           ui::MessageButtons::Ok);
        }
    }
    qDeleteAll(capas);
    bloqueando_ = false;
    if (!aberto) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    }
}

ClientProgram::~ClientProgram() {
    ociosidade_.reset();
    // The desk's role goes with its login.
    mesa::definirPapel(QString());
    modules_.emprestimo = nullptr;
    emprestimo_.reset();
    frmMenu = nullptr;
    menu_.reset();
    principal_.reset();
}

bool ClientProgram::trocarUsuario() {
    // What the one leaving has not saved is asked about, as on closing.
    if (!menu_->FormCloseQuery()) {
        return true;
    }
    menu_->descartarAlteracoes();
    entrada_.sair();
    principal_->sckConexaoServer.close();
    menu_->mostrarUsuario(QString(), QString());
    if (entrar()) {
        return true;
    }
    // Cancelled or refused: the desk ends, as at its start.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    return false;
}

bool ClientProgram::entrar() {
    starting_ = true;
    try {
        principal_->sckConexaoServer.open();
        starting_ = false;
    } catch (const Error& error) {
        starting_ = false;
        if (entrada_.recusada()) {
            ui::messageBox(error.message(), QStringLiteral("Entrada"), ui::MessageIcon::Error,
                           ui::MessageButtons::Ok);
            return false;
        }
    }
    return !entrada_.recusada();
}

} // namespace folio::client
