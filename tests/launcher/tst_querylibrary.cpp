/*
 * Each test builds its own LauncherTestTree, opens a MainWin on it, and drives the save and remove
 * buttons found by object name. It then checks the index file demo.qe_config byte for byte, the
 * plan files under queryplan, the rows of the list view, and the critical messages captured by
 * CriticalMessageRecorder. The index is the key line "NumberOfQueriesInLibrary=n" followed by
 * names, all joined by CR LF with no line end after the last one. Write failures are produced with
 * FileSizeLimit, or by putting a directory where a file is expected.
 */
#include "LauncherTestTree.h"
#include "MainWin.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

// The plan library through the window: saving and removing plans, the index file byte for
// byte, and what a failed write leaves behind.
class tst_QueryLibrary : public QObject
{
    Q_OBJECT

private slots:
    void saveAndRemoveSequence();
    void leadingBytesSurvive();
    void trailingLineEndIsAnEmptyEntry();
    void indexWithoutKey();
    void existingPlanIsNotOverwritten();
    void nameCheck_data();
    void nameCheck();
    void emptyNameEndsAsExisting();
    void removeWithoutSelectionRewritesIndex();
    void indexDeletedWhileRunning();
    void indexWriteFailureLosesNothing();
    void indexThatCannotBeReplaced();
    void planWriteFailureLeavesNoFile();
    void removeReportsFailures();
    void removeDeletesOnlyInsidePlanDirectory();
};

namespace {

// findChild returns null when no child has that object name, and every caller dereferences the
// result directly.
QListView *listView(MainWin &window)
{
    return window.findChild<QListView *>(QStringLiteral("listView"));
}

// Reads the display text of column 0 from the view's model, so it shows what the window holds in
// memory, which can differ from the index file.
QStringList listed(MainWin &window)
{
    QAbstractItemModel *model = listView(window)->model();
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

// click() emits its signals synchronously, so the save has finished when this returns.
void save(MainWin &window, const QString &name)
{
    window.findChild<QLineEdit *>(QStringLiteral("lEditSaveFileName"))->setText(name);
    window.findChild<QPushButton *>(QStringLiteral("pbt_save"))->click();
}

void clickRemove(MainWin &window)
{
    window.findChild<QPushButton *>(QStringLiteral("pbt_remove"))->click();
}

void removeRow(MainWin &window, int row)
{
    QListView *list = listView(window);
    // ClearAndSelect leaves the given row as the only selection before Remove is clicked.
    list->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    clickRemove(window);
}

// Lowers the largest file this process may write, as a full disk would; writes beyond it fail
// with "File too large" instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    // SIGXFSZ is ignored first, because its default action ends the process. Only the soft limit
    // is lowered, so the hard limit is unchanged and the destructor can restore the old value.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = previous;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }

private:
    // The limits in force before construction, restored by the destructor.
    rlimit previous {};
    void (*previousHandler)(int) = nullptr;
};

// Compared against recorder.messages to assert that no critical dialog was shown.
const QList<Message> none;

} // namespace

void tst_QueryLibrary::saveAndRemoveSequence()
{
    LauncherTestTree tree;
    CriticalMessageRecorder recorder;
    {
        MainWin window;
        save(window, "a.txt");
        // A single entry has no CR LF after it.
        QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=1\r\na.txt"));
        save(window, "b.txt");
        QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=2\r\na.txt\r\nb.txt"));
        QCOMPARE(listed(window), QStringList({"a.txt", "b.txt"}));
        QVERIFY(tree.planExists("a.txt"));
        QVERIFY(tree.planExists("b.txt"));

        removeRow(window, 0);
        QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=1\r\nb.txt"));
        QVERIFY(!tree.planExists("a.txt"));
        QVERIFY(tree.planExists("b.txt"));
        QCOMPARE(listed(window), QStringList({"b.txt"}));

        removeRow(window, 0);
        QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=0"));
        QVERIFY(!tree.planExists("b.txt"));
        QCOMPARE(listed(window), QStringList());

        // The count never goes below 0.
        clickRemove(window);
        QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=0"));
    }
    MainWin reopened;
    QCOMPARE(listed(reopened), QStringList());
    QCOMPARE(recorder.messages, none);
}

