/*
 * Turns the JSON text of a type library into lists of types and answers lookups on them. Reading
 * goes from library to type, member and parameter, and the first mistake throws, so a caller gets
 * a complete library or none. References between types are checked once everything is read,
 * because a type may name one that comes later. The lookups return pointers into the lists, good
 * as long as the library lives unchanged, and member searches climb from an interface to its
 * parents by name.
 */
#include "platform/com/TypeLibrary.h"

#include "platform/com/ElfSection.h"
#include "platform/com/Guid.h"
#include "platform/variant/Error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace folio::com {

namespace {

[[noreturn]] void bad(const QString& what) {
    throw Error(QStringLiteral("The type library is not valid: %1").arg(what));
}

// A required member must be present and not empty. An optional one may be absent or empty, but
// when present it must still be a string: a JSON null or a number is refused.
QString text(const QJsonObject& object, const char* member, bool required = true) {
    const QJsonValue value = object.value(QLatin1String(member));
    if (value.isUndefined() && !required) {
        return QString();
    }
    if (!value.isString() || (required && value.toString().isEmpty())) {
        bad(QStringLiteral("\"%1\" must be text").arg(QLatin1String(member)));
    }
    return value.toString();
}

// A null result of parseGuid becomes an error here, so no null GUID gets into the library.
QUuid guid(const QJsonObject& object, const char* member) {
    const QUuid id = parseGuid(text(object, member));
    if (id.isNull()) {
        bad(QStringLiteral("\"%1\" must be a braced GUID").arg(QLatin1String(member)));
    }
    return id;
}

// Takes two numbers with one dot between them, both from 0 to 65535. "1.0" gives 1 and 0; "1",
// "1.0.2" and "1.70000" throw, the last because toUShort refuses a value beyond 16 bits.
void version(const QJsonObject& object, quint16& major, quint16& minor) {
    const QString value = text(object, "version");
    const QStringList parts = value.split(QLatin1Char('.'));
    bool majorOk = false;
    bool minorOk = false;
    if (parts.size() == 2) {
        major = parts[0].toUShort(&majorOk);
        minor = parts[1].toUShort(&minorOk);
    }
    if (!majorOk || !minorOk) {
        bad(QStringLiteral("version \"%1\" must read major.minor").arg(value));
    }
}

// An absent member reads as an empty array, so lists can be left out of the document; a JSON null
// does not count as absent and is refused.
QJsonArray array(const QJsonObject& object, const char* member) {
    const QJsonValue value = object.value(QLatin1String(member));
    if (value.isUndefined()) {
        return {};
    }
    if (!value.isArray()) {
        bad(QStringLiteral("\"%1\" must be an array").arg(QLatin1String(member)));
    }
    return value.toArray();
}

QJsonObject objectOf(const QJsonValue& value, const char* what) {
    if (!value.isObject()) {
        bad(QStringLiteral("every %1 must be an object").arg(QLatin1String(what)));
    }
    return value.toObject();
}

QStringList texts(const QJsonObject& object, const char* member) {
    QStringList list;
    for (const QJsonValue& item : array(object, member)) {
        if (!item.isString()) {
            bad(QStringLiteral("\"%1\" must hold text").arg(QLatin1String(member)));
        }
        list.append(item.toString());
    }
    return list;
}

ParamInfo readParam(const QJsonObject& object) {
    ParamInfo param;
    param.name = text(object, "name");
    param.type = text(object, "type");
    const QStringList flags = texts(object, "flags");
    for (const QString& flag : flags) {
        if (flag != QLatin1String("in") && flag != QLatin1String("out") &&
            flag != QLatin1String("retval")) {
            bad(QStringLiteral("unknown parameter flag \"%1\"").arg(flag));
        }
    }
    // Without flags the defaults stay: an input parameter. Otherwise all three are set from the
    // list, so ["out"] alone turns in off, and both directions need ["in", "out"].
    if (!flags.isEmpty()) {
        param.in = flags.contains(QLatin1String("in"));
        param.out = flags.contains(QLatin1String("out"));
        param.retval = flags.contains(QLatin1String("retval"));
    }
    return param;
}

MemberInfo readMember(const QJsonObject& object) {
    MemberInfo member;
    member.name = text(object, "name");
    const QJsonValue dispid = object.value(QLatin1String("dispid"));
    // JSON has one number type, so whole numbers are told by a round trip: for 1.5 toInteger()
    // gives 0, which differs from 1.5, and the member is refused.
    if (!dispid.isDouble() || dispid.toDouble() != double(dispid.toInteger())) {
        bad(QStringLiteral("member %1 needs an integer dispid").arg(member.name));
    }
    member.dispid = qint32(dispid.toInteger());
    const QString kind = text(object, "kind");
    if (kind == QLatin1String("method")) {
        member.kind = MemberKind::Method;
    } else if (kind == QLatin1String("propget")) {
        member.kind = MemberKind::PropertyGet;
    } else {
        bad(QStringLiteral("member %1 has the unknown kind \"%2\"").arg(member.name, kind));
    }
    for (const QJsonValue& param : array(object, "params")) {
        member.params.append(readParam(objectOf(param, "parameter")));
    }
    member.resultType = text(object, "result");
    member.callingConvention = text(object, "callingConvention", false);
    member.helpString = text(object, "helpString", false);
    return member;
}

TypeInfo readType(const QJsonObject& object) {
    TypeInfo type;
    const QString kind = text(object, "kind");
    if (kind == QLatin1String("interface")) {
        type.kind = TypeKind::Interface;
    } else if (kind == QLatin1String("coclass")) {
        type.kind = TypeKind::CoClass;
    } else {
        bad(QStringLiteral("unknown kind of type \"%1\"").arg(kind));
    }
    type.name = text(object, "name");
    type.guid = guid(object, "guid");
    type.helpString = text(object, "helpString", false);
    // version() insists on the text, so it is called just when there is one; otherwise the type
    // keeps the 1.0 of its declaration.
    if (object.contains(QLatin1String("version"))) {
        version(object, type.majorVersion, type.minorVersion);
    }
    type.flags = texts(object, "flags");
    // A parent or members given for a coclass are ignored, as is a defaultInterface given for an
    // interface.
    if (type.kind == TypeKind::Interface) {
        type.parent = text(object, "parent", false);
        QSet<qint32> dispids;
        QSet<QString> names;
        for (const QJsonValue& member : array(object, "members")) {
            MemberInfo info = readMember(objectOf(member, "member"));
            // Names are compared in lower case because findMember ignores case: of two names
            // differing in case alone, the second could not be found by name. Members of a parent
            // are not looked at, so an interface may repeat one of theirs.
            if (dispids.contains(info.dispid) || names.contains(info.name.toLower())) {
                bad(QStringLiteral("%1 holds %2 twice").arg(type.name, info.name));
            }
            dispids.insert(info.dispid);
            names.insert(info.name.toLower());
            type.members.append(info);
        }
    } else {
        type.defaultInterface = text(object, "defaultInterface");
    }
    return type;
}

} // namespace

