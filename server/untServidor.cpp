#include "server/untServidor.h"

#include "platform/data/DataPacket.h"
#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "platform/variant/Error.h"

#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QRegularExpression>

namespace folio::server {

TfrmServidor* frmServidor = nullptr;

namespace {

thread_local Servidor* ownServidor = nullptr;

} // namespace

TfrmServidor& mainWindow() {
    if (!frmServidor) {
        throw Error(QStringLiteral("ServerFolio's main window does not exist"));
    }
    return *frmServidor;
}

Servidor& threadServidor() {
    if (ownServidor) {
        return *ownServidor;
    }
    return mainWindow();
}

std::shared_ptr<void> beginThreadServidor(const db::ConnectionSettings& settings) {
    auto servidor = std::make_shared<Servidor>(settings);
    ownServidor = servidor.get();
    return std::shared_ptr<void>(servidor.get(), [servidor](void*) mutable {
        ownServidor = nullptr;
        servidor.reset();
    });
}

Servidor::Servidor(const db::ConnectionSettings& settings) : sqlConexao(settings) {}

Servidor::~Servidor() = default;

namespace {

// Fonts of the window's design; where they are missing the nearest one shows.
QFont designFont(const QString& family, int pixelHeight, bool bold) {
    QFont font;
    font.setFamilies({family, QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPixelSize(pixelHeight);
    font.setBold(bold);
    return font;
}

} // namespace

TfrmServidor::TfrmServidor(const db::ConnectionSettings& settings, QWidget* parent)
    : QWidget(parent), Servidor(settings) {
    setObjectName(QStringLiteral("frmServidor"));
    setWindowTitle(QStringLiteral("Servidor de Aplicação Folio"));
    setFixedSize(413, 200);
    move(0, 0);
    setFont(designFont(QStringLiteral("Tahoma"), 11, false));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);

    Label1 = new QLabel(QStringLiteral("Servidor de Aplicação Folio"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(56, 80, 306, 25);
    // Where Verdana is missing its stand-in may be wider: the caption keeps
    // the label's designed size and shrinks to fit it rather than being cut.
    QFont captionFont = designFont(QStringLiteral("Verdana"), 21, true);
    while (captionFont.pixelSize() > 10 &&
           QFontMetrics(captionFont).horizontalAdvance(Label1->text()) > Label1->width()) {
        captionFont.setPixelSize(captionFont.pixelSize() - 1);
    }
    Label1->setFont(captionFont);
    QPalette palette = Label1->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    Label1->setPalette(palette);

    frmServidor = this;
}

TfrmServidor::~TfrmServidor() {
    if (frmServidor == this) {
        frmServidor = nullptr;
    }
}

Variant Servidor::ExecutarConsulta(const QString& statement) {
    db::SqlDataset query(&sqlConexao);
    provider::DataSetProvider provider(QString(), &query);
    const db::TransactionDesc desc{1, db::Isolation::ReadCommitted};
    bool started = false;
    Variant answer = Variant::null();
    try {
        sqlConexao.startTransaction(desc);
        started = true;
        query.setCommandText(statement);
        answer = Variant(provider.getRecords({}));
        sqlConexao.commit(desc);
    } catch (const Error&) {
        // Roll back only the transaction started here, never one that a batch
        // has active on the same connection.
        if (started && sqlConexao.isActive(desc.id)) {
            try {
                sqlConexao.rollback(desc);
            } catch (const Error&) {
            }
        }
        answer = Variant::null();
    }
    return answer;
}

qint32 Servidor::GerarCodigo(const QString& column) {
    // Key column names come from the server's own code; anything that is not
    // a plain identifier is a failure, never part of a statement.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    if (!identifier.match(column).hasMatch()) {
        return -1;
    }
    try {
        Variant answer =
            ExecutarConsulta(QStringLiteral("SELECT GEN_ID(GEN_") + column + QStringLiteral(",1)") +
                             QStringLiteral(" FROM RDB$DATABASE "));
        if (answer.isNull()) {
            return -1;
        }
        data::DataPacket packet = data::DataPacket::decode(answer.toBytes());
        if (packet.rows.isEmpty() || packet.rows.first().values.isEmpty()) {
            return -1;
        }
        bool ok = false;
        qint32 key = packet.rows.first().values.first().toInt(&ok);
        return ok ? key : -1;
    } catch (const Error&) {
        return -1;
    }
}

} // namespace folio::server
