// The registry store: keys and values by path, letter case, atomic updates
// under concurrent writers, and a damaged file that is refused, never
// overwritten.
#include "platform/com/Registry.h"
#include "platform/variant/Error.h"
#include "tests/support/Printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using folio::Error;
using folio::com::Registry;

namespace {

// Members are built in the order they are declared: the temporary folder first, then the path
// inside it, then the registry on that path. Reordering them would use a folder that does not
// exist yet. The conf directory is not made here, so the first write has to create it. GoogleTest
// builds a new fixture for each test, so no keys carry over.
class RegistryTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("conf/registry.json"));
    Registry registry{path};
};

} // namespace

// Absence is an ordinary answer here: queries come back empty and deletions return false, without
// an exception.
TEST_F(RegistryTest, AMissingFileIsAnEmptyRegistry) {
    EXPECT_FALSE(registry.hasKey(QStringLiteral("CLSID")));
    EXPECT_FALSE(registry.value(QStringLiteral("CLSID")).has_value());
    EXPECT_TRUE(registry.subKeys(QString()).isEmpty());
    EXPECT_FALSE(registry.deleteKey(QStringLiteral("CLSID")));
    EXPECT_FALSE(registry.deleteValue(QStringLiteral("CLSID"), QStringLiteral("AppID")));
}

TEST_F(RegistryTest, ValuesLiveUnderKeysThatAreMadeOnTheWay) {
    registry.setValue(QStringLiteral("CLSID\\{A}\\LocalServer32"), QString(),
                      QStringLiteral("/opt/ServerFolio"));
    registry.setValue(QStringLiteral("CLSID\\{A}"), QStringLiteral("Sockets"), QStringLiteral("1"));
    // A key can exist without holding a value, so hasKey, not value, has to find this one below.
    registry.createKey(QStringLiteral("CLSID\\{A}\\Implemented Categories\\{C}"));

    Registry other(path); // a second reader sees what is in the file
    EXPECT_EQ(other.value(QStringLiteral("CLSID\\{A}\\LocalServer32")),
              QStringLiteral("/opt/ServerFolio"));
    EXPECT_EQ(other.value(QStringLiteral("CLSID\\{A}"), QStringLiteral("Sockets")),
              QStringLiteral("1"));
    // With one argument, value reads the unnamed value, the one setValue stores under an empty
    // name. {A} has just the named value Sockets, so the result is empty although the key exists.
    EXPECT_FALSE(other.value(QStringLiteral("CLSID\\{A}")).has_value())
        << "no default value was set";
    EXPECT_TRUE(other.hasKey(QStringLiteral("CLSID\\{A}\\Implemented Categories\\{C}")));
    // Direct children alone are listed, so {C} is missing. LocalServer32 was made first yet comes
    // second: the expected order is by name, not by creation.
    EXPECT_EQ(
        other.subKeys(QStringLiteral("CLSID\\{A}")),
        QStringList({QStringLiteral("Implemented Categories"), QStringLiteral("LocalServer32")}));
    EXPECT_EQ(other.valueNames(QStringLiteral("CLSID\\{A}")),
              QStringList{QStringLiteral("Sockets")});
}

TEST_F(RegistryTest, NamesCompareInAnyLetterCaseAndKeepTheirFirstSpelling) {
    registry.setValue(QStringLiteral("ServerFolio.RDMPrincipal\\Clsid"), QString(),
                      QStringLiteral("{A}"));
    // Both parts of the path differ in case from the first write, yet this must replace {A} with
    // {B} in the same key and not make a twin beside it.
    registry.setValue(QStringLiteral("SERVERFOLIO.rdmprincipal\\CLSID"), QString(),
                      QStringLiteral("{B}"));
    EXPECT_EQ(registry.value(QStringLiteral("serverfolio.RDMPRINCIPAL\\clsid")),
              QStringLiteral("{B}"));
    EXPECT_EQ(registry.subKeys(QString()), QStringList{QStringLiteral("ServerFolio.RDMPrincipal")});

    registry.setValue(QStringLiteral("K"), QStringLiteral("Web"), QStringLiteral("1"));
    // Key and value name are both given in another case than they were stored in.
    EXPECT_TRUE(registry.deleteValue(QStringLiteral("k"), QStringLiteral("WEB")));
    EXPECT_FALSE(registry.value(QStringLiteral("K"), QStringLiteral("Web")).has_value());
}