// For (in a, out b, retval r) the count is 2.
qsizetype MemberInfo::dispatchArgumentCount() const {
    qsizetype count = 0;
    for (const ParamInfo& param : params) {
        if (!param.retval) {
            ++count;
        }
    }
    return count;
}

TypeLibrary TypeLibrary::fromJson(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        bad(QStringLiteral("not a JSON object (%1)").arg(parseError.errorString()));
    }
    const QJsonObject top = document.object();
    TypeLibrary library;
    library.name = text(top, "name");
    library.helpString = text(top, "helpString", false);
    library.libraryId = guid(top, "libraryId");
    version(top, library.majorVersion, library.minorVersion);
    library.platform = text(top, "platform", false);
    library.locale = qint32(top.value(QLatin1String("locale")).toInteger());
    for (const QJsonValue& item : array(top, "imports")) {
        const QJsonObject object = objectOf(item, "import");
        ImportedLibrary imported;
        imported.name = text(object, "name");
        imported.file = text(object, "file");
        imported.libraryId = guid(object, "libraryId");
        version(object, imported.majorVersion, imported.minorVersion);
        for (const QJsonValue& type : array(object, "types")) {
            imported.types.append(readType(objectOf(type, "type")));
        }
        library.imports.append(imported);
    }
    for (const QJsonValue& item : array(top, "types")) {
        library.types.append(readType(objectOf(item, "type")));
    }

    // Every reference must lead somewhere, and no interface may derive from
    // itself through its parents.
    QSet<QUuid> guids;
    // The GUID check covers the library's own types, which are the ones findType searches;
    // imported types are not compared.
    for (const TypeInfo& type : library.types) {
        if (guids.contains(type.guid)) {
            bad(QStringLiteral("the GUID of %1 is used twice").arg(type.name));
        }
        guids.insert(type.guid);
        if (type.kind == TypeKind::CoClass) {
            // The default interface may be an imported one, since findInterface searches the
            // imports too.
            const TypeInfo* target = library.findInterface(type.defaultInterface);
            if (!target) {
                bad(QStringLiteral("%1 names the unknown interface %2")
                        .arg(type.name, type.defaultInterface));
            }
        }
    }
    // Follows the parents by name until an interface has none. A loop, such as A deriving from B
    // and B from A, has no such end, so the depth limit stops it with the same error as an unknown
    // parent.
    auto checkParents = [&](const TypeInfo& type) {
        const TypeInfo* current = &type;
        for (int depth = 0; !current->parent.isEmpty(); ++depth) {
            const TypeInfo* parent = library.findInterface(current->parent);
            if (!parent || depth > 32) {
                bad(QStringLiteral("%1 derives from the unknown interface %2")
                        .arg(type.name, current->parent));
            }
            current = parent;
        }
    };
    for (const TypeInfo& type : library.types) {
        checkParents(type);
    }
    // The parents of imported interfaces must also be found among this library's own types or
    // those of its imports.
    for (const ImportedLibrary& imported : library.imports) {
        for (const TypeInfo& type : imported.types) {
            checkParents(type);
        }
    }
    return library;
}

