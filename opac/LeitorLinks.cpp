/*
 * Keeps a fixed set of server connections and lends one to each reader request, so several threads
 * can ask at once. pedir() takes an idle link, sends the request over it and puts it back, waiting
 * while none is idle. The mutex guards only the idle list, not the call itself.
 */
#include "opac/LeitorLinks.h"

#include "platform/socket/SharedConnection.h"
#include "platform/socket/SocketConnection.h"
#include "platform/socket/SocketPort.h"
#include "platform/variant/Error.h"
#include "schema/ContratoLeitor.h"

namespace folio::opac {

namespace {
constexpr quint32 CallMethod = 1;
constexpr quint32 ReadProperty = 2;
} // namespace

// emprestimo points to principal as its parent, so it is declared after it and destroyed before
// it.
struct LeitorLinks::Link {
    socket::SocketConnection principal;
    socket::SharedConnection emprestimo;
};

LeitorLinks::LeitorLinks(Settings settings) : settings_(std::move(settings)) {
    // At least one link is made even for a setting of 0 or less; with none, pedir() would wait
    // forever.
    const int count = std::max(1, settings_.links);
    for (int i = 0; i < count; ++i) {
        auto link = std::make_unique<Link>();
        link->principal.ServerName = QStringLiteral("ServerFolio.RDMPrincipal");
        if (settings_.port != 0) {
            link->principal.Port = settings_.port;
        }
        // Logs in whenever the connection opens, if a user is configured and the server says it
        // requires a login.
        link->principal.onOpened = [this](socket::SocketConnection& connection) {
            if (settings_.usuario.isEmpty()) {
                return;
            }
            if (connection.invokeByName(QStringLiteral("ExigeEntrada"), ReadProperty).toBool()) {
                connection.invokeByName(QStringLiteral("Entrar"), CallMethod,
                                        {Variant(settings_.usuario), Variant(settings_.senha)});
            }
        };
        link->emprestimo.ParentConnection = &link->principal;
        link->emprestimo.ChildName = QStringLiteral("RDMEmprestimo");
        idle_.push_back(link.get());
        links_.push_back(std::move(link));
    }
}

LeitorLinks::~LeitorLinks() = default;

Variant LeitorLinks::pedir(const VariantList& request) {
    Link* link = nullptr;
    {
        std::unique_lock lock(mutex_);
        free_.wait(lock, [this] { return !idle_.empty(); });
        link = idle_.back();
        idle_.pop_back();
    }
    // The destructor returns the link even when the call throws; otherwise each failure would
    // shrink the pool.
    struct GiveBack {
        LeitorLinks& pool;
        Link* link;
        ~GiveBack() {
            {
                std::lock_guard lock(pool.mutex_);
                pool.idle_.push_back(link);
            }
            pool.free_.notify_one();
        }
    } giveBack{*this, link};
    return link->emprestimo.appServer().AS_DataRequest(QString::fromLatin1(schema::dspLeitor),
                                                       Variant(request));
}

} // namespace folio::opac
