#include "app/AppTestSupport.h"

#include "settings_helper.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace {

QString Folder() { return TTestHome::DataFolder() + QStringLiteral("/store"); }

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
    const uid_t savedUid = geteuid();
    const gid_t savedGid = getegid();
    if (savedUid == 0) {
        QVERIFY(setegid(65534) == 0);
        QVERIFY(seteuid(65534) == 0);
    }
    body();
    if (savedUid == 0) {
        QVERIFY(seteuid(savedUid) == 0);
        QVERIFY(setegid(savedGid) == 0);
    }
}

} // namespace

class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void init() {
        TTestHome::ResetDataFolder();
        QDir().mkpath(Folder());
    }

    void initStorageCreatesFileUnderKestrelbay() {
        InitStorage(QStringLiteral("Tarnwick"));
        const QString expected = TTestHome::DataFolder() + QStringLiteral("/Kestrelbay/Tarnwick.ini");
        QCOMPARE(Storage().FileName(), expected);
        QCOMPARE(Storage().StorageFolder(), TTestHome::DataFolder() + QStringLiteral("/Kestrelbay/"));
        QVERIFY2(QFile::exists(expected), "the empty file is written as soon as it is assigned");
        QCOMPARE(ReadAll(expected), QByteArray());
    }

    void initStoragePrefersFileDirectlyInDataFolder() {
        const QString direct = TTestHome::DataFolder() + QStringLiteral("/Tarnwick.ini");
        WriteAll(direct, "[main]\nformwidth=700\n");
        InitStorage(QStringLiteral("Tarnwick"));
        QCOMPARE(Storage().FileName(), direct);
        QCOMPARE(Storage().ReadInteger(QStringLiteral("formwidth"), 0), 700);
        QVERIFY(!QDir(TTestHome::DataFolder() + QStringLiteral("/Kestrelbay")).exists());
    }

    void readsConvertOrFallBack_data() {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("integer");     // read with default -7
        QTest::addColumn<int>("boolean");     // read with default false (0) and true (1): -1 = default
        QTest::newRow("decimal") << QByteArray("12") << 12 << 1;
        QTest::newRow("hexadecimal 0x1F") << QByteArray("0x1F") << 31 << 1;
        QTest::newRow("hexadecimal $1F") << QByteArray("$1F") << 31 << 1;
        QTest::newRow("negative") << QByteArray("-3") << -3 << 1;
        QTest::newRow("Boolean 2") << QByteArray("2") << 2 << 1;
        QTest::newRow("zero") << QByteArray("0") << 0 << 0;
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
        QCOMPARE(store.ReadBoolean(QStringLiteral("key"), false), boolean == -1 ? false : boolean == 1);
        QCOMPARE(store.ReadBoolean(QStringLiteral("key"), true), boolean == -1 ? true : boolean == 1);
        QCOMPARE(store.ReadString(QStringLiteral("key"), QStringLiteral("d")), QString::fromUtf8(stored));
        QCOMPARE(store.ReadString(QStringLiteral("absent"), QStringLiteral("d")), QStringLiteral("d"));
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
        QCOMPARE(store.ReadFloat(QStringLiteral("ratio"), 0), 0.1);
        QCOMPARE(store.ReadDate(QStringLiteral("when"), 0), 45352.5);
        QVERIFY(store.ValueStored(QStringLiteral("count")));
        store.DeleteValue(QStringLiteral("count"));
        QVERIFY(!store.ValueStored(QStringLiteral("count")));
        QVERIFY(!ReadAll(fileName).contains("count="));
    }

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
        store.Flush();
        QVERIFY(QDir(Folder()).isEmpty());
    }

    void stringListsRoundTrip() {
        const QString fileName = Folder() + QStringLiteral("/t.ini");
        TStorage store;
        store.AssignFile(fileName);
        const QStringList items{QStringLiteral("first"), QString(), QStringLiteral("drei = 3")};
        store.WriteStringList(QStringLiteral("recent"), items);
        QCOMPARE(store.ReadInteger(QStringLiteral("recent"), 0), 3);
        const QByteArray text = ReadAll(fileName);
        QVERIFY2(text.contains("[main_recent]"), text.constData());
        QStringList read{QStringLiteral("stale")};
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
        store.ReadStringList(QStringLiteral("absent"), read);
        QCOMPARE(read, QStringList());
    }

    void writeIntoReadOnlyFolderKeepsOldFileAndReports() {
        const QString fileName = Folder() + QStringLiteral("/t.ini");
        WriteAll(fileName, "[main]\nold=1\n");
        TStorage store;
        store.AssignFile(fileName);
        const QByteArray before = ReadAll(fileName);
        QVERIFY(QFile::setPermissions(Folder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                    QFileDevice::ReadOther | QFileDevice::ExeOther));
        QString error;
        AsUnprivilegedUser([&] {
            try {
                store.WriteString(QStringLiteral("new"), QStringLiteral("2"));
            } catch (const EStorageError& e) {
                error = QString::fromUtf8(e.what());
            }
        });
        QFile::setPermissions(Folder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
        QVERIFY2(error.startsWith(QStringLiteral("Cannot write settings file ") + fileName),
                 qPrintable(error));
        QCOMPARE(ReadAll(fileName), before);
        QCOMPARE(QDir(Folder()).entryList(QDir::Files), QStringList{QStringLiteral("t.ini")});
    }

    void unreadableFileIsKeptUntilFirstWrite() {
        const QString fileName = Folder() + QStringLiteral("/t.ini");
        const QByteArray binary("\x00\x01\xff\xfe[main]\nformwidth=\xff\n", 20);
        WriteAll(fileName, binary);
        {
            TStorage store;
            store.AssignFile(fileName);
            QCOMPARE(store.ReadInteger(QStringLiteral("formwidth"), 5), 5);
            store.Flush();
            QCOMPARE(ReadAll(fileName), binary);
        }
        QCOMPARE(ReadAll(fileName), binary);
        TStorage store;
        store.AssignFile(fileName);
        store.WriteInteger(QStringLiteral("formwidth"), 700);
        QCOMPARE(ReadAll(fileName), QByteArray("[main]\nformwidth=700\n"));
    }

    void finalizeFlushesAndFrees() {
        InitStorage(QStringLiteral("Tarnwick"));
        const QString fileName = Storage().FileName();
        QFile::remove(fileName);
        FinalizeSettingsHelper();
        QVERIFY2(QFile::exists(fileName), "the end step writes the file back");
        QCOMPARE(Storage().FileName(), QString()); // a new, empty store on the next use
    }
};

TARNWICK_APP_TEST_MAIN(TestSettings)
#include "tst_settings.moc"