TypeLibrary TypeLibrary::fromProgram(const QString& path) {
    return fromJson(ElfSection::read(path, SectionName));
}

QString TypeLibrary::versionText() const {
    return QStringLiteral("%1.%2").arg(majorVersion).arg(minorVersion);
}

const TypeInfo* TypeLibrary::findType(const QUuid& guid) const {
    for (const TypeInfo& type : types) {
        if (type.guid == guid) {
            return &type;
        }
    }
    return nullptr;
}

// The library's own interfaces go first, so one hides an imported interface of the same name, even
// when an imported type names it as its parent. Classes are passed over, so a class may share its
// name with an interface.
const TypeInfo* TypeLibrary::findInterface(const QString& interfaceName) const {
    for (const TypeInfo& type : types) {
        if (type.kind == TypeKind::Interface &&
            type.name.compare(interfaceName, Qt::CaseInsensitive) == 0) {
            return &type;
        }
    }
    for (const ImportedLibrary& imported : imports) {
        for (const TypeInfo& type : imported.types) {
            if (type.kind == TypeKind::Interface &&
                type.name.compare(interfaceName, Qt::CaseInsensitive) == 0) {
                return &type;
            }
        }
    }
    return nullptr;
}

const MemberInfo* TypeLibrary::findMember(const TypeInfo& interfaceInfo, qint32 dispid) const {
    return findMemberWhere(interfaceInfo,
                           [&](const MemberInfo& member) { return member.dispid == dispid; });
}

const MemberInfo* TypeLibrary::findMember(const TypeInfo& interfaceInfo,
                                          const QString& memberName) const {
    return findMemberWhere(interfaceInfo, [&](const MemberInfo& member) {
        return member.name.compare(memberName, Qt::CaseInsensitive) == 0;
    });
}

// Tests the members of the interface itself, then those of its parent and so on, and returns the
// first match, so a derived interface's member hides a parent's. interfaceInfo need not be in this
// library's lists, but its parents are looked up there; one that is not found ends the search with
// nullptr.
const MemberInfo*
TypeLibrary::findMemberWhere(const TypeInfo& interfaceInfo,
                             const std::function<bool(const MemberInfo&)>& match) const {
    const TypeInfo* type = &interfaceInfo;
    // The depth keeps a library built by hand with a loop of parents from hanging.
    for (int depth = 0; type && depth <= 32; ++depth) {
        for (const MemberInfo& member : type->members) {
            if (match(member)) {
                return &member;
            }
        }
        type = type->parent.isEmpty() ? nullptr : findInterface(type->parent);
    }
    return nullptr;
}

} // namespace folio::com
