/*
 * Keeps a map, shared by the process, from user name to the links logged in under it, so that all
 * of a user's other links can be asked to close; one mutex guards adding, removing and closing.
 */
#include "server/EntradasAbertas.h"

#include "platform/com/LinkState.h"

namespace folio::server {

EntradasAbertas& EntradasAbertas::doProcesso() {
    static EntradasAbertas entradas;
    return entradas;
}

void EntradasAbertas::registrar(const QString& usuario, com::LinkState* link) {
    const std::lock_guard<std::mutex> hold(mutex_);
    links_.emplace(usuario.trimmed().toUpper(), Entrada{link, std::this_thread::get_id()});
}

void EntradasAbertas::retirar(com::LinkState* link) {
    const std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = links_.begin(); it != links_.end();) {
        it = it->second.link == link ? links_.erase(it) : std::next(it);
    }
}

int EntradasAbertas::fecharLinksDe(const QString& usuario) {
    // Under the lock: a link leaves (retirar) before its state goes.
    const std::lock_guard<std::mutex> hold(mutex_);
    int count = 0;
    const auto [first, last] = links_.equal_range(usuario.trimmed().toUpper());
    for (auto it = first; it != last; ++it) {
        // The asking link is known by its thread, so registrar must be called on the thread that
        // serves the link.
        if (it->second.thread != std::this_thread::get_id()) {
            it->second.link->requestClose();
            ++count;
        }
    }
    return count;
}

} // namespace folio::server
