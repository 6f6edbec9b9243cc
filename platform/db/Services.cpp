/*
 * Manages the users of a Firebird server by running one action of the services API per call. The
 * public functions differ in the action code and in whether a password goes along; userAction does
 * the work for them. It fills one parameter block for attaching as the administrator and one for
 * the action, starts the action, reads its output until that ends, and detaches. A Firebird
 * failure on the way leaves as a folio::Error whose context names the user.
 */
#include "platform/db/Services.h"

#include "platform/db/FbApi.h"
#include "platform/db/Win1252.h"
#include "platform/variant/Wipe.h"

#include <cstring>

using namespace Firebird;

namespace folio::db {

namespace {

// The service manager of the server that holds administrator's database.
QByteArray serviceManager(const QString& database) {
    // The text before the first colon is taken as the host: "desk:/data/folio.fdb" gives
    // "desk:service_mgr". A path that starts with a slash, or a text without a colon, gives plain
    // "service_mgr".
    const qsizetype colon = database.indexOf(QLatin1Char(':'));
    if (colon > 0 && !database.startsWith(QLatin1Char('/'))) {
        return toWin1252(database.left(colon)) + ":service_mgr";
    }
    return "service_mgr";
}

// One user action of the services API, whole: attach, start, wait for its
// end, detach.
void userAction(const ConnectionSettings& administrator, unsigned char action, const QString& user,
                const QString* password) {
    fb::call(
        [&] {
            fb::Status status;
            // Both passwords, and the parameters that carry them, are
            // overwritten however the action ends.
            QByteArray adminSecret = administrator.password.toUtf8();
            // Declared ahead of the wiping object, which keeps a reference to it, and filled
            // further down; it stays empty when password is null.
            QByteArray secret;
            fb::XpbRef attach(
                fb::util()->getXpbBuilder(&status, IXpbBuilder::SPB_ATTACH, nullptr, 0));
            fb::XpbRef start(
                fb::util()->getXpbBuilder(&status, IXpbBuilder::SPB_START, nullptr, 0));
            // Stands after both builders, so that it is destroyed before them and can still reach
            // their buffers, also when a later call throws.
            struct Wipe {
                QByteArray& adminSecret;
                QByteArray& secret;
                IXpbBuilder* parameters[2];
                ~Wipe() {
                    folio::wipe(adminSecret);
                    folio::wipe(secret);
                    for (IXpbBuilder* builder : parameters) {
                        fb::Status quiet;
                        auto* buffer = const_cast<unsigned char*>(builder->getBuffer(&quiet));
                        if (buffer) {
                            ::explicit_bzero(buffer, builder->getBufferLength(&quiet));
                        }
                    }
                }
            } wipeAfter{adminSecret, secret, {attach.get(), start.get()}};
            attach->insertString(&status, isc_spb_user_name,
                                 toWin1252(administrator.userName).constData());
            attach->insertString(&status, isc_spb_password, adminSecret.constData());
            attach->insertString(&status, isc_spb_sql_role_name, "RDB$ADMIN");
            fb::Ref<IProvider> provider(fb::master()->getDispatcher());
            const QByteArray manager = serviceManager(administrator.database);
            fb::Ref<IService> service(provider->attachServiceManager(
                &status, manager.constData(), attach->getBufferLength(&status),
                attach->getBuffer(&status)));

            // The action tag goes in first, because the arguments that follow it belong to that
            // action.
            start->insertTag(&status, action);
            start->insertString(&status, isc_spb_sec_username, toWin1252(user).constData());
            if (password) {
                secret = password->toUtf8();
                start->insertString(&status, isc_spb_sec_password, secret.constData());
            }
            {
                service->start(&status, start->getBufferLength(&status), start->getBuffer(&status));
                // The action's end: the service answers no more lines.
                const unsigned char items[] = {isc_info_svc_line};
                unsigned char answer[1024];
                for (int i = 0; i < 1000; ++i) {
                    service->query(&status, 0, nullptr, sizeof items, items, sizeof answer, answer);
                    if (answer[0] != isc_info_svc_line) {
                        break;
                    }
                    // Two length bytes follow the item byte, the low one first: 5 and 1 mean 5 +
                    // 256 = 261 bytes of text. Zero means that no further line comes. The text
                    // itself is not used.
                    const unsigned length = unsigned(answer[1]) | unsigned(answer[2]) << 8;
                    if (length == 0) {
                        break;
                    }
                }
            }
            service->detach(&status);
            // A successful detach has released the interface already, so the owner must forget the
            // pointer here without releasing it again. When detach throws, this is skipped and the
            // owner still releases it.
            service.release();
        },
        QStringLiteral("Firebird's user management refused the change of %1").arg(user));
}

} // namespace

void addUser(const ConnectionSettings& administrator, const QString& user,
             const QString& password) {
    userAction(administrator, isc_action_svc_add_user, user, &password);
}

void changePassword(const ConnectionSettings& administrator, const QString& user,
                    const QString& password) {
    userAction(administrator, isc_action_svc_modify_user, user, &password);
}

void deleteUser(const ConnectionSettings& administrator, const QString& user) {
    // With a null password the block carries just the action and the user name.
    userAction(administrator, isc_action_svc_delete_user, user, nullptr);
}

} // namespace folio::db