void tst_QueryLibrary::leadingBytesSurvive()
{
    // Bytes before the key line are carried through every rewrite unchanged.
    const QByteArray leading("# plan library\r\n\r\n");
    LauncherTestTree tree(leading + "NumberOfQueriesInLibrary=0");
    CriticalMessageRecorder recorder;
    MainWin window;

    save(window, "a.txt");
    QCOMPARE(tree.index(), leading + "NumberOfQueriesInLibrary=1\r\na.txt");
    save(window, "b.txt");
    removeRow(window, 1);
    QCOMPARE(tree.index(), leading + "NumberOfQueriesInLibrary=1\r\na.txt");
    removeRow(window, 0);
    QCOMPARE(tree.index(), leading + "NumberOfQueriesInLibrary=0");
    QCOMPARE(recorder.messages, none);
}

void tst_QueryLibrary::trailingLineEndIsAnEmptyEntry()
{
    LauncherTestTree tree("NumberOfQueriesInLibrary=1\r\nx.txt\r\n");
    tree.write("kestrune_query_engine/queryplan/x.txt", "plan");
    CriticalMessageRecorder recorder;
    MainWin window;
    // The CR LF after x.txt yields a second, empty entry.
    QCOMPARE(listed(window), QStringList({"x.txt", ""}));

    save(window, "a.txt");
    // The count is the old 1 plus 1, not the three entries, and the empty entry is written back as
    // an empty line.
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=2\r\nx.txt\r\n\r\na.txt"));
    QCOMPARE(listed(window), QStringList({"x.txt", "", "a.txt"}));

    // Removing the empty entry deletes no file and needs no message.
    removeRow(window, 1);
    // The count goes from 2 to 1 and the empty line is dropped.
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=1\r\nx.txt\r\na.txt"));
    // The plan directory itself survives the removal of the empty name.
    QVERIFY(QDir(tree.path("kestrune_query_engine/queryplan")).exists());
    QVERIFY(tree.planExists("x.txt"));
    QCOMPARE(recorder.messages, none);
}

void tst_QueryLibrary::indexWithoutKey()
{
    LauncherTestTree tree("plans:\r\n");
    CriticalMessageRecorder recorder;
    MainWin window;
    QCOMPARE(listed(window), QStringList());

    save(window, "a.txt");
    // With no key line, the whole old text is kept and the key line and names are appended after
    // it.
    QCOMPARE(tree.index(), QByteArray("plans:\r\nNumberOfQueriesInLibrary=1\r\na.txt"));
    QCOMPARE(recorder.messages, none);

    MainWin reopened;
    QCOMPARE(listed(reopened), QStringList({"a.txt"}));
}

void tst_QueryLibrary::existingPlanIsNotOverwritten()
{
    LauncherTestTree tree;
    tree.write("kestrune_query_engine/queryplan/a.txt", "mine");
    CriticalMessageRecorder recorder;
    MainWin window;

    save(window, "a.txt");
    // The existing plan blocks the save before the index is touched.
    QCOMPARE(recorder.takeAll(), QList<Message>({{"File Exists", "File already exists"}}));
    QCOMPARE(tree.plan("a.txt"), QByteArray("mine"));
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=0"));
    QCOMPARE(listed(window), QStringList());

    // The count did not move either.
    save(window, "b.txt");
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=1\r\nb.txt"));
}

void tst_QueryLibrary::nameCheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");

    // One text covers blanks, tab, line end, no-break space and each of the eight characters.
    const QString special = QStringLiteral("Please remove special characters !@#$%^&* and white spaces!");
    QTest::newRow("blank") << "my plan.txt" << special;
    QTest::newRow("tab") << "my\tplan.txt" << special;
    QTest::newRow("line end") << "plan.txt\n" << special;
    QTest::newRow("no-break space") << QString::fromUtf8("my\xc2\xa0plan.txt") << special;
    // One row per character, named by the character itself, for example "a!b.txt".
    for (const char *c : {"!", "@", "#", "$", "%", "^", "&", "*"})
        QTest::newRow(c) << QStringLiteral("a%1b.txt").arg(QLatin1String(c)) << special;
    // A slash gets its own message.
    QTest::newRow("slash") << "../a.txt" << "Please remove the path separator / from the name!";
}

void tst_QueryLibrary::nameCheck()
{
    QFETCH(QString, name);
    QFETCH(QString, text);

    LauncherTestTree tree;
    // Without templates a save that got past the name check would say "File Missing".
    QVERIFY(QDir(tree.path("kestrune_query_engine/template")).removeRecursively());
    CriticalMessageRecorder recorder;
    MainWin window;

    save(window, name);
    QCOMPARE(recorder.takeAll(), QList<Message>({{"File Naming Error!", text}}));
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=0"));
    // An empty plan directory shows no plan file was written.
    QVERIFY(QDir(tree.path("kestrune_query_engine/queryplan")).isEmpty());
    // The "../a.txt" row did not write outside the plan directory.
    QVERIFY(!tree.exists("kestrune_query_engine/a.txt"));
}

