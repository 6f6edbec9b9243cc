// The type library ServerFolio as the program file carries it, the ELF
// section it travels in, and the checks that refuse an incomplete library.
#include "platform/com/TypeLibrary.h"
#include "platform/com/ElfSection.h"
#include "platform/com/Guid.h"
#include "platform/provider/AppServer.h"
#include "platform/variant/Error.h"
#include "server/ServerFolio_TLB.h"
#include "tests/support/Helpers.h"
#include "tests/support/Printers.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using folio::Error;
using namespace folio::com;
using namespace folio::server;

using folio::test::errorOf;

namespace {

// The macro has to expand to a string literal, since QStringLiteral builds its data at compile
// time.
const QString ServerProgram = QStringLiteral(FOLIO_SERVER_PROGRAM);

// The library is read from the program at the first call and then shared by the tests through a
// const reference. Pointers from findType and findMember can therefore be compared across calls.
// If loading throws, the static stays uninitialised and the next call tries again.
const TypeLibrary& serverFolio() {
    static const TypeLibrary library = TypeLibrary::fromProgram(ServerProgram);
    return library;
}

} // namespace

TEST(ServerFolioTypeLibrary, CarriesTheLibraryWithItsIdentities) {
    const TypeLibrary& library = serverFolio();
    EXPECT_EQ(library.name, QStringLiteral("ServerFolio"));
    EXPECT_EQ(library.helpString, QStringLiteral("ServerFolio Library"));
    EXPECT_EQ(library.libraryId, LIBID_ServerFolio);
    // The literal text pins the identity itself. The comparison with the constant above would
    // still pass if the library and the header changed together.
    EXPECT_EQ(guidText(library.libraryId),
              QStringLiteral("{D9FD1FD9-662D-4D44-B2A1-6929043EC21E}"));
    EXPECT_EQ(library.versionText(), QStringLiteral("1.0"));
    EXPECT_EQ(library.majorVersion, ServerFolioMajorVersion);
    EXPECT_EQ(library.minorVersion, ServerFolioMinorVersion);
    EXPECT_EQ(library.platform, QStringLiteral("win32"));
    EXPECT_EQ(library.locale, 0);

    // ASSERT stops the test here, because the lines below index both entries.
    ASSERT_EQ(library.imports.size(), 2);
    EXPECT_EQ(library.imports[0].file, QStringLiteral("stdole2.tlb"));
    EXPECT_EQ(guidText(library.imports[0].libraryId),
              QStringLiteral("{00020430-0000-0000-C000-000000000046}"));
    EXPECT_EQ(library.imports[0].majorVersion, 2);
    EXPECT_EQ(library.imports[1].file, QStringLiteral("midas.dll"));
    EXPECT_EQ(guidText(library.imports[1].libraryId),
              QStringLiteral("{83F57D68-CA9A-11D2-9088-00C04FA35CFA}"));
    // Lookup by name reaches into imported interfaces, which is what lets the library's own
    // interfaces name IAppServer as their parent. Lookup by GUID further down covers the library's
    // own types alone.
    const TypeInfo* appServer = library.findInterface(QStringLiteral("IAppServer"));
    ASSERT_NE(appServer, nullptr);
    EXPECT_EQ(appServer->guid, IID_IAppServer);
    EXPECT_EQ(library.findType(IID_IAppServer), nullptr)
        << "imported, not one of the library's own types";
}

TEST(ServerFolioTypeLibrary, HoldsTheFourTypesInOrder) {
    // One row per type, in the order the library must list them. An interface stands before the
    // class that has it as its default interface.
    struct Expected {
        TypeKind kind;
        const char* name;
        QUuid guid;
        const char* help;
        QStringList flags;
        const char* link; // parent of an interface, default interface of a class
    };
    const QList<Expected> expected = {
        {TypeKind::Interface,
         "IRDMPrincipal",
         IID_IRDMPrincipal,
         "Dispatch interface for RDMPrincipal Object",
         {QStringLiteral("dual"), QStringLiteral("oleautomation")},
         "IAppServer"},
        {TypeKind::CoClass,
         "RDMPrincipal",
         CLASS_RDMPrincipal,
         "RDMPrincipal Object",
         {QStringLiteral("creatable")},
         "IRDMPrincipal"},
        {TypeKind::Interface,
         "IRDMEmprestimo",
         IID_IRDMEmprestimo,
         "Dispatch interface for RDMEmprestimo Object",
         {QStringLiteral("dual"), QStringLiteral("oleautomation")},
         "IAppServer"},
        {TypeKind::CoClass,
         "RDMEmprestimo",
         CLASS_RDMEmprestimo,
         "RDMEmprestimo Object",
         {QStringLiteral("creatable")},
         "IRDMEmprestimo"},
    };
    const TypeLibrary& library = serverFolio();
    // The loop indexes both lists with the same i, so a difference in length has to end the test
    // first.
    ASSERT_EQ(library.types.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        const TypeInfo& type = library.types[i];
        // Adds the type's name to a failure message inside this iteration, as the checks
        // themselves do not say which row they belong to.
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(type.kind, expected[i].kind);
        EXPECT_EQ(type.name, QLatin1String(expected[i].name));
        EXPECT_EQ(type.guid, expected[i].guid);
        EXPECT_EQ(type.helpString, QLatin1String(expected[i].help));
        EXPECT_EQ(type.flags, expected[i].flags);
        EXPECT_EQ(type.majorVersion, 1);
        EXPECT_EQ(type.minorVersion, 0);
        // The kind decides which field the link is compared with. For IRDMPrincipal, an interface,
        // it is the parent IAppServer; for RDMPrincipal, a class, it is the default interface
        // IRDMPrincipal.
        EXPECT_EQ(type.kind == TypeKind::Interface ? type.parent : type.defaultInterface,
                  QLatin1String(expected[i].link));
    }
    // Class identities are also checked as literal text, so that changing the header constant and
    // the library together does not go unnoticed.
    EXPECT_EQ(guidText(CLASS_RDMPrincipal),
              QStringLiteral("{A8C0BD99-D424-44CB-B81C-6DBFCFA701D0}"));
    EXPECT_EQ(guidText(CLASS_RDMEmprestimo),
              QStringLiteral("{7016C1FF-8417-47BB-83DD-5D1DD440A8FB}"));
}

