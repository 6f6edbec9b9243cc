/*
 * Answers a login's role from a table in memory, filled by a query on Firebird's privilege table
 * over an attachment that an earlier login left here. papelDe() either answers or sends the login
 * to read for itself; entrou(), desistiu() and saiu() report how that login went. These four take
 * mutex_ themselves, while largar() relies on its caller holding it.
 */
#include "server/LeitorDePapeis.h"

#include "platform/variant/Error.h"
#include "server/untServidor.h"

#include <chrono>

namespace folio::server {

std::optional<QString> LeitorDePapeis::papelDe(const QString& usuario, bool& fornece,
                                               int esperaMs) {
    fornece = false;
    std::unique_lock lock(mutex_);
    // A wait that times out finds fornecendo_ still true: the login then gets nothing and fornece
    // false, so it reads its own role without becoming a second giver.
    mudou_.wait_for(lock, std::chrono::milliseconds(esperaMs),
                    [&] { return conexao_ || !fornecendo_; });
    if (!conexao_) {
        if (!fornecendo_) {
            fornecendo_ = true;
            fornece = true;
        }
        return std::nullopt;
    }
    try {
        const auto agora = std::chrono::steady_clock::now();
        if (!leitura_ || agora - lidosEm_ > validade_) {
            if (!leitura_) {
                leitura_ = std::make_unique<db::Statement>(
                    *conexao_, QStringLiteral("SELECT TRIM(RDB$USER), TRIM(RDB$RELATION_NAME) "
                                              "FROM RDB$USER_PRIVILEGES "
                                              "WHERE RDB$PRIVILEGE = 'M' AND RDB$USER_TYPE = 8"));
            }
            // A user may hold several roles, one row each, so they are gathered first and
            // papelMaisAmplo then gives one per user.
            std::map<QString, QStringList> concedidos;
            VariantList row;
            std::unique_ptr<db::Cursor> cursor = leitura_->open({});
            while (cursor->fetch(row)) {
                concedidos[row.value(0).toString()].append(row.value(1).toString());
            }
            cursor->close();
            papeis_.clear();
            for (const auto& [usuarioConcedido, papeis] : concedidos) {
                papeis_[usuarioConcedido] = papelMaisAmplo(papeis);
            }
            lidosEm_ = agora;
        }
        const auto found = papeis_.find(usuario.toUpper());
        return found == papeis_.end() ? QString() : found->second;
    } catch (const Error&) {
        // The server went away or the user was disabled: the logins read
        // the role themselves until another one is kept.
        largar();
        return std::nullopt;
    }
}

void LeitorDePapeis::entrou(std::unique_ptr<db::Connection> semPapel) {
    std::lock_guard lock(mutex_);
    ++logados_;
    if (!conexao_ && semPapel && semPapel->isOpen()) {
        conexao_ = std::move(semPapel);
        fornecendo_ = false;
        mudou_.notify_all();
    }
}

void LeitorDePapeis::desistiu() {
    std::lock_guard lock(mutex_);
    fornecendo_ = false;
    mudou_.notify_all();
}

void LeitorDePapeis::saiu() {
    std::lock_guard lock(mutex_);
    if (--logados_ <= 0) {
        logados_ = 0;
        largar();
    }
}

void LeitorDePapeis::largar() {
    // The statement goes before the connection it was made on, and the roles with it, so nothing
    // read over the old attachment answers a later login.
    leitura_.reset();
    papeis_.clear();
    if (conexao_) {
        try {
            conexao_->close();
        } catch (const Error&) {
            // Nothing was in use on it: a failed detach leaves nothing.
        }
        conexao_.reset();
    }
}

} // namespace folio::server
