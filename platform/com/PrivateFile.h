#pragma once

#include <QString>

namespace folio::com {

// Files and folders that decide which program a server starts (the
// registry, the runtime folder of announced class objects) belong to the
// user who runs it, and nobody else may write them: otherwise another local
// user could name a program of their own and have it run as this user.
//
// privateFolder creates a folder (and those above it that are missing) and
// leaves it readable and writable by its owner only, whatever the umask;
// it throws folio::Error when it cannot, or when the folder belongs to
// another user. privateFileMode is the mode of a private file (0600).
// writableByOthers answers why another user could change what is at path
// (a file or a folder): it belongs to another user, or its group or others
// may write it; an empty answer when only its owner, this user, can. A
// path that does not exist answers empty.
void privateFolder(const QString& path);
QString writableByOthers(const QString& path);

} // namespace folio::com
