// The device book on a PostgreSQL server of the test's own: where a book is
// named, the schema made once, events that stay as recorded, one chain under
// eight writers at once, and every way a server can fail a book command.

#include <QElapsedTimer>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSet>
#include <QSqlError>
#include <QTest>

#include "booklocation.h"
#include "clirun.h"
#include "devicebook.h"
#include "devsim.h"
#include "exitcodes.h"
#include "pgserver.h"
#include "readfile.h"

using namespace tavik7::book;

namespace {

constexpr char kPassword[] = "S3cret-pw";

BookEvent bookEvent(const QString &serial, const QString &counter = QString())
{
    BookEvent e;
    e.timeMs = 1700000000000;
    e.action = BookAction::SetCounter;
    e.user = QStringLiteral("tester");
    e.port = QStringLiteral("/dev/ttyUSB0");
    e.serialNumber = serial;
    e.counter = counter;
    e.uuid = newEventUuid();
    e.station = QStringLiteral("bench-1");
    return e;
}

} // namespace

class TestServerBook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void locations_data();
    void locations();
    void initOnceChangesNothingAgain();
    void eventsAreAppendOnly_data();
    void eventsAreAppendOnly();
    void eightWritersOneChain();
    void passwordFromEnvironmentOrPgpass();
    void refusedBookCommands_data();
    void refusedBookCommands();
    void deviceWorkOutlastsTheServer_data();
    void deviceWorkOutlastsTheServer();
    void frozenServerIsGivenUp();

private:
    QString initBook(const QString &name) { return m_server.initBook(name); }
    PgServer m_server;
    QTemporaryDir m_dir;
};

void TestServerBook::initTestCase()
{
    // Anchors of the test's own, for it and the processes it starts: one an
    // earlier run left for the same port and database in the user's folder
    // names another chain, and verify rightly calls this one rewritten.
    qputenv("APPDATA", QFile::encodeName(m_dir.path()));
    QString log;
    if (!m_server.start(&log))
        QFAIL(qPrintable(log));
    QCOMPARE(m_server.sql(QStringLiteral("postgres"),
                          {QStringLiteral("CREATE ROLE clerk LOGIN PASSWORD '%1'").arg(QLatin1String(kPassword)),
                           QStringLiteral("CREATE ROLE reader LOGIN PASSWORD '%1'").arg(QLatin1String(kPassword))}),
             QString());
}

void TestServerBook::locations_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("complaint"); // empty: it parses
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("database");
    QTest::addColumn<int>("timeout");

    QTest::newRow("file") << "/home/a/book.sqlite" << "" << "/home/a/book.sqlite" << "" << 5432 << "" << "" << "" << 5;
    QTest::newRow("host and database") << "postgresql://db.lan/workshop" << "" << "postgresql://db.lan/workshop"
                                       << "db.lan" << 5432 << "" << "" << "workshop" << 5;
    QTest::newRow("everything") << "postgresql://ann:pa%40ss@10.0.0.2:6543/wb?sslmode=require&connect_timeout=2" << ""
                                << "postgresql://ann:***@10.0.0.2:6543/wb?sslmode=require&connect_timeout=2"
                                << "10.0.0.2" << 6543 << "ann" << "pa@ss" << "wb" << 2;
    QTest::newRow("short scheme, ipv6") << "postgres://ann@[::1]:5433/wb" << "" << "postgresql://ann@[::1]:5433/wb"
                                        << "::1" << 5433 << "ann" << "" << "wb" << 5;
    QTest::newRow("time-out capped") << "postgresql://h/wb?connect_timeout=60" << "" << "postgresql://h/wb" << "h"
                                     << 5432 << "" << "" << "wb" << 5;
    QTest::newRow("time-out 0 is not for ever") << "postgresql://h/wb?connect_timeout=0" << "" << "postgresql://h/wb"
                                                << "h" << 5432 << "" << "" << "wb" << 5;
    // Refused: what it says, and the location as shown with any password masked.
    const auto refused = [](const char *name, const char *text, const char *complaint, const char *shown) {
        QTest::newRow(name) << text << complaint << shown << "" << 0 << "" << "" << "" << 0;
    };
    refused("port not a number", "postgresql://u:pw@h:54x/wb", "bad port", "postgresql://u:***@h:54x/wb");
    refused("port empty", "postgresql://h:/wb", "bad port", "postgresql://h:/wb");
    refused("no database", "postgresql://u:pw@h:5432", "no database name", "postgresql://u:***@h:5432");
    refused("no host", "postgresql:///wb", "no host", "postgresql:///wb");
    refused("unknown option", "postgresql://u:pw@h/wb?password=x", "unknown option \"password\"",
            "postgresql://u:***@h/wb?password=x");
    refused("bad sslmode", "postgresql://h/wb?sslmode=maybe", "bad sslmode", "postgresql://h/wb?sslmode=maybe");
    refused("bad time-out", "postgresql://h/wb?connect_timeout=soon", "bad connect_timeout",
            "postgresql://h/wb?connect_timeout=soon");
}