// Neither interface declares the AS_ operations itself. findMember has to follow the parent name
// to the imported IAppServer, and the test checks this from both interfaces, by name and by
// number.
TEST(ServerFolioTypeLibrary, MembersResolveThroughIAppServer) {
    const TypeLibrary& library = serverFolio();
    const TypeInfo& principal = *library.findType(IID_IRDMPrincipal);
    const TypeInfo& loan = *library.findType(IID_IRDMEmprestimo);
    const QList<QPair<const char*, qint32>> operations = {
        {"AS_ApplyUpdates", folio::provider::IAppServer::DispidApplyUpdates},
        {"AS_GetRecords", folio::provider::IAppServer::DispidGetRecords},
        {"AS_DataRequest", folio::provider::IAppServer::DispidDataRequest},
        {"AS_GetProviderNames", folio::provider::IAppServer::DispidGetProviderNames},
        {"AS_GetParams", folio::provider::IAppServer::DispidGetParams},
        {"AS_RowRequest", folio::provider::IAppServer::DispidRowRequest},
        {"AS_Execute", folio::provider::IAppServer::DispidExecute},
    };
    for (const auto& [name, dispid] : operations) {
        for (const TypeInfo* type : {&principal, &loan}) {
            // The name is put in lower case to show that lookup ignores letter case: as_getrecords
            // must find AS_GetRecords.
            const MemberInfo* member =
                library.findMember(*type, QString::fromLatin1(name).toLower());
            ASSERT_NE(member, nullptr) << name;
            EXPECT_EQ(member->dispid, dispid) << name;
            // Pointers are compared, not contents: both lookups must end at the same member
            // object.
            EXPECT_EQ(library.findMember(*type, dispid), member);
        }
    }
    const MemberInfo* getRecords =
        library.findMember(principal, folio::provider::IAppServer::DispidGetRecords);
    QStringList byReference;
    // Collects the out parameters in the order they are declared. A caller has to get values back
    // for these three, so their names and their order are both part of the contract.
    for (const ParamInfo& param : getRecords->params) {
        if (param.out) {
            byReference << param.name;
        }
    }
    EXPECT_EQ(byReference, QStringList({QStringLiteral("RecsOut"), QStringLiteral("Params"),
                                        QStringLiteral("OwnerData")}));

    ASSERT_EQ(principal.members.size(), 3) << "three members of its own";
    EXPECT_EQ(principal.members[1].name, QStringLiteral("Entrar"));
    EXPECT_EQ(principal.members[1].dispid, 302);
    EXPECT_EQ(principal.members[1].kind, MemberKind::Method);
    // Both parameters of Entrar count as arguments the caller passes, in contrast to the property
    // checked below, which has a parameter but no argument.
    EXPECT_EQ(principal.members[1].dispatchArgumentCount(), 2);
    EXPECT_EQ(principal.members[2].name, QStringLiteral("ExigeEntrada"));
    EXPECT_EQ(principal.members[2].dispid, 303);
    EXPECT_EQ(principal.members[2].kind, MemberKind::PropertyGet);
    const MemberInfo& property = principal.members.first();
    EXPECT_EQ(property.name, QStringLiteral("RDMEmprestimo"));
    // The constant and the number are both checked: the first ties the library to the header, the
    // second keeps the two from moving together.
    EXPECT_EQ(property.dispid, DispidRDMEmprestimo);
    EXPECT_EQ(property.dispid, 301);
    EXPECT_EQ(property.kind, MemberKind::PropertyGet);
    EXPECT_EQ(property.resultType, QStringLiteral("HRESULT"));
    EXPECT_EQ(property.callingConvention, QStringLiteral("stdcall"));
    ASSERT_EQ(property.params.size(), 1);
    EXPECT_EQ(property.params[0].name, QStringLiteral("Value"));
    // A property's value travels as a parameter marked out and retval, while the declared result
    // is the HRESULT. That parameter is the return value for a dispatch caller, so one parameter
    // gives an argument count of 0.
    EXPECT_TRUE(property.params[0].out && property.params[0].retval);
    EXPECT_EQ(property.dispatchArgumentCount(), 0);
    // The loan interface adds nothing of its own, yet the AS_ names were found on it above.
    // RDMEmprestimo belongs to the sibling IRDMPrincipal, and the search goes up to the parent,
    // not sideways.
    EXPECT_TRUE(loan.members.isEmpty());
    EXPECT_EQ(library.findMember(loan, QStringLiteral("RDMEmprestimo")), nullptr);
}