TEST_F(RegistryTest, DeletingAKeyTakesEverythingUnderIt) {
    registry.setValue(QStringLiteral("CLSID\\{A}\\ProgID"), QString(), QStringLiteral("X.Y"));
    registry.setValue(QStringLiteral("CLSID\\{B}"), QString(), QStringLiteral("kept"));
    EXPECT_TRUE(registry.deleteKey(QStringLiteral("CLSID\\{A}")));
    EXPECT_FALSE(registry.hasKey(QStringLiteral("CLSID\\{A}\\ProgID")));
    EXPECT_EQ(registry.value(QStringLiteral("CLSID\\{B}")), QStringLiteral("kept"));
    // An empty path names the root. Deleting it is an error, unlike deleting a missing key, which
    // returns false.
    EXPECT_THROW(registry.deleteKey(QString()), Error) << "the root stays";
}

TEST_F(RegistryTest, MalformedKeyPathsAreRefused) {
    // An empty part in the middle, at the front and at the end of the path, once the C++ escapes
    // are resolved.
    for (const char* key : {"CLSID\\\\{A}", "\\CLSID", "CLSID\\"}) {
        EXPECT_THROW(registry.setValue(QString::fromLatin1(key), QString(), QStringLiteral("x")),
                     Error)
            << key;
    }
    // The path has to be checked before anything is written, so a refused call does not even
    // create the file.
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(RegistryTest, ADamagedFileIsRefusedAndLeftAsItIs) {
    // The damage goes deeper with each entry: JSON that does not parse, a top level that is no
    // object, a wrong format name, and a number where a value's text belongs.
    const QList<QByteArray> damaged = {
        "{ \"format\": \"folio-registry\", \"version\": 1, \"root\": ", // cut short
        "[1, 2, 3]",
        "{\"format\": \"something-else\", \"version\": 1, \"root\": {}}",
        "{\"format\": \"folio-registry\", \"version\": 1, \"root\": {\"values\": {\"\": 5}}}",
    };
    // QFile::open does not create directories, and no registry write has made conf yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (const QByteArray& contents : damaged) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        // Closing flushes the bytes to disk before the registry reads them, and lets the same
        // object be reopened for reading below.
        file.close();
        try {
            // A write has to read the existing contents first, or it would replace the damaged
            // file with a fresh one.
            registry.setValue(QStringLiteral("A"), QString(), QStringLiteral("b"));
            ADD_FAILURE() << "accepted " << contents.toStdString();
        } catch (const Error& error) {
            EXPECT_EQ(error.code(), Registry::Damaged);
        }
        EXPECT_THROW(registry.value(QStringLiteral("A")), Error);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), contents) << "never overwritten";
    }
}

// The four writers use keys of their own but share one file. If two read the same state and both
// wrote it back, one value would vanish and a count below would fall under 25.
TEST_F(RegistryTest, ConcurrentWritersLoseNothingAndReadersNeverSeeHalfAFile) {
    constexpr int Writers = 4;
    constexpr int Values = 25;
    std::atomic<bool> writing{true};
    std::atomic<int> badReads{0};
    std::thread reader([&] {
        // Each thread has its own Registry on the same path, so they meet through the file and not
        // through one shared object.
        Registry mine(path);
        while (writing) {
            try {
                // The reader starts before the writers, so it may also find no file, which counts
                // as empty. An exception leaving the thread function would end the process, hence
                // the catch and the counter.
                mine.subKeys(QString());
            } catch (const Error&) {
                ++badReads;
            }
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < Writers; ++w) {
        // w is captured by value because the loop changes it while the thread runs. The other
        // captures are references to locals that outlive the joins.
        writers.emplace_back([&, w] {
            Registry mine(path);
            for (int v = 0; v < Values; ++v) {
                mine.setValue(QStringLiteral("W%1").arg(w), QStringLiteral("V%1").arg(v),
                              QString::number(v));
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // The flag is cleared after the writers are joined, so that reads overlap the whole writing
    // phase. Clearing it before reader.join() is what lets that join return.
    writing = false;
    reader.join();

    EXPECT_EQ(badReads, 0);
    for (int w = 0; w < Writers; ++w) {
        EXPECT_EQ(registry.valueNames(QStringLiteral("W%1").arg(w)).size(), Values)
            << "writer " << w;
    }
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lock")));
    EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files),
              QStringList{QStringLiteral("registry.json")})
        << "no temporary files left behind";
}

TEST(RegistryDefaultPath, FollowsFolioRegistry) {
    qputenv("FOLIO_REGISTRY", "/somewhere/else.json");
    EXPECT_EQ(Registry::defaultPath(), QStringLiteral("/somewhere/else.json"));
    qunsetenv("FOLIO_REGISTRY");
    // With the variable unset the fallback applies. Its ending alone is compared, so the leading
    // directory may differ between machines.
    EXPECT_TRUE(Registry::defaultPath().endsWith(QStringLiteral("/folio/registry.json")));
}
