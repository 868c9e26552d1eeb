// What the window remembers of the book for its user (where it is, who
// works), with the environment's word first and no password ever in the
// settings file, and the words the window and the command line share.

#include <QtTest>

#include "booklocation.h"
#include "booksettings.h"
#include "readfile.h"
#include "texttable.h"

using namespace tavik7;
using namespace tavik7::book;

class TestBookSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void locationRemembered_data();
    void locationRemembered();
    void environmentWins();
    void wording_data();
    void wording();

private:
    QTemporaryDir m_appData;
};

void TestBookSettings::initTestCase()
{
    qputenv("APPDATA", QFile::encodeName(m_appData.path()));
}

void TestBookSettings::init()
{
    qunsetenv(kBookEnvironmentVariable);
    qunsetenv(kTechnicianEnvironmentVariable);
    QFile::remove(windowSettingsPath());
}

void TestBookSettings::locationRemembered_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("refusal"); // part of the message; empty: kept
    QTest::addColumn<QString>("kept");    // the window's book afterwards; empty: the default file

    const QString before = QStringLiteral("postgresql://book@earlier/db");
    QTest::newRow("server") << "postgresql://book@host:5433/db" << "" << "postgresql://book@host:5433/db";
    QTest::newRow("relative file, kept absolute")
        << "mine.sqlite" << "" << QDir::current().absoluteFilePath(QStringLiteral("mine.sqlite"));
    QTest::newRow("empty: the default file") << "" << "" << "";
    QTest::newRow("password") << "postgresql://book:s3cret@host/db" << "~/.pgpass" << before;
    QTest::newRow("bad port") << "postgresql://host:99999/db" << "bad port \"99999\"" << before;
}

void TestBookSettings::locationRemembered()
{
    QFETCH(QString, typed);
    QFETCH(QString, refusal);
    QFETCH(QString, kept);
    QCOMPARE(rememberBookLocation(QStringLiteral("postgresql://book@earlier/db"), English), QString());
    const QString refused = rememberBookLocation(typed, English);
    QVERIFY2(refusal.isEmpty() ? refused.isEmpty() : refused.contains(refusal), qPrintable(refused));
    QCOMPARE(windowBookLocation(), kept.isEmpty() ? bookPath() : kept);
    QVERIFY(!readFile(windowSettingsPath()).contains("s3cret"));
}

void TestBookSettings::environmentWins()
{
    QCOMPARE(rememberBookLocation(QStringLiteral("postgresql://book@chosen/db"), German), QString());
    QCOMPARE(rememberTechnician(QStringLiteral("Bea Chosen"), German), QString());
    QVERIFY(rememberTechnician(QStringLiteral("Bea\nChosen"), German).contains(QStringLiteral("eine Zeile")));
    QCOMPARE(windowTechnician(), QStringLiteral("Bea Chosen"));
    qputenv(kBookEnvironmentVariable, "/srv/book.sqlite");
    qputenv(kTechnicianEnvironmentVariable, "Ann Named");
    QCOMPARE(windowBookLocation(), QStringLiteral("/srv/book.sqlite"));
    QCOMPARE(windowTechnician(), QStringLiteral("Ann Named"));
    // A name the command line would refuse does not stand for the user's own.
    qputenv(kTechnicianEnvironmentVariable, "Ann\x1b[2J");
    QCOMPARE(windowTechnician(), QStringLiteral("Bea Chosen"));
}

void TestBookSettings::wording_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    auto broken = [](ChainBreak kind, qint64 first, qint64 last = 0) {
        return VerifyResult{BookStatus::Ok, 120, kind, first, last, {}};
    };
    QTest::newRow("edited") << brokenChainText(broken(ChainBreak::Event, 17), German)
                            << "Eintrag 17 wurde geändert, gelöscht oder umgestellt (120 Einträge geprüft)";
    QTest::newRow("one missing") << brokenChainText(broken(ChainBreak::EventsMissing, 5, 5), English)
                                 << "event 5 is missing (120 events checked)";
    QTest::newRow("some missing") << brokenChainText(broken(ChainBreak::EventsMissing, 5, 9), English)
                                  << "events 5 to 9 are missing (120 events checked)";
    QTest::newRow("unreadable")
        << brokenChainText({BookStatus::Unreachable, 0, ChainBreak::None, 0, 0, QStringLiteral("refused")}, English)
        << "server unreachable (refused)";
    QTest::newRow("one waiting") << waitingText(1, German) << "1 Eintrag wartet";
    QTest::newRow("some waiting") << waitingText(12, English) << "12 events waiting";
    QTest::newRow("title, password masked") << bookTitle(QStringLiteral("postgresql://ann:s3cret@host/db"), English)
                                            << "Device book postgresql://ann:***@host/db";
}

void TestBookSettings::wording()
{
    QFETCH(QString, text);
    QTEST(text, "expected");
}

QTEST_GUILESS_MAIN(TestBookSettings)
#include "tst_booksettings.moc"
