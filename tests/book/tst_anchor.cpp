// The chain's anchor outside the book: what a writer of the book file can
// hide from the chain alone, the workstation's anchor still catches.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

#include "booklocation.h"
#include "bookwriter.h"
#include "chainanchor.h"
#include "devicebook.h"
#include "outbox.h"
#include "readfile.h"
#include "sqlfile.h"

using namespace tavik7::book;

namespace {

BookEvent counterEvent(int n)
{
    BookEvent e;
    e.timeMs = 1000 + n;
    e.action = BookAction::SetCounter;
    e.user = QStringLiteral("tester");
    e.port = QStringLiteral("/dev/ttyUSB0");
    e.manufacturer = QStringLiteral("ABC");
    e.deviceType = QStringLiteral("TAV7");
    e.serialNumber = QStringLiteral("123456789");
    e.changes = {{QStringLiteral("counter"), QString::number(n), QString::number(n + 1)}};
    return e;
}

// Every hash computed again from the rows as they now stand, the head too:
// the book's own verify then finds nothing wrong.
void rehashChain(const QString &path)
{
    QStringList statements;
    QList<QVariantList> values;
    {
        DeviceBook book;
        QVERIFY(book.openForReading(path).recorded);
        QByteArray previous;
        for (const BookEvent &event : book.history(QStringLiteral("123456789"))) {
            previous = chainHash(previous, storedForm(event));
            statements.append(QStringLiteral("UPDATE events SET hash = ? WHERE id = ?"));
            values.append({previous, event.id});
        }
        statements.append(QStringLiteral("UPDATE head SET hash = ?"));
        values.append({previous});
    }
    runSql(path, statements, values);
}

} // namespace

class TestAnchor : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void catchesWhatTheChainHides_data();
    void catchesWhatTheChainHides();
    void newBookAfterDamageStartsAgain();
    void stoppedCheckSaysNothing();
    void concurrentAnchorsKeepTheHighest();
    void oneIdentityPerBook();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_book;
};

void TestAnchor::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("APPDATA", QFile::encodeName(m_dir->filePath(QStringLiteral("user"))));
    m_book = m_dir->filePath(QStringLiteral("book.sqlite"));
    // Recorded as the command line and the writer process record.
    DirectBookWriter writer(m_book, QString(), FrontEnd::Cli);
    QList<BookResult> results;
    QObject::connect(&writer, &BookWriter::written, &writer, [&](const BookResult &r) { results.append(r); });
    for (int n = 1; n <= 5; ++n)
        writer.write(counterEvent(n));
    QCOMPARE(results.size(), 5);
    QCOMPARE(results.constLast().id, 5);
}

void TestAnchor::catchesWhatTheChainHides_data()
{
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("rehash");
    QTest::addColumn<ChainBreak>("broken");
    QTest::addColumn<qint64>("firstBad");
    QTest::addColumn<qint64>("lastMissing");
    const QString headOnThree = QStringLiteral("UPDATE head SET id = 3, hash = (SELECT hash FROM events WHERE id = 3)");
    QTest::newRow("intact") << QStringList() << false << ChainBreak::None << qint64(0) << qint64(0);
    QTest::newRow("newest deleted with the head")
        << QStringList{QStringLiteral("DELETE FROM events WHERE id > 3"), headOnThree} << false
        << ChainBreak::EventsMissing << qint64(4) << qint64(5);
    QTest::newRow("rewritten with fresh hashes")
        << QStringList{QStringLiteral("UPDATE events SET status = 'noAnswer' WHERE id = 2")} << true
        << ChainBreak::Rewritten << qint64(5) << qint64(0);
    QTest::newRow("all deleted, rebuilt with fresh hashes")
        << QStringList{QStringLiteral("DELETE FROM events WHERE id > 3"), headOnThree,
                       QStringLiteral("UPDATE events SET status = 'noAnswer' WHERE id = 3")}
        << true << ChainBreak::EventsMissing << qint64(4) << qint64(5);
    // The book's own findings come first, as before.
    QTest::newRow("edited in place") << QStringList{QStringLiteral("UPDATE events SET status = 'x' WHERE id = 2")}
                                     << false << ChainBreak::Event << qint64(2) << qint64(0);
}

void TestAnchor::catchesWhatTheChainHides()
{
    QFETCH(QStringList, statements);
    QFETCH(bool, rehash);
    QFETCH(ChainBreak, broken);
    runSql(m_book, statements);
    if (rehash)
        rehashChain(m_book);
    DeviceBook book;
    QVERIFY(book.openForReading(m_book).recorded);
    // Hidden from the chain alone whenever the anchor is what catches it.
    QCOMPARE(book.verify().intact(), broken != ChainBreak::Event);
    for (int run = 0; run < 2; ++run) { // a broken verify must not move the anchor past the break
        const VerifyResult verified = verifyAnchored(book, m_book);
        QCOMPARE(verified.status, BookStatus::Ok);
        QCOMPARE(verified.broken, broken);
        QTEST(verified.firstBadId, "firstBad");
        QTEST(verified.lastMissingId, "lastMissing");
    }
}