void tst_QueryLibrary::emptyNameEndsAsExisting()
{
    LauncherTestTree tree;
    CriticalMessageRecorder recorder;
    MainWin window;

    save(window, QString());
    // An empty name gets the "File Exists" message, and the index stays unchanged.
    QCOMPARE(recorder.takeAll(), QList<Message>({{"File Exists", "File already exists"}}));
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=0"));
}

void tst_QueryLibrary::removeWithoutSelectionRewritesIndex()
{
    LauncherTestTree tree("NumberOfQueriesInLibrary=2\r\n a.txt \r\nb.txt");
    tree.write("kestrune_query_engine/queryplan/a.txt", "plan a");
    tree.write("kestrune_query_engine/queryplan/b.txt", "plan b");
    CriticalMessageRecorder recorder;
    MainWin window;

    clickRemove(window);
    // With no selection, Remove still rewrites the index with trimmed names and keeps the count at
    // 2. The view keeps " a.txt " as it was read.
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=2\r\na.txt\r\nb.txt"));
    QVERIFY(tree.planExists("a.txt"));
    QVERIFY(tree.planExists("b.txt"));
    QCOMPARE(listed(window), QStringList({" a.txt ", "b.txt"}));
    QCOMPARE(recorder.messages, none);

    // A name read with blanks is trimmed for its file as well.
    removeRow(window, 0);
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=1\r\nb.txt"));
    QVERIFY(!tree.planExists("a.txt"));
}

void tst_QueryLibrary::indexDeletedWhileRunning()
{
    LauncherTestTree tree;
    CriticalMessageRecorder recorder;
    MainWin window;
    // The index is deleted after the window has read it.
    QVERIFY(QFile::remove(tree.path("kestrune_query_engine/demo.qe_config")));

    save(window, "a.txt");
    QVERIFY(tree.planExists("a.txt"));
    // The plan file is written before the index is opened, so it exists even though the index
    // write failed. The message text is the system's error string.
    QCOMPARE(recorder.takeAll(), QList<Message>({{"File Open Error!", "No such file or directory"}}));
    QCOMPARE(listed(window), QStringList());
    QVERIFY(!tree.exists("kestrune_query_engine/demo.qe_config"));

    // Once the index is back, the next save writes what the failed one could not.
    tree.write("kestrune_query_engine/demo.qe_config", "NumberOfQueriesInLibrary=0");
    save(window, "b.txt");
    // The count 2 and a.txt come from the window's own record of the failed save, not from the
    // restored file, which said 0.
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=2\r\na.txt\r\nb.txt"));
    QCOMPARE(listed(window), QStringList({"a.txt", "b.txt"}));
}

void tst_QueryLibrary::indexWriteFailureLosesNothing()
{
    // Leading bytes make the index larger than a plan, so that a limit between the two lets
    // the plan through and stops the index.
    const QByteArray leading = QByteArray(8000, '#') + "\r\n";
    LauncherTestTree tree(leading + "NumberOfQueriesInLibrary=0");
    CriticalMessageRecorder recorder;
    MainWin window;
    save(window, "a.txt");
    const QByteArray before = tree.index();
    QCOMPARE(before, leading + "NumberOfQueriesInLibrary=1\r\na.txt");

    {
        // The limit is scoped, so it is lifted before the checks and the next save.
        FileSizeLimit limit(4096);
        save(window, "b.txt");
    }
    QCOMPARE(recorder.takeAll(), QList<Message>({{"File Write Error!", "File too large"}}));
    // The old index survives byte for byte, so the failed write did not truncate it in place.
    QCOMPARE(tree.index(), before);
    QVERIFY(tree.planExists("b.txt"));
    QCOMPARE(listed(window), QStringList({"a.txt"}));
    const QStringList leftovers = QDir(tree.path("kestrune_query_engine")).entryList(QDir::Files);
    // Only the index remains in the directory, so no leftover file is kept after the failed write.
    QCOMPARE(leftovers, QStringList({"demo.qe_config"}));

    // The plan that missed the index is written with the next save.
    save(window, "c.txt");
    QCOMPARE(recorder.messages, none);
    // The count reaches 3 with all three names, including the plan that missed the index.
    QCOMPARE(tree.index(), leading + "NumberOfQueriesInLibrary=3\r\na.txt\r\nb.txt\r\nc.txt");
    QCOMPARE(listed(window), QStringList({"a.txt", "b.txt", "c.txt"}));
}

