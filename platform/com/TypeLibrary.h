#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>

namespace folio::com {

// One parameter of an interface member, in the order of the member's
// signature.
struct ParamInfo {
    QString name;
    QString type;
    bool in = true;
    bool out = false;    // passed by reference: the callee's value comes back
    bool retval = false; // the member's value; not an argument of a dispatch call
    bool operator==(const ParamInfo&) const = default;
};

enum class MemberKind { Method, PropertyGet };

// A member of an interface: a method or a read-only property, with its
// dispatch ID.
struct MemberInfo {
    QString name;
    qint32 dispid = 0;
    MemberKind kind = MemberKind::Method;
    QList<ParamInfo> params;
    QString resultType;        // "void" when there is none
    QString callingConvention; // of the virtual-table form, where the library says
    QString helpString;

    // The parameters a dispatch call passes: all but the return value.
    qsizetype dispatchArgumentCount() const;
    bool operator==(const MemberInfo&) const = default;
};

enum class TypeKind { Interface, CoClass };

// An interface or a component class of a type library.
struct TypeInfo {
    TypeKind kind = TypeKind::Interface;
    QString name;
    QUuid guid;
    QString helpString;
    quint16 majorVersion = 1;
    quint16 minorVersion = 0;
    // "dual", "oleautomation" (interfaces), "creatable" (classes).
    QStringList flags;
    QString parent;            // interfaces: the interface it derives from
    QString defaultInterface;  // classes: the interface that dispatch calls reach
    QList<MemberInfo> members; // interfaces: its own members, in virtual-table order

    bool hasFlag(const QString& flag) const { return flags.contains(flag, Qt::CaseInsensitive); }
    bool operator==(const TypeInfo&) const = default;
};

// A type library this one refers to, with the types it takes from it.
struct ImportedLibrary {
    QString name;
    QString file;
    QUuid libraryId;
    quint16 majorVersion = 1;
    quint16 minorVersion = 0;
    QList<TypeInfo> types;
    bool operator==(const ImportedLibrary&) const = default;
};

// A type library: the description of a program's interfaces and component
// classes, with their identities, attributes and members. It travels inside
// the program file (see fromProgram) as a JSON document:
//
//   {"name": text, "helpString": text, "libraryId": guid, "version": "M.m",
//    "platform": text, "locale": int,
//    "imports": [{"name", "file", "libraryId", "version", "types": [type...]}...],
//    "types": [type...]}
//   type:   {"kind": "interface" | "coclass", "name", "guid", "helpString",
//            "version", "flags": [text...], "parent": interface name,
//            "defaultInterface": interface name, "members": [member...]}
//   member: {"name", "dispid": int, "kind": "method" | "propget",
//            "params": [{"name", "type", "flags": ["in" | "out" | "retval"...]}...],
//            "result": type, "callingConvention": text, "helpString": text}
//   guid:   braced text, {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
//
// Members are found through the parents of an interface, also in the
// imported libraries, by dispatch ID or by name (in any letter case).
//
// Threads: read once, then shared (const) by every link's thread; nothing
// changes it after it is made.
class TypeLibrary {
public:
    // The ELF section of a program file that carries its type library.
    static constexpr const char* SectionName = ".typelib";

    // Throws folio::Error when the text is not a complete type library.
    static TypeLibrary fromJson(const QByteArray& json);
    // Reads the type library carried inside the program file at path.
    static TypeLibrary fromProgram(const QString& path);

    QString name;
    QString helpString;
    QUuid libraryId;
    quint16 majorVersion = 1;
    quint16 minorVersion = 0;
    QString platform;
    qint32 locale = 0;
    QList<ImportedLibrary> imports;
    QList<TypeInfo> types;

    // "1.0"
    QString versionText() const;
    // A type of this library by GUID, or nullptr.
    const TypeInfo* findType(const QUuid& guid) const;
    // An interface of this library or of an imported one, by name.
    const TypeInfo* findInterface(const QString& name) const;
    const MemberInfo* findMember(const TypeInfo& interfaceInfo, qint32 dispid) const;
    const MemberInfo* findMember(const TypeInfo& interfaceInfo, const QString& memberName) const;

private:
    const MemberInfo* findMemberWhere(const TypeInfo& interfaceInfo,
                                      const std::function<bool(const MemberInfo&)>& match) const;
};

} // namespace folio::com
