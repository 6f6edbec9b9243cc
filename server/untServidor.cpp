#include "server/untServidor.h"

#include "platform/data/DataPacket.h"
#include "platform/db/SqlDataset.h"
#include "platform/provider/DataSetProvider.h"
#include "platform/variant/Error.h"
#include "schema/Contract.h"

#include <QFont>
#include <QFontMetrics>
#include <QPalette>
#include <QRegularExpression>

namespace folio::server {

TfrmServidor* frmServidor = nullptr;

Servidor::Servidor(const db::ConnectionSettings& settings) : sqlConexao(settings) {}

Servidor::~Servidor() {
    sqlConexao.forgetPassword();
}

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
    try {
        // Only the transaction started here is ever rolled back, never one
        // that a batch has active on the same connection.
        db::TransactionGuard transaction(sqlConexao,
                                         db::TransactionDesc{1, db::Isolation::ReadCommitted});
        query.setCommandText(statement);
        Variant answer(provider.getRecords({}));
        transaction.commit();
        return answer;
    } catch (const Error&) {
        return Variant::null();
    }
}

qint32 Servidor::GerarCodigo(const QString& column) {
    // Key column names come from the server's own code; anything that is not
    // a plain identifier is a failure, never part of a statement.
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    drawError_.clear();
    if (!identifier.match(column).hasMatch()) {
        drawError_ = QStringLiteral("o nome da coluna não é um identificador");
        return -1;
    }
    // One prepared draw per generator, kept for the next key (prepared again
    // when the connection opens a new attachment); a draw that fails is
    // forgotten, so that a column named in error leaves nothing behind.
    std::unique_ptr<db::Statement>& draw = keyDraws_[column];
    if (!draw) {
        draw = std::make_unique<db::Statement>(
            sqlConexao, QStringLiteral("SELECT GEN_ID(GEN_") + column + QStringLiteral(",1)") +
                            QStringLiteral(" FROM RDB$DATABASE "));
    }
    try {
        // The key is drawn in a short transaction of its own, also while a
        // batch has its transaction active.
        db::TransactionGuard transaction(sqlConexao,
                                         db::TransactionDesc{1, db::Isolation::ReadCommitted});
        VariantList row;
        std::unique_ptr<db::Cursor> cursor = draw->open({});
        const bool drawn = cursor->fetch(row) && !row.isEmpty();
        cursor->close();
        transaction.commit();
        bool fits = false;
        const qint32 key = drawn ? row.first().toInt(&fits) : -1;
        if (!fits) {
            drawError_ = drawn ? QStringLiteral("o gerador GEN_%1 chegou a %2, que não é um "
                                                "código válido")
                                     .arg(column, row.first().toString())
                               : QStringLiteral("o gerador GEN_%1 não respondeu").arg(column);
            return -1;
        }
        return key;
    } catch (const Error& error) {
        keyDraws_.erase(column);
        drawError_ = error.message();
        return -1;
    }
}

qint32 Servidor::codigoNovo(const QString& column) {
    const qint32 key = GerarCodigo(column);
    if (key == -1) {
        const QString draw = QStringLiteral("Não foi possível gerar o código de %1").arg(column);
        // A database fault (the link lost, the server stopped) is said as
        // such, not as a fault of the key: the draw is the administrator's detail.
        if (!detailsOf(drawError_).isEmpty()) {
            throw Error(withDetails(faceOf(drawError_),
                                    draw + QStringLiteral(": ") + detailsOf(drawError_)));
        }
        throw Error(draw + QStringLiteral(": ") + drawError_);
    }
    return key;
}

} // namespace folio::server
