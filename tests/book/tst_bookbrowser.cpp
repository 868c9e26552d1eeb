// The book as its window browses it, without a widget: search as you type,
// the chosen device's changes in the table's words, a sorted list that keeps
// its rows' devices, a list read again that keeps to the device shown, the
// CSV export, and a choice of book that is refused.

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "bookbrowser.h"
#include "devicebook.h"
#include "readfile.h"
#include "texttable.h"

using namespace tavik7;
using namespace tavik7::book;

namespace {

BookEvent deviceEvent(const QString &serial, const QString &manufacturer = QStringLiteral("ABC"))
{
    BookEvent event;
    event.manufacturer = manufacturer;
    event.deviceType = QStringLiteral("TAV7");
    event.serialNumber = serial;
    return event;
}

QString cell(const QAbstractItemModel *model, int row, int column)
{
    return model->index(row, column).data().toString();
}

} // namespace

class TestBookBrowser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void searchShowAndReadAgain();
    void exportAndChoices();

private:
    bool record(const BookEvent &event);
    QTemporaryDir m_appData;
    QString m_path;
};

void TestBookBrowser::initTestCase()
{
    qputenv("APPDATA", QFile::encodeName(m_appData.path()));
    m_path = m_appData.filePath(QStringLiteral("book.sqlite"));
    BookEvent write = deviceEvent(QStringLiteral("111111111"));
    QVERIFY(record(write));
    write.action = BookAction::Write;
    write.timeMs = 2000;
    write.changes = {{QStringLiteral("direction"), QStringLiteral("0"), QStringLiteral("1")},
                     {QStringLiteral("baudRate"), QStringLiteral("2"), QStringLiteral("4")}};
    QVERIFY(record(write));
    QVERIFY(record(deviceEvent(QStringLiteral("222222222"), QStringLiteral("XYZ"))));
}

// Another program's event, the book opened for it alone.
bool TestBookBrowser::record(const BookEvent &event)
{
    DeviceBook book;
    return book.open(m_path).recorded && book.record(event).recorded;
}

void TestBookBrowser::searchShowAndReadAgain()
{
    BookBrowser browser(m_path, English);
    QAbstractItemModel *devices = browser.devices();
    QVERIFY(browser.search(QString()));
    QCOMPARE(devices->rowCount(), 2);
    QVERIFY(browser.search(QStringLiteral("XY")));
    QCOMPARE(devices->rowCount(), 1);
    QCOMPARE(cell(devices, 0, 1), QStringLiteral("222222222"));
    QVERIFY(browser.search(QStringLiteral("1111")));
    QCOMPARE(browser.events()->rowCount(), 0);
    browser.showDevice(0);
    QCOMPARE(browser.events()->rowCount(), 2);
    // The table's labels and values; an index no item stands for stays bare.
    QCOMPARE(cell(browser.events(), 1, 7), QStringLiteral("Direction: 0: right -> 1: left\nBaud rate: 2: 9600 Bps -> 4"));

    // Sorted the other way round, a row marked in the view keeps its device; a new list keeps the order.
    QVERIFY(browser.search(QString()));
    browser.devices()->sort(1, Qt::DescendingOrder);
    const QPersistentModelIndex marked = devices->index(1, 1);
    QCOMPARE(marked.data().toString(), QStringLiteral("111111111"));
    browser.devices()->sort(1, Qt::AscendingOrder);
    QCOMPARE(marked.row(), 0);
    QCOMPARE(marked.data().toString(), QStringLiteral("111111111"));

    // Read again after other programs recorded: back to the device shown, wherever it is
    // now, and not to another maker's device of the same serial number.
    browser.devices()->sort(2, Qt::DescendingOrder);
    browser.showDevice(0);
    QCOMPARE(browser.shownSerial(), QStringLiteral("222222222"));
    browser.devices()->sort(2, Qt::AscendingOrder);
    QVERIFY(record(deviceEvent(QStringLiteral("333333333"))));
    QVERIFY(record(deviceEvent(QStringLiteral("222222222"))));
    BookEvent counter = deviceEvent(QStringLiteral("222222222"), QStringLiteral("XYZ"));
    counter.action = BookAction::SetCounter;
    counter.timeMs = 3000;
    counter.changes = {{QStringLiteral("counter"), QStringLiteral("000000012"), QStringLiteral("000000000")}};
    QVERIFY(record(counter));
    QCOMPARE(browser.reread(), 3);
    QCOMPARE(devices->rowCount(), 4);
    browser.showDevice(3);
    QCOMPARE(browser.events()->rowCount(), 2);
    QCOMPARE(cell(browser.events(), 1, 7), QStringLiteral("Counter status: 000000012 -> 000000000"));

    // A language switch words the headers and the events shown anew.
    browser.setLanguage(German);
    QCOMPARE(devices->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Seriennummer"));
    QCOMPARE(browser.title(), QStringLiteral("Gerätebuch ") + m_path);
    QCOMPARE(cell(browser.events(), 1, 2), QStringLiteral("Zählwerksstand setzen"));
}

void TestBookBrowser::exportAndChoices()
{
    BookBrowser browser(m_path, German);
    QSignalSpy status(&browser, &BookBrowser::statusChanged);
    QSignalSpy chosen(&browser, &BookBrowser::chosen);
    QSignalSpy location(&browser, &BookBrowser::locationShown), technician(&browser, &BookBrowser::technicianShown);
    QVERIFY(browser.search(QStringLiteral("111")));
    browser.showDevice(0);
    const QString csv = m_appData.filePath(QStringLiteral("history.csv"));
    QVERIFY(browser.exportCsv(csv));
    QVERIFY(readFile(csv).contains("\"Richtung: 0: rechts -> 1: links\nBaudrate: 2: 9600 Bps -> 4\""));
    QCOMPARE(status.takeLast().first().toString(), QString());
    // Saving renames over the name: what is no regular file is left alone, and said.
    for (const QString &path : {m_appData.filePath(QStringLiteral("missing/folder/history.csv")), QStringLiteral("/dev/null")}) {
        QVERIFY(!browser.exportCsv(path));
        QVERIFY(status.takeLast().first().toString().contains(path));
    }

    // A password is refused, nothing kept; the same location again is no choice.
    QVERIFY(!browser.chooseLocation(QStringLiteral("postgresql://book:s3cret@host/db")));
    QVERIFY(status.takeLast().first().toString().contains(QStringLiteral("~/.pgpass")));
    QCOMPARE(location.takeLast().first().toString(), m_path);
    QVERIFY(!browser.chooseLocation(QStringLiteral(" %1 ").arg(m_path)));
    QCOMPARE(browser.location(), m_path);
    QCOMPARE(chosen.count(), 0);
    const QString other = m_appData.filePath(QStringLiteral("other.sqlite"));
    QVERIFY(browser.chooseLocation(other));
    QCOMPARE(browser.location(), other);
    QCOMPARE(chosen.count(), 1);
    QVERIFY(!browser.chooseTechnician(QStringLiteral("Ann\u0007")));
    QCOMPARE(chosen.count(), 1);
    QCOMPARE(technician.takeLast().first().toString(), QString());
}

QTEST_GUILESS_MAIN(TestBookBrowser)
#include "tst_bookbrowser.moc"
