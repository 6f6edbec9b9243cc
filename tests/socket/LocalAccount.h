#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace folio::test {

// A local account of the test's own (useradd, a system account without a
// home or a shell), its name unique on the machine, removed at the end,
// also when the test fails. Only root may make one: valid() says whether it
// was made, and why not.
class LocalAccount {
public:
    LocalAccount();
    ~LocalAccount();
    LocalAccount(const LocalAccount&) = delete;
    LocalAccount& operator=(const LocalAccount&) = delete;

    bool valid() const { return made_ && whyNot_.isEmpty(); }
    const QString& whyNot() const { return whyNot_; }
    const QString& name() const { return name_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }

    // The command line that runs program with arguments as this account
    // (setpriv, no supplementary groups), for QProcess.
    QStringList commandLine(const QString& program, const QStringList& arguments) const;

private:
    QString name_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    bool made_ = false;
    QString whyNot_;
};

} // namespace folio::test