// A damaged book set aside is told to the user; the new one is no tampering.
void TestAnchor::newBookAfterDamageStartsAgain()
{
    QVERIFY(overwriteAt(m_book, 100, QByteArray(2000, '\xab')));
    DirectBookWriter writer(m_book, QString(), FrontEnd::Cli);
    BookResult result;
    QObject::connect(&writer, &BookWriter::written, &writer, [&](const BookResult &r) { result = r; });
    writer.write(counterEvent(6));
    QVERIFY(result.recorded && !result.setAsidePath.isEmpty());
    DeviceBook book;
    QVERIFY(book.openForReading(m_book).recorded);
    QVERIFY(verifyAnchored(book, m_book).intact());
    // Verified, the anchor moves to the new book's newest event.
    QCOMPARE(ChainAnchor(m_book).read()->id, result.id);
}

// A check stopped half-way, its window closed, neither passes the book nor
// names an event broken, and leaves the anchor where it was.
void TestAnchor::stoppedCheckSaysNothing()
{
    DeviceBook book;
    QVERIFY(book.openForReading(m_book).recorded);
    const std::atomic<bool> stop{true};
    const VerifyResult stopped = verifyAnchored(book, m_book, QString(), &stop);
    QVERIFY(!stopped.intact());
    QCOMPARE(stopped.broken, ChainBreak::None);
    QCOMPARE(ChainAnchor(m_book).read()->id, 5);
}

void TestAnchor::concurrentAnchorsKeepTheHighest()
{
    const QString location = m_dir->filePath(QStringLiteral("shared.sqlite"));
    std::vector<std::thread> writers;
    for (int w = 0; w < 6; ++w) {
        writers.emplace_back([w, location] {
            ChainAnchor anchor(location);
            // Each stores its numbers rising, interleaved with the others'.
            for (int id = w + 1; id <= 60; id += 6)
                anchor.advance({id, QByteArray::number(id)});
        });
    }
    for (std::thread &writer : writers)
        writer.join();
    const std::optional<ChainPoint> kept = ChainAnchor(location).read();
    QVERIFY(kept);
    QCOMPARE(kept->id, 60);
    QCOMPARE(kept->hash, QByteArray("60"));
    QVERIFY(!ChainAnchor(location).advance({59, "59"}) || ChainAnchor(location).read()->id == 60);
}

// One book, one anchor: whoever logs in, however the URL is written, and the
// outbox waits under the same name; an anchor an earlier version kept under
// the URL with its user is still found.
void TestAnchor::oneIdentityPerBook()
{
    const QString url = QStringLiteral("postgresql://tech:s3cret@Books.Example:5433/book?sslmode=require");
    QCOMPARE(bookIdentity(url), QStringLiteral("postgresql://books.example:5433/book"));
    for (const char *same :
         {"postgres://ann@books.example:5433/book", "postgresql://BOOKS.example:5433/book?connect_timeout=2"})
        QCOMPARE(ChainAnchor(same).filePath(), ChainAnchor(url).filePath());
    QCOMPARE(ChainAnchor("postgresql://h/b").filePath(), ChainAnchor("postgresql://h:5432/b").filePath());
    const QString link = m_dir->filePath(QStringLiteral("link.sqlite"));
    QVERIFY(QFile::link(m_book, link));
    QCOMPARE(ChainAnchor(link).filePath(), ChainAnchor(m_book).filePath());
    // Kept by an earlier version: file named by the URL's hash, user and all.
    const QByteArray earlierKey = "postgresql://tech@books.example:5433/book";
    const QString earlier = QFileInfo(ChainAnchor(url).filePath()).dir()
                                .filePath(QStringLiteral("devicebook-anchor-%1.json")
                                              .arg(QLatin1String(QCryptographicHash::hash(earlierKey, QCryptographicHash::Sha256)
                                                                     .toHex()
                                                                     .left(24))));
    QVERIFY(QDir().mkpath(QFileInfo(earlier).path()));
    QVERIFY(writeFile(earlier, R"({"location":")" + earlierKey + R"(","id":"7","hash":"0a0b"})"));
    ChainAnchor server(url);
    QVERIFY(server.read() && server.read()->id == 7);
    QVERIFY(server.advance({6, "h"}) && server.read()->id == 7);
    QVERIFY(server.advance({8, "h"}) && server.read()->id == 8);
    const QByteArray stored = readFile(server.filePath());
    QVERIFY2(stored.contains("\"hash\"") && !stored.contains("s3cret"), stored.constData());
    // Events kept for the book wait for it under any of its names, also those
    // an earlier version kept under the host as a URL spelled it.
    const QString outbox = m_dir->filePath(QStringLiteral("outbox.sqlite"));
    QCOMPARE(Outbox(outbox).keep(url, counterEvent(1)).status, BookStatus::Ok);
    runSql(outbox, {QStringLiteral("UPDATE waiting SET target = 'postgresql://Books.Example:5433/book'")});
    QCOMPARE(Outbox(outbox).keep("postgres://ann@books.example:5433/book", counterEvent(2)).status, BookStatus::Ok);
    QCOMPARE(Outbox(outbox).waiting(QStringLiteral("postgresql://BOOKS.example:5433/book")), qint64(2));
}

QTEST_GUILESS_MAIN(TestAnchor)
#include "tst_anchor.moc"