TEST(ElfSection, RefusesWhatIsNoProgramWithTheSection) {
    QTemporaryDir folder;
    const QString text = folder.filePath(QStringLiteral("text"));
    const QString cut = folder.filePath(QStringLiteral("cut"));
    {
        // The enclosing block ends the lives of the three files, which closes them and flushes
        // what was written before fromProgram opens the copies.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho this is no ELF file\n");
        QFile program(ServerProgram);
        ASSERT_TRUE(program.open(QIODevice::ReadOnly));
        QFile cutShort(cut);
        ASSERT_TRUE(cutShort.open(QIODevice::WriteOnly));
        cutShort.write(program.read(4096)); // the header, but not the section table at the end
    }
    // Each case fails at a later stage: opening the file, recognising ELF, reaching the section
    // table, finding the section. The last one is this test program itself, a valid ELF file
    // without a type library. The message is compared so that a failure at the wrong stage does
    // not pass.
    const QList<QPair<QString, const char*>> cases = {
        {folder.filePath(QStringLiteral("missing")), "Cannot read the program file"},
        {text, "not an ELF file"},
        {cut, "beyond the end of the file"},
        {QCoreApplication::applicationFilePath(), "no section .typelib"},
    };
    for (const auto& [path, message] : cases) {
        const QString error = errorOf([&] { TypeLibrary::fromProgram(path); });
        EXPECT_TRUE(error.contains(QLatin1String(message))) << error.toStdString();
    }
    // The counterpart to the refusals: the server program that the cut copy was taken from does
    // hold the section.
    EXPECT_FALSE(ElfSection::read(ServerProgram, ".typelib").isEmpty());
}

TEST(TypeLibraryJson, RefusesAnIncompleteLibrary) {
    // A small library that satisfies the checks: one interface with one method, and one class that
    // points to it. The cases below each change a single piece of this text.
    const QByteArray good =
        R"({"name": "L", "libraryId": "{D9FD1FD9-662D-4D44-B2A1-6929043EC21E}", "version": "1.0",
        "types": [{"kind": "interface", "name": "I", "guid": "{C4A32DC1-06E1-4A4E-8E4D-7D3EC710B6E8}",
                   "members": [{"name": "M", "dispid": 1, "kind": "method", "result": "void"}]},
                  {"kind": "coclass", "name": "C", "guid": "{A8C0BD99-D424-44CB-B81C-6DBFCFA701D0}",
                   "defaultInterface": "I"}]})";
    // The unchanged text has to load first, otherwise the refusals below could come from a mistake
    // in the sample itself.
    EXPECT_EQ(TypeLibrary::fromJson(good).types.size(), 2);
    // In order: an empty name, a version that is no number, a GUID without braces, a default
    // interface that does not exist, a kind that is not accepted, a fractional dispid, two members
    // with dispid 1, an unknown parent, and a class that reuses the interface's GUID.
    const QList<QPair<QByteArray, QByteArray>> breaks = {
        {R"("name": "L")", R"("name": "")"},
        {R"("version": "1.0")", R"("version": "one")"},
        {R"({D9FD1FD9-662D-4D44-B2A1-6929043EC21E})", R"(D9FD1FD9-662D-4D44-B2A1-6929043EC21E)"},
        {R"("defaultInterface": "I")", R"("defaultInterface": "J")"},
        {R"("kind": "method")", R"("kind": "propput")"},
        {R"("dispid": 1)", R"("dispid": 1.5)"},
        {R"("result": "void"})",
         R"("result": "void"}, {"name": "N", "dispid": 1, "kind": "method", "result": "void"})"},
        {R"("name": "I", )", R"("name": "I", "parent": "Nowhere", )"},
        {R"({A8C0BD99-D424-44CB-B81C-6DBFCFA701D0})", R"({C4A32DC1-06E1-4A4E-8E4D-7D3EC710B6E8})"},
    };
    for (const auto& [from, to] : breaks) {
        QByteArray broken = good;
        broken.replace(from, to);
        // If the sample is edited and a search text no longer occurs, replace changes nothing.
        // This check reports that directly, before the missing exception misleads the reader.
        ASSERT_NE(broken, good) << from.toStdString();
        EXPECT_THROW(TypeLibrary::fromJson(broken), Error) << to.toStdString();
    }
}
