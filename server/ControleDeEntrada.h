#pragma once

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

namespace folio::server {

// What a desk's login goes through before and after its attachment, apart
// from the database: names Firebird would cut short or misread are refused
// before anything is sent to it, and the guessing of passwords is held back.
//
// Guessing: after a few wrong passwords for one name within a while, that
// name is held for a time (30 seconds first, twice as long at every further
// hold, 15 minutes at most); the same holds for the local account the
// logins come from, after more wrong passwords over names not held. A login
// held is refused at once, with the time it may try again, in Portuguese,
// before any attachment: so guessing one user's password costs the others
// nothing, and no guess reaches Firebird while the name is held (Firebird's
// own delay after failures from one address would hold every desk's login
// up). A login that works clears its name. Every refusal of a wrong user or
// password takes at least a fixed time, whether Firebird knows the user or
// not, so that the time of the answer tells neither.
//
// One for the process, shared by the links' threads.
class ControleDeEntrada {
public:
    struct Regras {
        int tentativasDoUsuario = 3;
        int tentativasDaConta = 10;
        std::chrono::milliseconds primeiraEspera{30 * 1000};
        std::chrono::milliseconds maiorEspera{15 * 60 * 1000};
        // Wrong tries older than this are forgotten.
        std::chrono::milliseconds memoria{15 * 60 * 1000};
        // The least time of every refusal of a user or password.
        std::chrono::milliseconds piso{600};
    };

    // The longest name Firebird takes, in bytes of UTF-8 (its identifiers).
    static constexpr int MaiorNome = 31;
    // The longest password a login sends.
    static constexpr int MaiorSenha = 255;

    static ControleDeEntrada& doProcesso();

    ControleDeEntrada();
    explicit ControleDeEntrada(Regras regras);

    // Why the name or the password is never sent to Firebird: control
    // characters (a NUL among them, which would end the name there), a
    // name longer than Firebird's, a password longer than a login sends;
    // empty when they may go.
    static QString recusaDoNome(const QString& usuario, const QString& senha);

    // Throws folio::Error saying until when usuario, or the local account
    // conta, is held; returns at once otherwise. An account not known
    // (empty) is never held: its tries count for their names only.
    void conferir(const QString& usuario, const QString& conta);
    // Whether usuario or conta has wrong tries on record.
    bool suspeito(const QString& usuario, const QString& conta);
    // A wrong user or password for usuario from conta.
    void falhou(const QString& usuario, const QString& conta);
    // A login of usuario that worked: its wrong tries are forgotten.
    void entrou(const QString& usuario);
    // Sleeps until inicio has run for the least time of a refusal, or for
    // the longest a refusal took so far (up to a few seconds), whichever is
    // longer: where Firebird takes longer to refuse a user it knows than
    // the least time, every refusal takes that longer time too.
    void esperarPiso(const QElapsedTimer& inicio);

    const Regras& regras() const { return regras_; }

private:
    using Relogio = std::chrono::steady_clock;
    struct Registro {
        int falhas = 0;
        int bloqueios = 0;
        Relogio::time_point ultima;
        Relogio::time_point ate;
    };
    // Counts a failure in the record; true when it holds it now.
    bool contar(Registro& registro, int tentativas, Relogio::time_point agora);
    void esquecerAntigos(Relogio::time_point agora);

    Regras regras_;
    std::mutex mutex_;
    std::map<QString, Registro> usuarios_;
    std::map<QString, Registro> contas_;
    std::atomic<qint64> maiorRecusaMs_{0};
};

} // namespace folio::server
