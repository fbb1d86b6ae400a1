/*
 * Tests the settings store in app/settings_helper.h against real files in a fresh data folder for
 * each test. Most tests write an INI file by hand or through a TStorage, assign that file to a
 * store, and check what the store reads back and which bytes reach the disk. Covered areas are
 * value conversion, string lists, the quoting of awkward strings, backups of files that cannot be
 * read, and failed writes. Failed writes are forced by dropping root rights or by capping the file
 * size. The global store set up by InitStorage and released by FinalizeSettingsHelper is also
 * checked.
 */
#include "tests/app/AppTestSupport.h"

#include "app/settings_helper.h"

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstring>

#include <sys/resource.h>
#include <unistd.h>

namespace {

// Lies one level below the data folder, so tests can check that nothing else appears in it; init
// recreates it empty before each test.
QString Folder() { return TTestHome::DataFolder() + QStringLiteral("/store"); }

// Returns a marker instead of empty bytes when the file cannot be opened, so a missing file never
// compares equal to an empty one.
QByteArray ReadAll(const QString& fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& fileName, const QByteArray& data) {
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// Runs the body without root's right to write anywhere, so folder permissions apply to it.
template <class Body>
void AsUnprivilegedUser(Body body) {
    // The ids are saved first so the body runs with lowered rights only when the test runs as
    // root; otherwise the rights already apply and nothing is switched.
    const uid_t savedUid = geteuid();
    const gid_t savedGid = getegid();
    if (savedUid == 0) {
        // The group is changed before the user because, once the effective user is no longer root,
        // the process may no longer pick an arbitrary group.
        QVERIFY(setegid(65534) == 0);
        QVERIFY(seteuid(65534) == 0);
    }
    body();
    if (savedUid == 0) {
        // Restoring runs in reverse order: the user must be root again before the group can be set
        // back.
        QVERIFY(seteuid(savedUid) == 0);
        QVERIFY(setegid(savedGid) == 0);
    }
}

QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Lets the process write files of at most `bytes` bytes while the object lives; a longer write
// fails with the system's "file too large", the way a full disk fails it.
class TFileSizeLimit final {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        // With SIGXFSZ ignored, a write past the limit returns the error EFBIG instead of ending
        // the test process.
        FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &FSaved);
        rlimit limit = FSaved;
        // Only the soft limit is lowered and the hard limit is kept, so the destructor is allowed
        // to raise it back.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        // The limit is restored before the handler, so no oversized write can raise the signal
        // while the default handler is back in place.
        setrlimit(RLIMIT_FSIZE, &FSaved);
        std::signal(SIGXFSZ, FOldHandler);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit FSaved{};
    void (*FOldHandler)(int) = SIG_DFL;
};

}  // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    // Resetting the data folder before each test keeps files and permissions from one test out of
    // the next.
    void init() {
        TTestHome::ResetDataFolder();
        QDir().mkpath(Folder());
    }

    void initStorageCreatesFileUnderKestrelbay() {
        InitStorage(QStringLiteral("Tarnwick"));
        const QString expected =
            TTestHome::DataFolder() + QStringLiteral("/Kestrelbay/Tarnwick.ini");
        QCOMPARE(Storage().FileName(), expected);
        QCOMPARE(Storage().StorageFolder(),
                 TTestHome::DataFolder() + QStringLiteral("/Kestrelbay/"));
        // An unwritten store still leaves a zero-byte file at its path.
        QVERIFY2(QFile::exists(expected), "the empty file is written as soon as it is assigned");
        QCOMPARE(ReadAll(expected), QByteArray());
    }

    void initStoragePrefersFileDirectlyInDataFolder() {
        const QString direct = TTestHome::DataFolder() + QStringLiteral("/Tarnwick.ini");
        WriteAll(direct, "[main]\nformwidth=700\n");
        InitStorage(QStringLiteral("Tarnwick"));
        QCOMPARE(Storage().FileName(), direct);
        QCOMPARE(Storage().ReadInteger(QStringLiteral("formwidth"), 0), 700);
        // When the direct file exists, the Kestrelbay subfolder is not even created.
        QVERIFY(!QDir(TTestHome::DataFolder() + QStringLiteral("/Kestrelbay")).exists());
    }

    void readsConvertOrFallBack_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("integer");  // read with default -7
        QTest::addColumn<int>("boolean");  // read with default false (0) and true (1): -1 = default
        // For example "0x1F" and "$1F" both read as 31, and any nonzero number, such as 2, reads
        // as true.
        QTest::newRow("decimal") << QByteArray("12") << 12 << 1;
        QTest::newRow("hexadecimal 0x1F") << QByteArray("0x1F") << 31 << 1;
        QTest::newRow("hexadecimal $1F") << QByteArray("$1F") << 31 << 1;
        QTest::newRow("negative") << QByteArray("-3") << -3 << 1;
        QTest::newRow("Boolean 2") << QByteArray("2") << 2 << 1;
        QTest::newRow("zero") << QByteArray("0") << 0 << 0;
        // Text that is not a whole number in range gives the default for both integer and Boolean
        // reads; "12px" fails because of its trailing text.
        QTest::newRow("abc") << QByteArray("abc") << -7 << -1;
        QTest::newRow("true is no number") << QByteArray("true") << -7 << -1;
        QTest::newRow("trailing text") << QByteArray("12px") << -7 << -1;
        QTest::newRow("bare 0x") << QByteArray("0x") << -7 << -1;
        QTest::newRow("too large") << QByteArray("99999999999") << -7 << -1;
        QTest::newRow("empty") << QByteArray("") << -7 << -1;
    }
    void readsConvertOrFallBack() {
        QFETCH(QByteArray, stored);
        QFETCH(int, integer);
        QFETCH(int, boolean);
        const QString fileName = Folder() + QStringLiteral("/t.ini");
        WriteAll(fileName, "[main]\nkey=" + stored + "\n");
        TStorage store;
        store.AssignFile(fileName);
        QCOMPARE(store.ReadInteger(QStringLiteral("key"), -7), integer);
        // A boolean of -1 expects whichever default is passed, so each row is read once with each
        // default to tell a parsed value from a fallback.
        QCOMPARE(store.ReadBoolean(QStringLiteral("key"), false),
                 boolean == -1 ? false : boolean == 1);
        QCOMPARE(store.ReadBoolean(QStringLiteral("key"), true),
                 boolean == -1 ? true : boolean == 1);
        // A string read returns the stored text unchanged, even when it failed as a number.
        QCOMPARE(store.ReadString(QStringLiteral("key"), QStringLiteral("d")),
                 QString::fromUtf8(stored));
        QCOMPARE(store.ReadString(QStringLiteral("absent"), QStringLiteral("d")),
                 QStringLiteral("d"));
    }

    void writesRoundTripThroughTheFile() {
        const QString fileName = Folder() + QStringLiteral("/t.ini");
        {
            TStorage store;
            store.AssignFile(fileName);
            store.WriteString(QStringLiteral("name"), QStringLiteral("Zoë = café"));
            store.WriteInteger(QStringLiteral("count"), -42);
            store.WriteBoolean(QStringLiteral("flag"), true);
            store.WriteFloat(QStringLiteral("ratio"), 0.1);
            store.WriteDate(QStringLiteral("when"), 45352.5);
            // Every write is on disk before it returns.
            QVERIFY(ReadAll(fileName).contains("count=-42"));
            QVERIFY(ReadAll(fileName).contains("flag=1"));
        }
        TStorage store;
        store.AssignFile(fileName);
        QCOMPARE(store.ReadString(QStringLiteral("name"), {}), QStringLiteral("Zoë = café"));
        QCOMPARE(store.ReadInteger(QStringLiteral("count"), 0), -42);
        QCOMPARE(store.ReadBoolean(QStringLiteral("flag"), false), true);
        // The comparison is exact, so a float must be written with enough digits to read back as
        // the same double.
        QCOMPARE(store.ReadFloat(QStringLiteral("ratio"), 0), 0.1);
        QCOMPARE(store.ReadDate(QStringLiteral("when"), 0), 45352.5);
        QVERIFY(store.ValueStored(QStringLiteral("count")));
        store.DeleteValue(QStringLiteral("count"));
        QVERIFY(!store.ValueStored(QStringLiteral("count")));
        // Deleting a value is written to the file at once, like the writes above.
        QVERIFY(!ReadAll(fileName).contains("count="));
    }

    // A store with no assigned file drops every write and answers every read with its default.
    void storeWithoutFileGivesDefaultsAndWritesNothing() {
        TStorage store;
        QCOMPARE(store.FileName(), QString());
        store.WriteString(QStringLiteral("a"), QStringLiteral("b"));
        store.WriteStringList(QStringLiteral("l"), {QStringLiteral("x")});
        QCOMPARE(store.ReadString(QStringLiteral("a"), QStringLiteral("d")), QStringLiteral("d"));
        QVERIFY(!store.ValueStored(QStringLiteral("a")));
        QStringList untouched{QStringLiteral("keep")};
        store.ReadStringList(QStringLiteral("l"), untouched);
        QCOMPARE(untouched, QStringList{QStringLiteral("keep")});
        // Even an explicit Flush creates no file when no file is assigned.
        store.Flush();
        QVERIFY(QDir(Folder()).isEmpty());
    }

    void stringListsRoundTrip() {
        const QString fileName = Folder() + QStringLiteral("/t.ini");
        TStorage store;
        store.AssignFile(fileName);
        // The empty middle item checks that an empty string is kept as an item and not dropped.
        const QStringList items{QStringLiteral("first"), QString(), QStringLiteral("drei = 3")};
        store.WriteStringList(QStringLiteral("recent"), items);
        // A list is stored as its item count under its own key, with the items in their own
        // section named after the section and key, here main_recent.
        QCOMPARE(store.ReadInteger(QStringLiteral("recent"), 0), 3);
        const QByteArray text = ReadAll(fileName);
        QVERIFY2(text.contains("[main_recent]"), text.constData());
        QStringList read{QStringLiteral("stale")};
        // Reading replaces the list's earlier content ("stale") instead of appending to it.
        store.ReadStringList(QStringLiteral("recent"), read);
        QCOMPARE(read, items);

        // A shorter list leaves no item of the longer one behind.
        store.WriteStringList(QStringLiteral("recent"), {QStringLiteral("only")});
        QVERIFY(!ReadAll(fileName).contains("drei"));
        store.ReadStringList(QStringLiteral("recent"), read);
        QCOMPARE(read, QStringList{QStringLiteral("only")});

        // An empty list removes the count and the item section.
        store.WriteStringList(QStringLiteral("recent"), {});
        QVERIFY(!store.ValueStored(QStringLiteral("recent")));
        QVERIFY(!ReadAll(fileName).contains("recent"));
        // An absent list clears the target, unlike a store with no file, which leaves it
        // untouched.
        store.ReadStringList(QStringLiteral("absent"), read);
        QCOMPARE(read, QStringList());
    }

    void writeIntoReadOnlyFolderKeepsOldFileAndReports() {
        const QString fileName = Folder() + QStringLiteral("/t.ini");
        WriteAll(fileName, "[main]\nold=1\n");
        TStorage store;
        store.AssignFile(fileName);
        const QByteArray before = ReadAll(fileName);
        // The folder loses its write permission while the file keeps its own, so the failure comes
        // from the folder.
        QVERIFY(QFile::setPermissions(Folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadOther |
                                                    QFileDevice::ExeOther));
        QString error;
        AsUnprivilegedUser([&] {
            try {
                store.WriteString(QStringLiteral("new"), QStringLiteral("2"));
            } catch (const EStorageError& e) {
                error = QString::fromUtf8(e.what());
            }
        });
        // Owner write is restored before the comparisons, so a failing check does not leave a
        // read-only folder for the next test.
        QFile::setPermissions(
            Folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The error text joins a fixed prefix, the file name and the system's message for the
        // failing call.
        QCOMPARE(error, QStringLiteral("Cannot write settings file ") + fileName +
                            QStringLiteral(": ") + SystemReason(EACCES));
        QCOMPARE(ReadAll(fileName), before);
        // The failed write leaves no extra file, such as a temporary or backup copy, in the
        // folder.
        QCOMPARE(QDir(Folder()).entryList(QDir::Files), QStringList{QStringLiteral("t.ini")});
    }

    void unreadableFileIsKeptUntilFirstWriteThenBackedUp_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("unopenable");
        // The lengths are passed explicitly because these rows contain NUL bytes, and a byte array
        // built from a plain C string would stop at the first one.
        QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe[main]\nformwidth=\xff\n", 20)
                                << false;
        QTest::newRow("a NUL in INI text")
            << QByteArray("[main]\nformwidth=640\x00\nname=x\n", 30) << false;
        QTest::newRow("UTF-16 with byte-order mark")
            << QByteArray("\xff\xfe[\0m\0a\0i\0n\0]\0\n\0n\0a\0m\0e\0=\0x\0\n\0", 30) << false;
        // Valid ASCII around one Latin-1 byte: only a real UTF-8 check refuses it.
        QTest::newRow("Latin-1") << QByteArray("[main]\nformwidth=640\nname=Zo\xeb\n") << false;
        // This row writes valid text, then removes every permission from the file so that it
        // cannot be opened.
        QTest::newRow("no read permission")
            << QByteArray("[main]\nformwidth=640\nname=x\n") << true;
    }
    void unreadableFileIsKeptUntilFirstWriteThenBackedUp() {
        QFETCH(QByteArray, content);
        QFETCH(bool, unopenable);
        const QString fileName = Folder() + QStringLiteral("/t.ini");
        const QString backupName = fileName + QStringLiteral(".bak");
        WriteAll(fileName, content);
        WriteAll(backupName, "an older copy");
        if (unopenable) QVERIFY(QFile::setPermissions(fileName, QFileDevice::Permissions()));
        // The unprivileged user may write the folder and pass through the temporary ones above it.
        QVERIFY(QFile::setPermissions(Folder(), QFileDevice::Permissions(0x7777)));
        // The walk goes up from the folder and stops at the first directory outside the temporary
        // path, so only test folders get execute rights for everyone.
        for (QDir dir(Folder()); dir.cdUp() && dir.path().startsWith(QDir::tempPath() + u'/');)
            QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7711)));
        AsUnprivilegedUser([&] {
            {
                TStorage store;
                store.AssignFile(fileName);
                // A file that fails the checks is read as empty, so every read returns its
                // default.
                QCOMPARE(store.ReadInteger(QStringLiteral("formwidth"), 5), 5);
                QCOMPARE(store.ReadString(QStringLiteral("name"), QStringLiteral("d")),
                         QStringLiteral("d"));
                // A flush with no write in between leaves the unreadable file and the older backup
                // untouched, as checked below.
                store.Flush();
            }
            // Nothing written yet: the file and the older copy are as they were.
            QVERIFY(QFileInfo::exists(fileName));
            QCOMPARE(ReadAll(backupName), QByteArray("an older copy"));
            TStorage store;
            store.AssignFile(fileName);
            store.WriteInteger(QStringLiteral("formwidth"), 700);
            // The first write starts from an empty store, so the file holds only the new value and
            // nothing of the unreadable content.
            QCOMPARE(ReadAll(fileName), QByteArray("[main]\nformwidth=700\n"));
            // Only the first write keeps the old file.
            store.WriteInteger(QStringLiteral("formheight"), 500);
        });
        // Makes the backup readable for the comparison even in the row whose file had no
        // permissions.
        QFile::setPermissions(backupName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The backup holds the original bytes and not the content after the second write, so only
        // the first write replaces the backup.
        QCOMPARE(ReadAll(backupName), content);
    }

    void valuesReadBackExactly_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("stored");  // its line in the file
        // Values without line breaks, NULs, edge blanks or surrounding quotes are written raw,
        // even when they contain backslashes or inner quotes.
        QTest::newRow("plain") << QStringLiteral("Zoë = café") << QByteArray("Zoë = café");
        QTest::newRow("backslashes stay as written")
            << QStringLiteral("C:\\dir\\new.qif") << QByteArray("C:\\dir\\new.qif");
        QTest::newRow("inner quotes stay as written")
            << QStringLiteral("a \"b\"") << QByteArray("a \"b\"");
        // A value with a line break is wrapped in quotes with the break written as \n, so it
        // cannot start a new key or section in the file.
        QTest::newRow("line feed")
            << QStringLiteral("/tmp/a\nb.qif") << QByteArray("\"/tmp/a\\nb.qif\"");
        QTest::newRow("carriage return alone") << QStringLiteral("a\rb") << QByteArray("\"a\\rb\"");
        QTest::newRow("CR LF and a section")
            << QStringLiteral("/tmp/x\r\n[main]\r\nformwidth=1")
            << QByteArray("\"/tmp/x\\r\\n[main]\\r\\nformwidth=1\"");
        QTest::newRow("section after a break")
            << QStringLiteral("x\n[other]\nkey=evil") << QByteArray("\"x\\n[other]\\nkey=evil\"");
        QTest::newRow("trailing line break") << QStringLiteral("x\n") << QByteArray("\"x\\n\"");
        QTest::newRow("NUL") << QString::fromUtf8("a\0b", 3) << QByteArray("\"a\\0b\"");
        QTest::newRow("leading and trailing blanks")
            << QStringLiteral(" a\t") << QByteArray("\" a\t\"");
        QTest::newRow("line break and backslash")
            << QStringLiteral("C:\\x\ny\\") << QByteArray("\"C:\\\\x\\ny\\\\\"");
        // A value that already starts and ends with a quote is itself quoted and escaped, so
        // reading it back does not decode it.
        QTest::newRow("looks quoted")
            << QStringLiteral("\"a\\nb\"") << QByteArray("\"\\\"a\\\\nb\\\"\"");
        QTest::newRow("one quote") << QStringLiteral("\"") << QByteArray("\"\\\"\"");
        QTest::newRow("empty") << QString() << QByteArray("");
    }
    void valuesReadBackExactly() {
        QFETCH(QString, value);
        QFETCH(QByteArray, stored);
        const QString fileName = Folder() + QStringLiteral("/t.ini");
        {
            TStorage store;
            store.AssignFile(fileName);
            store.WriteInteger(QStringLiteral("formwidth"), 700);
            store.WriteString(QStringLiteral("loadpath"), value);
            // The same value goes into a list item, to check that list items use the same encoding
            // as plain values.
            store.WriteStringList(QStringLiteral("recent"), {value, QStringLiteral("next")});
            store.WriteString(QStringLiteral("country"), QStringLiteral("Canada"));
        }
        const QByteArray text = ReadAll(fileName);
        // The newlines on both sides make the check match a whole line, so a value split over
        // lines fails it.
        QVERIFY2(text.contains("\nloadpath=" + stored + "\n"), text.constData());
        QVERIFY2(text.contains("\n0=" + stored + "\n"), text.constData());
        TStorage store;
        store.AssignFile(fileName);
        QCOMPARE(store.ReadString(QStringLiteral("loadpath"), QStringLiteral("d")), value);
        QStringList items;
        store.ReadStringList(QStringLiteral("recent"), items);
        QCOMPARE(items, (QStringList{value, QStringLiteral("next")}));
        QCOMPARE(store.ReadInteger(QStringLiteral("formwidth"), 0), 700);
        QCOMPARE(store.ReadString(QStringLiteral("country"), {}), QStringLiteral("Canada"));
        // The injected key=evil in the section rows must not become a real key.
        QVERIFY(!store.ValueStored(QStringLiteral("key")));
        // Written once more from what was read, the file is the same.
        store.Flush();
        QCOMPARE(ReadAll(fileName), text);
    }

    void handWrittenQuotesReadAsWrittenUnlessWellFormed_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("read");
        QTest::newRow("escapes") << QByteArray("\"a\\n\\\"b\\\\\"") << QStringLiteral("a\n\"b\\");
        // An unknown escape such as \t, a bare inner quote or a missing closing quote makes the
        // whole value read as written, quotes included.
        QTest::newRow("unknown escape")
            << QByteArray("\"C:\\temp\"") << QStringLiteral("\"C:\\temp\"");
        QTest::newRow("bare inner quote") << QByteArray("\"a\"b\"") << QStringLiteral("\"a\"b\"");
        QTest::newRow("escaped closing quote")
            << QByteArray("\"a\\\"") << QStringLiteral("\"a\\\"");
        QTest::newRow("no closing quote") << QByteArray("\"abc") << QStringLiteral("\"abc");
    }
    void handWrittenQuotesReadAsWrittenUnlessWellFormed() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, read);
        const QString fileName = Folder() + QStringLiteral("/t.ini");
        WriteAll(fileName, "[main]\nkey=" + stored + "\n");
        TStorage store;
        store.AssignFile(fileName);
        QCOMPARE(store.ReadString(QStringLiteral("key"), {}), read);
    }

    void failedWriteReportsTheSystemsReason() {
        const QString fileName = Folder() + QStringLiteral("/t.ini");
        WriteAll(fileName, "[main]\nold=1\n");
        TStorage store;
        store.AssignFile(fileName);
        QString error;
        {
            // The new content does not fit, as on a full disk.
            const TFileSizeLimit limit(64);
            try {
                store.WriteString(QStringLiteral("loadpath"), QString(200, QLatin1Char('x')));
            } catch (const EStorageError& e) {
                error = QString::fromUtf8(e.what());
            }
        }
        QCOMPARE(error, QStringLiteral("Cannot write settings file ") + fileName +
                            QStringLiteral(": ") + SystemReason(EFBIG));
        // The old file stays unchanged and no partial file remains, as on a write to a full disk.
        QCOMPARE(ReadAll(fileName), QByteArray("[main]\nold=1\n"));
        QCOMPARE(QDir(Folder()).entryList(QDir::Files), QStringList{QStringLiteral("t.ini")});
    }

    void finalizeFlushesAndFrees() {
        InitStorage(QStringLiteral("Tarnwick"));
        const QString fileName = Storage().FileName();
        // Removing the file shows that the finalize step writes the file again instead of relying
        // on an earlier write.
        QFile::remove(fileName);
        FinalizeSettingsHelper();
        QVERIFY2(QFile::exists(fileName), "the end step writes the file back");
        // After finalizing, Storage() returns a fresh store with no file assigned.
        QCOMPARE(Storage().FileName(), QString());  // a new, empty store on the next use
    }
};

TARNWICK_APP_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
