/*
 * Holds back repeated wrong logins and evens out how long refusals take. Failures are counted in
 * two maps, one by user name and one by local account: falhou adds to them and sets holds through
 * contar, conferir throws while a hold lasts, and entrou drops the name's record. One mutex guards
 * both maps, while the longest refusal seen is an atomic, so esperarPiso sleeps without keeping
 * other logins waiting. recusaDoNome uses none of this state.
 */
#include "server/ControleDeEntrada.h"

#include "platform/variant/Error.h"

#include <QDateTime>
#include <QThread>

#include <algorithm>

namespace folio::server {

namespace {

// Records kept at most; beyond, those of names no longer held go first.
constexpr size_t MaisRegistros = 10000;

// " ana " and "ANA" give one key, so a change of case or of outer blanks starts no new count.
QString chave(const QString& usuario) {
    return usuario.trimmed().toUpper();
}

// "14:03:20 (daqui a 30 segundos)"
QString quando(std::chrono::steady_clock::duration falta) {
    // Rounded up: 29.2 s left is told as 30, and less than a second as 1.
    const qint64 segundos =
        std::max<qint64>(1, std::chrono::ceil<std::chrono::seconds>(falta).count());
    const QString hora =
        QDateTime::currentDateTime().addSecs(segundos).toString(QStringLiteral("HH:mm:ss"));
    // 119 s is told in seconds; 130 s becomes (130 + 59) / 60 = 3 minutes, rounded up.
    const QString espera = segundos < 120 ? QStringLiteral("%1 segundos").arg(segundos)
                                          : QStringLiteral("%1 minutos").arg((segundos + 59) / 60);
    return QStringLiteral("%1 (daqui a %2)").arg(hora, espera);
}

} // namespace

ControleDeEntrada& ControleDeEntrada::doProcesso() {
    static ControleDeEntrada controle;
    return controle;
}

ControleDeEntrada::ControleDeEntrada() : ControleDeEntrada(Regras{}) {}

ControleDeEntrada::ControleDeEntrada(Regras regras) : regras_(regras) {}

QString ControleDeEntrada::recusaDoNome(const QString& usuario, const QString& senha) {
    // Looks at the name before trimming, which would drop a tab or line break at either end
    // unseen.
    for (const QChar c : usuario) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) {
            return QStringLiteral("O nome de usuário tem um caractere de controle (código %1): "
                                  "digite só o nome, com letras, números e _.")
                .arg(c.unicode());
        }
    }
    const QString nome = usuario.trimmed();
    const qsizetype bytes = nome.toUtf8().size();
    // Equal counts mean plain ASCII, where characters and bytes are the same; 20 letters "ã" take
    // 40 bytes and get the message below instead.
    if (bytes > MaiorNome && bytes == nome.size()) {
        return QStringLiteral("O nome de usuário tem %1 caracteres; o banco aceita no máximo %2.")
            .arg(nome.size())
            .arg(MaiorNome);
    }
    if (bytes > MaiorNome) {
        // Letters with accents take two bytes or more each.
        return QStringLiteral("O nome de usuário tem %1 caracteres, que ocupam %2 bytes; o banco "
                              "aceita no máximo %3 bytes.")
            .arg(nome.size())
            .arg(bytes)
            .arg(MaiorNome);
    }
    for (const QChar c : senha) {
        if (c.category() == QChar::Other_Control) {
            return QStringLiteral("A senha tem um caractere de controle, que o banco não aceita: "
                                  "digite-a de novo.");
        }
    }
    if (senha.toUtf8().size() > MaiorSenha) {
        return QStringLiteral("A senha tem mais de %1 caracteres, mais do que o banco aceita.")
            .arg(MaiorSenha);
    }
    return QString();
}

void ControleDeEntrada::conferir(const QString& usuario, const QString& conta) {
    const Relogio::time_point agora = Relogio::now();
    const std::lock_guard<std::mutex> hold(mutex_);
    if (auto it = usuarios_.find(chave(usuario)); it != usuarios_.end() && it->second.ate > agora) {
        throw Error(QStringLiteral("O usuário %1 está bloqueado por tentativas de entrada com a "
                                   "senha errada: tente de novo às %2.")
                        .arg(chave(usuario), quando(it->second.ate - agora)));
    }
    if (auto it = contas_.find(conta);
        !conta.isEmpty() && it != contas_.end() && it->second.ate > agora) {
        throw Error(QStringLiteral("Esta estação (a conta local %1) está bloqueada por "
                                   "tentativas de entrada com senhas erradas: tente de novo às %2.")
                        .arg(conta, quando(it->second.ate - agora)));
    }
}