void TestServerBook::locations()
{
    QFETCH(QString, text);
    QFETCH(QString, complaint);
    QFETCH(QString, shown);
    BookLocation location;
    QString why;
    const bool parsed = BookLocation::parse(text, &location, &why);
    QCOMPARE(locationText(text), shown);
    if (!complaint.isEmpty()) {
        QVERIFY(!parsed);
        QVERIFY2(why.contains(complaint), qPrintable(why));
        return;
    }
    QVERIFY2(parsed, qPrintable(why));
    QCOMPARE(location.display(), shown);
    QTEST(location.host, "host");
    QTEST(location.port, "port");
    QTEST(location.user, "user");
    QTEST(location.password, "password");
    QTEST(location.database, "database");
    QTEST(location.connectTimeoutS, "timeout");
    QCOMPARE(location.isServer(), !location.host.isEmpty());
}

// One book through a session as the window's writer holds it: init run
// again, a server restart between two events, and text that looks like SQL.
void TestServerBook::initOnceChangesNothingAgain()
{
    QCOMPARE(initBook(QStringLiteral("once")), QString());
    DeviceBook book;
    QVERIFY(book.open(m_server.url(QStringLiteral("once"))).recorded);
    const QStringList serials{"1'; DROP TABLE events; --", "1%", "1_2", "12", "O\"Brien\\"};
    for (const QString &serial : serials)
        QVERIFY(book.record(bookEvent(serial, QStringLiteral("7"))).recorded);
    const CliRun again = cli(bookArguments(m_server.url(QStringLiteral("once")), {QStringLiteral("init")}));
    QCOMPARE(again.exitCode, 0);
    QVERIFY2(again.out.contains("nothing changed"), again.out.constData());
    QString log;
    if (!m_server.restart(&log))
        QFAIL(qPrintable(log));
    // An event sent again (its answer lost) is found by its uuid, not doubled.
    const BookEvent twice = bookEvent(QStringLiteral("300"));
    const BookResult after = book.record(twice);
    QVERIFY2(after.recorded, qPrintable(after.detail));
    QCOMPARE(after.id, 6);
    QCOMPARE(book.record(twice).id, 6);
    for (const QString &serial : serials)
        QCOMPARE(book.history(serial).size(), 1);
    QCOMPARE(book.devices(QStringLiteral("1%")).size(), 1);
    QCOMPARE(book.devices(QStringLiteral("1_")).size(), 1);
    QCOMPARE(book.devices(QStringLiteral("1")).size(), 4);
    // The window's search takes % and _ as text, as on a file.
    QSqlQuery search = book.deviceSearchQuery(QStringLiteral("_"));
    int rows = 0;
    while (search.next())
        ++rows;
    QCOMPARE(rows, 1);
    QSqlQuery events = book.deviceEventsQuery(book.devices(QStringLiteral("12")).at(0).id);
    QVERIFY2(events.next(), qPrintable(events.lastError().text()));
    QCOMPARE(events.value(7).toString(), QString());
    QCOMPARE(book.verify().events, 6);
    QVERIFY(book.verify().intact());
    // A book made before its summary index gets it from init; a role that
    // may not make it still finds the book ready.
    const QString hasIndex = QStringLiteral(
        "DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_indexes WHERE indexname = 'events_summary') "
        "THEN RAISE EXCEPTION 'no summary index'; END IF; END $$");
    QCOMPARE(m_server.sql("once", {hasIndex, "DROP INDEX events_summary",
                                   "GRANT ALL ON ALL TABLES IN SCHEMA public TO clerk"}), QString());
    const QString clerk = QStringLiteral("clerk:") + QLatin1String(kPassword);
    QCOMPARE(cli(bookArguments(m_server.url(QStringLiteral("once"), clerk), {QStringLiteral("init")})).exitCode, 0);
    QVERIFY(!m_server.sql(QStringLiteral("once"), {hasIndex}).isEmpty());
    const CliRun lifted = cli(bookArguments(m_server.url(QStringLiteral("once")), {QStringLiteral("init")}));
    QCOMPARE(lifted.exitCode, 0);
    QVERIFY2(lifted.out.contains("indexes added"), lifted.out.constData());
    QCOMPARE(m_server.sql(QStringLiteral("once"), {hasIndex}), QString());
    QVERIFY(book.verify().intact());
    // A server database is only made a book by init: recording there is refused.
    QCOMPARE(m_server.sql(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE bare")}), QString());
    DeviceBook bare;
    QCOMPARE(bare.open(m_server.url(QStringLiteral("bare"))).status, BookStatus::NoSchema);
    QVERIFY(bookResultMessage(bare.record(bookEvent("1")), m_server.url("bare"), 1).contains("book init"));
}

void TestServerBook::eventsAreAppendOnly_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("update") << "UPDATE events SET status = 'noAnswer'";
    QTest::newRow("delete") << "DELETE FROM events WHERE id = 1";
    QTest::newRow("truncate") << "TRUNCATE events CASCADE";
    QTest::newRow("someone else's role") << "INSERT INTO events SELECT id + 100, time, action, frontEnd, \"user\", "
                                            "port, device, status, changes, file, sha256, softwareVersion, counter, "
                                            "details, hash, uuid || 'x', station, 'someone' FROM events";
}

void TestServerBook::eventsAreAppendOnly()
{
    QFETCH(QString, statement);
    static const bool made = initBook(QStringLiteral("appendonly")).isEmpty();
    QVERIFY(made);
    DeviceBook book;
    QVERIFY(book.open(m_server.url(QStringLiteral("appendonly"))).recorded);
    QVERIFY(book.record(bookEvent(QStringLiteral("200"))).recorded);
    const qint64 before = book.verify().events;
    // The book's own role, which owns the tables, is refused too.
    QSqlQuery q(book.database());
    QVERIFY(!q.exec(statement));
    QVERIFY2(q.lastError().databaseText().contains(QLatin1String("append-only"))
                 || q.lastError().databaseText().contains(QLatin1String("names role")),
             qPrintable(q.lastError().databaseText()));
    QCOMPARE(book.verify().events, before);
    QVERIFY(book.verify().intact());
}

void TestServerBook::eightWritersOneChain()
{
    QCOMPARE(initBook(QStringLiteral("chain")), QString());
    const QString location = m_server.url(QStringLiteral("chain"));
    constexpr int kWriters = 8;
    constexpr int kEach = 25;
    QList<QProcess *> writers;
    for (int i = 0; i < kWriters; ++i) {
        auto *writer = new QProcess(this);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TAVIK7_STATION"), QStringLiteral("station-%1").arg(i));
        writer->setProcessEnvironment(environment);
        writer->start(QStringLiteral(TAVIK7_BOOKWRITER_PATH), {location, QString::number(i), QString::number(kEach)});
        writers.append(writer);
    }
    for (QProcess *writer : writers) {
        QVERIFY(writer->waitForFinished(30000));
        QCOMPARE(writer->exitCode(), 0);
        QCOMPARE(writer->readAllStandardOutput().count("done"), kEach);
    }
    const CliRun verified = cli(bookArguments(location, {QStringLiteral("verify")}));
    QVERIFY2(verified.exitCode == 0, (verified.out + verified.err).constData());
    QVERIFY2(verified.out.contains(QByteArray::number(kWriters * kEach)), verified.out.constData());
    DeviceBook book;
    QVERIFY(book.openForReading(location).recorded);
    QSqlQuery numbers(book.database());
    QVERIFY(numbers.exec(QStringLiteral("SELECT min(id), max(id), count(*), count(DISTINCT uuid) FROM events")));
    QVERIFY(numbers.next());
    for (int column = 1; column < 4; ++column)
        QCOMPARE(numbers.value(column).toInt(), kWriters * kEach);
    QCOMPARE(numbers.value(0).toInt(), 1);
    const CliRun history = cli(bookArguments(location, {"history", "W5", "--json"}));
    QCOMPARE(history.exitCode, 0);
    const QList<QJsonObject> lines = jsonLines(history.out);
    QCOMPARE(lines.size(), kEach);
    const QJsonObject first = lines.at(0);
    QCOMPARE(first.value(QStringLiteral("station")).toString(), QStringLiteral("station-5"));
    QCOMPARE(first.value(QStringLiteral("role")).toString(), QStringLiteral("book"));
    QCOMPARE(first.value(QStringLiteral("uuid")).toString().size(), 36);
    // Many events at once go on with the same chain, a new device among them.
    DeviceBook many;
    QVERIFY(many.open(location).recorded);
    int n = 0;
    QCOMPARE(many.recordAll([&n](BookEvent &e) {
        e = bookEvent(n % 2 ? QStringLiteral("W5") : QStringLiteral("NEW"));
        return ++n <= 450;
    }).status, BookStatus::Ok);
    QVERIFY(many.verify().intact());
    QCOMPARE(many.verify().events, kWriters * kEach + 450);
    QCOMPARE(many.history(QStringLiteral("W5")).size(), kEach + 225);
}

void TestServerBook::passwordFromEnvironmentOrPgpass()
{
    static const bool made = initBook(QStringLiteral("clerks")).isEmpty()
        && m_server.sql(QStringLiteral("clerks"), {QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO clerk")})
               .isEmpty();
    QVERIFY(made);
    const QString location = m_server.url(QStringLiteral("clerks"), QStringLiteral("clerk"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_dir.path());
    environment.remove(QStringLiteral("PGPASSWORD"));
    QCOMPARE(cli(bookArguments(location, {QStringLiteral("verify")}), environment).exitCode, int(tavik7::cli::ExitBookServer));
    environment.insert(QStringLiteral("PGPASSWORD"), QLatin1String(kPassword));
    QCOMPARE(cli(bookArguments(location, {QStringLiteral("verify")}), environment).exitCode, 0);
    environment.remove(QStringLiteral("PGPASSWORD"));
    const QString pgpass = m_dir.filePath(QStringLiteral(".pgpass"));
    QVERIFY(writeFile(pgpass, QStringLiteral("127.0.0.1:%1:clerks:clerk:%2\n").arg(m_server.port()).arg(QLatin1String(kPassword)).toUtf8()));
    QVERIFY(QFile::setPermissions(pgpass, QFile::ReadOwner | QFile::WriteOwner));
    QCOMPARE(cli(bookArguments(location, {QStringLiteral("verify")}), environment).exitCode, 0);
}

void TestServerBook::refusedBookCommands_data()
{
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("userInfo");
    QTest::addColumn<QStringList>("setup"); // run in database as the superuser first
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<QString>("message");

    const QString pw = QLatin1String(kPassword);
    const auto row = [](const char *name, const char *database, const QString &userInfo, const char *message,
                        const QStringList &setup = {}, const QStringList &command = {"verify"}) {
        QTest::newRow(name) << QString::fromLatin1(database) << userInfo << setup << command << QString::fromUtf8(message);
    };
    row("login refused", "refused", "clerk:wrong-" + pw, "login refused (user \"clerk\" on 127.0.0.1");
    row("unknown role", "refused", "nobody:" + pw, "login refused (user \"nobody\"");
    row("no server on the port", "refused", "clerk:" + pw + "@127.0.0.1:1/x#", "server unreachable");
    row("not a book", "notbook", "book", "not a device book", {"CREATE TABLE parts(id int)"}, {"devices"});
    row("newer schema", "newer", "clerk:" + pw, "written by a newer version",
        {"UPDATE bookinfo SET value = '99' WHERE name = 'version'"});
    row("no insert rights", "refused", "reader:" + pw, "may not read or write",
        {"GRANT SELECT ON ALL TABLES IN SCHEMA public TO reader"}, {"import", "HISTORY"});
    row("bad port", "refused", "clerk:" + pw + "@127.0.0.1:99999/x#", "bad port");
    row("server without a book", "empty", "clerk:" + pw, "book init");
}

void TestServerBook::refusedBookCommands()
{
    QFETCH(QString, database);
    QFETCH(QString, userInfo);
    QFETCH(QStringList, setup);
    QFETCH(QStringList, command);
    QFETCH(QString, message);
    static const bool made = initBook(QStringLiteral("refused")).isEmpty() && initBook(QStringLiteral("newer")).isEmpty()
        && m_server.sql(QStringLiteral("postgres"), {QStringLiteral("CREATE DATABASE notbook"),
                                                     QStringLiteral("CREATE DATABASE empty")})
               .isEmpty()
        && m_server.sql(QStringLiteral("refused"), {QStringLiteral("GRANT ALL ON ALL TABLES IN SCHEMA public TO clerk"),
                                                    QStringLiteral("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO clerk")})
               .isEmpty()
        && m_server.sql(QStringLiteral("newer"), {QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO clerk")})
               .isEmpty();
    QVERIFY(made);
    QCOMPARE(m_server.sql(database, setup), QString());
    // "#" ends a user info that names its own host and port.
    QString location = m_server.url(database, userInfo);
    if (userInfo.endsWith(QLatin1Char('#')))
        location = QStringLiteral("postgresql://") + userInfo.chopped(1);
    const QString history = m_dir.filePath(QStringLiteral("history.csv"));
    QVERIFY(writeFile(history, "2026-01-05 10:00:00,/dev/ttyUSB0,123,counter,1,2\n"));
    command.replaceInStrings(QStringLiteral("HISTORY"), history);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PGPASSWORD"));
    environment.insert(QStringLiteral("HOME"), m_dir.path() + QStringLiteral("/nowhere"));
    const CliRun run = cli(bookArguments(location, command), environment);
    QCOMPARE(run.exitCode, int(tavik7::cli::ExitBookServer));
    QVERIFY2(run.err.contains(message.toUtf8()), run.err.constData());
    QVERIFY2(!run.out.contains(kPassword) && !run.err.contains(kPassword), run.err.constData());
}

void TestServerBook::deviceWorkOutlastsTheServer_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<QString>("reason");
    const QString pw = QLatin1String(kPassword);
    QTest::newRow("no server") << "postgresql://clerk:" + pw + "@127.0.0.1:1/refused" << "unreachable";
    QTest::newRow("login refused") << m_server.url(QStringLiteral("refused"), "clerk:x" + pw) << "loginRefused";
    QTest::newRow("no book there") << m_server.url(QStringLiteral("postgres")) << "noSchema";
    QTest::newRow("recorded") << m_server.url(QStringLiteral("refused")) << "";
}

// A device command does its work and keeps its exit status; the book's
// miss is said, with the password masked.
void TestServerBook::deviceWorkOutlastsTheServer()
{
    QFETCH(QString, location);
    QFETCH(QString, reason);
    static const bool made = initBook(QStringLiteral("refused")).isEmpty();
    Q_UNUSED(made);
    DevSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVIK7_BOOK"), location);
    environment.insert(QStringLiteral("HOME"), m_dir.path() + QStringLiteral("/nowhere"));
    environment.remove(QStringLiteral("PGPASSWORD"));
    const CliRun run = cli({"read", "-p", sim.portPath(), "--json"}, environment);
    QCOMPARE(run.exitCode, 0);
    const QJsonObject line = jsonLines(run.out).value(0);
    QCOMPARE(line.value(QStringLiteral("serialNumber")).toString().isEmpty(), false);
    QCOMPARE(line.value(QStringLiteral("bookReason")).toString(), reason);
    QVERIFY2(!run.out.contains(kPassword) && !run.err.contains(kPassword), run.err.constData());
    if (reason.isEmpty())
        QCOMPARE(DeviceBook().openForReading(location).status, BookStatus::Ok);
}

// A server that stops answering while a write waits on it (stopped, with its
// connections open) holds the device command no longer than the lock wait
// and a connection's time-out; the event waits in the outbox and is sent
// once when the server answers again.
void TestServerBook::frozenServerIsGivenUp()
{
    QCOMPARE(initBook(QStringLiteral("frozen")), QString());
    const QString location = m_server.url(QStringLiteral("frozen")) + QStringLiteral("?connect_timeout=2");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TAVIK7_BOOK"), location);
    environment.insert(QStringLiteral("TAVIK7_OUTBOX"), m_dir.filePath(QStringLiteral("frozen-outbox.sqlite")));
    environment.insert(QStringLiteral("APPDATA"), m_dir.filePath(QStringLiteral("frozen-user")));
    DeviceBook holder;
    QVERIFY(holder.openForReading(location).recorded);
    QSqlQuery hold(holder.database());
    // The chain's head held: the write is sent and waits on the server.
    QVERIFY(hold.exec(QStringLiteral("BEGIN")) && hold.exec(QStringLiteral("SELECT * FROM head FOR UPDATE")));
    DevSim sim;
    QVERIFY2(sim.start(), qPrintable(sim.errorString()));
    std::unique_ptr<QProcess> write(startCli({"read", "-p", sim.portPath(), "--json"}, environment));
    QTRY_VERIFY_WITH_TIMEOUT(hold.exec(QStringLiteral("SELECT 1 FROM pg_locks WHERE NOT granted")) && hold.next(), 20000);
    QVERIFY(m_server.signalAll(SIGSTOP));
    const auto thaw = qScopeGuard([&] { m_server.signalAll(SIGCONT); });
    QElapsedTimer waited;
    waited.start();
    const CliRun run = finishCli(*write, 40000);
    QVERIFY2(waited.elapsed() < 20000, qPrintable(QString::number(waited.elapsed())));
    m_server.signalAll(SIGCONT);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(jsonLines(run.out).value(0).value(QStringLiteral("bookReason")).toString(), QStringLiteral("unreachable"));
    QVERIFY(hold.exec(QStringLiteral("ROLLBACK")));
    const QStringList sync = bookArguments(location, {QStringLiteral("sync"), QStringLiteral("--json")});
    QCOMPARE(cli(sync, environment).out.trimmed(), QByteArray(R"({"sent":1,"waiting":0})"));
    QCOMPARE(cli(sync, environment).out.trimmed(), QByteArray(R"({"sent":0,"waiting":0})"));
    QVERIFY(hold.exec(QStringLiteral("SELECT count(*) FROM events")) && hold.next());
    QCOMPARE(hold.value(0).toInt(), 1);
    QCOMPARE(cli(bookArguments(location, {QStringLiteral("verify")}), environment).exitCode, 0);
}

QTEST_GUILESS_MAIN(TestServerBook)
#include "tst_serverbook.moc"