void tst_QueryLibrary::indexThatCannotBeReplaced()
{
    LauncherTestTree tree;
    CriticalMessageRecorder recorder;
    MainWin window;
    const QString index = tree.path("kestrune_query_engine/demo.qe_config");
    QVERIFY(QFile::remove(index));
    // A directory holding a file now sits at the index path, so the index cannot be opened or
    // replaced. The message text depends on the platform, so it is only checked for being
    // non-empty.
    QVERIFY(QDir().mkpath(index + "/inside"));

    save(window, "a.txt");
    QCOMPARE(recorder.messages.size(), 1);
    QCOMPARE(recorder.messages.first().first, QStringLiteral("File Open Error!"));
    QVERIFY(!recorder.messages.first().second.isEmpty());
    QVERIFY(QDir(index + "/inside").exists());
    QCOMPARE(listed(window), QStringList());
}

void tst_QueryLibrary::planWriteFailureLeavesNoFile()
{
    LauncherTestTree tree;
    CriticalMessageRecorder recorder;
    MainWin window;
    {
        // 16 bytes is too small for a plan, so the plan write itself fails. Its title differs from
        // the index error's "File Write Error!".
        FileSizeLimit limit(16);
        save(window, "a.txt");
    }
    QCOMPARE(recorder.takeAll(), QList<Message>({{"File write Failed", "File too large"}}));
    // No partly written plan is left behind.
    QVERIFY(!tree.planExists("a.txt"));
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=0"));
    QCOMPARE(listed(window), QStringList());

    // Nothing blocks the name afterwards.
    save(window, "a.txt");
    QCOMPARE(recorder.messages, none);
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=1\r\na.txt"));
}

void tst_QueryLibrary::removeReportsFailures()
{
    LauncherTestTree tree("NumberOfQueriesInLibrary=2\r\na.txt\r\nb.txt");
    tree.write("kestrune_query_engine/queryplan/a.txt", "plan a");
    // b.txt is a non-empty directory, so deleting it as a plan fails.
    QVERIFY(QDir().mkpath(tree.path("kestrune_query_engine/queryplan/b.txt/inside")));
    CriticalMessageRecorder recorder;
    MainWin window;

    // The index cannot be replaced: reported, and the plan file stays.
    const QString index = tree.path("kestrune_query_engine/demo.qe_config");
    QVERIFY(QFile::remove(index));
    QVERIFY(QDir().mkpath(index));
    removeRow(window, 0);
    QCOMPARE(recorder.messages.size(), 1);
    QCOMPARE(recorder.takeAll().first().first, QStringLiteral("File Open Error!"));
    // The plan file stays when the index write fails, so the index is written before the plan is
    // deleted.
    QVERIFY(tree.planExists("a.txt"));

    // A plan file that cannot be deleted: the index is written, the failure reported.
    QVERIFY(QDir(index).removeRecursively());
    tree.write("kestrune_query_engine/demo.qe_config", "NumberOfQueriesInLibrary=2\r\na.txt\r\nb.txt");
    removeRow(window, 0);
    // Count 0 with no names shows that the first, failed removal still dropped a.txt and lowered
    // the window's count from 2 to 1. This removal of row 0 therefore targets b.txt.
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=0"));
    QCOMPARE(recorder.messages.size(), 1);
    QCOMPARE(recorder.messages.first().first, QStringLiteral("File Remove Error!"));
    // The message names the path relative to the working directory, then CR LF and the reason.
    // QVERIFY2 prints the actual text if the check fails.
    QVERIFY2(recorder.messages.first().second.startsWith("cannot remove ../kestrune_query_engine/queryplan/b.txt:\r\n"),
             qPrintable(recorder.messages.first().second));
}

void tst_QueryLibrary::removeDeletesOnlyInsidePlanDirectory()
{
    // Neither "../victim.txt" nor ".." may lead to a deletion outside the plan directory, or of
    // the directory itself.
    LauncherTestTree tree("NumberOfQueriesInLibrary=2\r\n../victim.txt\r\n..");
    tree.write("kestrune_query_engine/victim.txt", "not a plan");
    CriticalMessageRecorder recorder;
    MainWin window;

    removeRow(window, 0);
    removeRow(window, 0);
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=0"));
    QVERIFY(tree.exists("kestrune_query_engine/victim.txt"));
    QVERIFY(QDir(tree.path("kestrune_query_engine/queryplan")).exists());
    QCOMPARE(recorder.messages, none);
}

// QTEST_MAIN rather than the GUI-less form, because MainWin needs a QApplication.
QTEST_MAIN(tst_QueryLibrary)
#include "tst_querylibrary.moc"