bool ControleDeEntrada::contar(Registro& registro, int tentativas, Relogio::time_point agora) {
    // Only the failures are forgotten here, not the holds, so a name held before still gets a
    // longer hold next time.
    if (agora - registro.ultima > regras_.memoria) {
        registro.falhas = 0;
    }
    registro.ultima = agora;
    if (++registro.falhas < tentativas) {
        return false;
    }
    registro.falhas = 0;
    // With the default rules the holds last 30, 60, 120, 240 and 480 s, and the sixth, 960 s, is
    // cut to 900. The shift stops at 20 so that the product stays within 64 bits however many
    // holds there were.
    const std::chrono::milliseconds espera = std::min<std::chrono::milliseconds>(
        regras_.primeiraEspera * (1LL << std::min(registro.bloqueios, 20)), regras_.maiorEspera);
    ++registro.bloqueios;
    registro.ate = agora + espera;
    return true;
}

void ControleDeEntrada::falhou(const QString& usuario, const QString& conta) {
    const Relogio::time_point agora = Relogio::now();
    const std::lock_guard<std::mutex> hold(mutex_);
    if (usuarios_.size() + contas_.size() >= MaisRegistros) {
        esquecerAntigos(agora);
    }
    contar(usuarios_[chave(usuario)], regras_.tentativasDoUsuario, agora);
    // An account not known is no one's: its tries count for their names only.
    if (!conta.isEmpty()) {
        contar(contas_[conta], regras_.tentativasDaConta, agora);
    }
}

bool ControleDeEntrada::suspeito(const QString& usuario, const QString& conta) {
    const Relogio::time_point agora = Relogio::now();
    const std::lock_guard<std::mutex> hold(mutex_);
    for (const auto& [registros, chaveDe] :
         {std::pair{&usuarios_, chave(usuario)}, std::pair{&contas_, conta}}) {
        const auto it = registros->find(chaveDe);
        // falhas goes back to 0 when a hold starts, so bloqueios is looked at too. An empty
        // account finds nothing, as falhou stores none.
        if (it != registros->end() && (it->second.falhas > 0 || it->second.bloqueios > 0) &&
            agora - it->second.ultima <= regras_.memoria) {
            return true;
        }
    }
    return false;
}

void ControleDeEntrada::entrou(const QString& usuario) {
    const std::lock_guard<std::mutex> hold(mutex_);
    // The account's record stays, or one good login would wipe its count of wrong ones over other
    // names.
    usuarios_.erase(chave(usuario));
}

void ControleDeEntrada::esquecerAntigos(Relogio::time_point agora) {
    for (auto* registros : {&usuarios_, &contas_}) {
        for (auto it = registros->begin(); it != registros->end();) {
            // A record still held stays. So does one held before whose last failure is within
            // memoria, since its bloqueios sets how long the next hold lasts.
            const bool antigo =
                it->second.ate <= agora &&
                (agora - it->second.ultima > regras_.memoria || it->second.bloqueios == 0);
            it = antigo ? registros->erase(it) : std::next(it);
        }
    }
}

void ControleDeEntrada::esperarPiso(const QElapsedTimer& inicio) {
    // Firebird's own delay after failures (8 s) is no measure of a refusal.
    constexpr qint64 MaiorMedida = 3000;
    const qint64 levou = inicio.elapsed();
    if (levou <= MaiorMedida) {
        // Raises the maximum without a lock: a failed exchange reloads maior, and the loop ends
        // once another thread has stored as much or more.
        qint64 maior = maiorRecusaMs_.load();
        while (levou > maior && !maiorRecusaMs_.compare_exchange_weak(maior, levou)) {
        }
    }
    // With a floor of 600 ms and a longest refusal of 900, one that took 200 ms sleeps 700. One
    // that took 8000 gives a negative rest and does not sleep.
    const qint64 falta = std::max<qint64>(regras_.piso.count(), maiorRecusaMs_.load()) - levou;
    if (falta > 0) {
        QThread::msleep(static_cast<unsigned long>(falta));
    }
}

} // namespace folio::server
