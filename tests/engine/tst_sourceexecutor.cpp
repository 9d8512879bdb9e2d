/*
 * Tests SourceExecutor, which holds a list of source operators and, once streaming starts, steps
 * one source per turn in rotating order. JournalSource writes every call the executor makes on it
 * into one shared string list: step, slowDown, socket and input closing, and its own destruction.
 * That lets the tests check the order of events across sources. OutputRecorder captures stdout and
 * debug output for the executor's trace lines. The cases cover the rotation, deleting every source
 * of a query plan (including from inside a running step), slowing a source down, adding sources
 * while streaming, idling when nothing is due, and stopping.
 */
#include "EngineTestSupport.h"

#include "executor/SourceExecutor.h"
#include "operator/SourceOperator.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// A source that writes what happens to it into a shared journal.
class JournalSource : public SourceOperator
{
public:
    // Sets the inherited plan and receiver ids that the executor matches when it deletes or slows
    // sources. journal is not owned by the source and has to outlive it.
    JournalSource(QString name, QStringList *journal, qint32 plan, qint32 receiver = 0)
        : name(std::move(name)), journal(journal)
    {
        queryPlanId = plan;
        receiverOperatorId = receiver;
    }
    // The destroyed entry shows when the executor deletes a source it was given through addSource.
    ~JournalSource() override { journal->append("destroyed " + name); }

    bool ConsumeATuple() override { return true; }
    void step() override
    {
        journal->append("step " + name);
        // duringStep runs inside the step, before steps is incremented, so a test can act while
        // the executor is still in this source's turn.
        if (duringStep)
            duringStep();
        ++steps;
    }
    void slowDown() override { journal->append("slow " + name); }
    void closeSocket() override { journal->append("close socket " + name); }
    void closeInput() override { journal->append("close input " + name); }
    // The executor reads wait as the time until this source's next step; 0 keeps the source due at
    // all times.
    int msUntilNextStep() const override { return wait; }

    QString name;
    QStringList *journal;
    std::function<void()> duringStep;
    int steps = 0;
    int wait = 0;
};

// Keeps only the entries that start with "step " and cuts that prefix off, so {"step A", "slow A",
// "step B"} gives {"A", "B"}.
QStringList stepsOnly(const QStringList &journal)
{
    QStringList steps;
    for (const QString &entry : journal) {
        if (entry.startsWith(QLatin1String("step ")))
            steps.append(entry.mid(5));
    }
    return steps;
}

// Trims each line and collapses runs of whitespace, so debug lines compare equal whatever spacing
// the debug stream put between parts.
QStringList simplified(const QStringList &lines)
{
    QStringList result;
    for (const QString &line : lines)
        result.append(line.simplified());
    return result;
}

} // namespace

class tst_SourceExecutor : public QObject
{
    Q_OBJECT

private slots:
    void constructionLines()
    {
        OutputRecorder output;
        SourceExecutor executor;
        // Building an executor prints the scheduler's two constructor traces and nothing else on
        // stdout.
        QCOMPARE(output.stdoutLines(),
                 (QStringList{"SourceScheduler::SourceScheduler()", "finish SourceScheduler::SourceScheduler()"}));
    }

    void roundRobin_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("one source") << QStringList{"A"} << QStringList{"A", "A", "A"};
        // With three sources the first turn goes to the second source added, and the rotation then
        // wraps: B, C, A, B and so on.
        QTest::newRow("three sources") << QStringList{"A", "B", "C"}
                                       << QStringList{"B", "C", "A", "B", "C", "A", "B"};
    }
    void roundRobin()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, expected);
        // journal is declared before the executor, so it still exists when the executor destroys
        // its sources at the end of the test.
        QStringList journal;
        SourceExecutor executor;
        for (const QString &name : names)
            executor.addSource(new JournalSource(name, &journal, 1));
        executor.startStreaming();
        QTRY_VERIFY_WITH_TIMEOUT(stepsOnly(journal).size() >= expected.size(), 5000);
        QCOMPARE(stepsOnly(journal).mid(0, expected.size()), expected);
    }

    void deleteByPlan()
    {
        QStringList journal;
        OutputRecorder output;
        SourceExecutor executor;
        // A short poll interval makes the loop come back to an empty list every 10 ms.
        executor.setEmptyPollInterval(10);
        executor.addSource(new JournalSource("A", &journal, 1));
        executor.addSource(new JournalSource("B", &journal, 2));
        executor.addSource(new JournalSource("C", &journal, 2, 7));
        // Clearing drops the construction traces, so only the delete's output is compared.
        output.clear();

        executor.deleteAllSourceForAQueryPlan(2);
        QCOMPARE(output.stdoutLines(), QStringList{"queryPlanId to delete=2"});
        QCOMPARE(simplified(output.debugLines()),
                 (QStringList{"queryPlanId of source= 1", "queryPlanId of source= 2", "delete error0",
                              "delete error1", "delete error2", "queryPlanId of source= 2", "delete error0",
                              "delete error1", "delete error2", "2 sources deleted and 1 sources remain"}));
        // Matching sources are handled in list order: socket closed, then input closed, then
        // destroyed. A, which belongs to plan 1, is left alone.
        QCOMPARE(journal, (QStringList{"close socket B", "close input B", "destroyed B", "close socket C",
                                       "close input C", "destroyed C"}));
        QCOMPARE(executor.scheduledSources().size(), 1);

        // A plan with no source: nothing deleted.
        output.clear();
        executor.deleteAllSourceForAQueryPlan(9);
        QCOMPARE(simplified(output.debugLines()).last(), QStringLiteral("0 sources deleted and 1 sources remain"));

        // The next turns step the source left.
        journal.clear();
        // Streaming starts only after the delete, and the remaining source A takes every turn.
        executor.startStreaming();
        QTRY_VERIFY_WITH_TIMEOUT(stepsOnly(journal).size() >= 2, 5000);
        QCOMPARE(stepsOnly(journal).mid(0, 2), (QStringList{"A", "A"}));
    }

    void deleteThatEmptiesTheList()
    {
        QStringList journal;
        SourceExecutor executor;
        executor.setEmptyPollInterval(10);
        executor.addSource(new JournalSource("A", &journal, 4));
        executor.startStreaming();
        QTRY_VERIFY_WITH_TIMEOUT(!stepsOnly(journal).isEmpty(), 5000);

        OutputRecorder output;
        executor.deleteAllSourceForAQueryPlan(4);
        QVERIFY(executor.scheduledSources().isEmpty());
        // Once the list is empty the loop keeps running and reports no query left on each empty
        // poll.
        QTRY_VERIFY_WITH_TIMEOUT(simplified(output.debugLines()).count(QStringLiteral("no query left")) >= 2, 5000);

        journal.clear();
        // A source added to the emptied list is stepped without calling startStreaming again.
        executor.addSource(new JournalSource("B", &journal, 5));
        QTRY_VERIFY_WITH_TIMEOUT(stepsOnly(journal).size() >= 2, 5000);
    }

    void slowDownTheFirstMatchOnly()
    {
        QStringList journal;
        OutputRecorder output;
        SourceExecutor executor;
        executor.addSource(new JournalSource("A", &journal, 1, 2));
        executor.addSource(new JournalSource("B", &journal, 3, 4));
        executor.addSource(new JournalSource("C", &journal, 3, 4));
        output.clear();
        // B and C both serve plan 3 and receiver 4, but only the first match, B, is slowed.
        // Receiver 5 matches nothing, so the failure line is printed.
        executor.slowDownASource(3, 4);
        executor.slowDownASource(3, 5);
        QCOMPARE(journal, QStringList{"slow B"});
        QCOMPARE(output.stdoutLines(),
                 (QStringList{"SLOW DOWN SUCCEED: source serving queryId=3, receiverOperatorId=4 has been slowed down",
                              "SLOW DOWN FAILED:source serving queryId=3, receiverOperatorId=5 does not exist"}));
    }

    void sourceAddedWhileStreaming()
    {
        QStringList journal;
        SourceExecutor executor;
        executor.addSource(new JournalSource("A", &journal, 1));
        executor.addSource(new JournalSource("B", &journal, 1));
        executor.startStreaming();
        QTRY_VERIFY_WITH_TIMEOUT(stepsOnly(journal).size() >= 3, 5000);
        executor.addSource(new JournalSource("C", &journal, 1));
        journal.clear();
        QTRY_VERIFY_WITH_TIMEOUT(stepsOnly(journal).size() >= 6, 5000);
        const QStringList steps = stepsOnly(journal);
        // Searching from index 1 keeps c - 1 in range. C is expected between B and A, which means
        // it joined the rotation at its end.
        const int c = steps.indexOf(QStringLiteral("C"), 1);
        QVERIFY(c >= 1);
        QCOMPARE(steps.at(c - 1), QStringLiteral("B"));
        QCOMPARE(steps.at(c + 1), QStringLiteral("A"));
    }

    // A "delete" handled inside a source's step (its nested event loop) takes the source out
    // of the list at once but destroys it only after the step has returned.
    void deleteDuringANestedEventLoop()
    {
        QStringList journal;
        SourceExecutor executor;
        executor.setEmptyPollInterval(10);
        auto *downloading = new JournalSource("W", &journal, 8);
        // Starts as true, so the check below passes only if the delete handler ran and recorded
        // that W was gone.
        bool listedDuringStep = true;
        bool downloaded = false;
        downloading->duringStep = [&]() {
            // The nested loop runs only during W's first step.
            if (downloaded)
                return;
            downloaded = true;
            QEventLoop loop;
            // The timer fires inside loop.exec(), so the delete runs while W's step has not yet
            // returned.
            QTimer::singleShot(0, &executor, [&]() {
                executor.deleteAllSourceForAQueryPlan(8);
                listedDuringStep = executor.scheduledSources().contains(downloading);
                loop.quit();
            });
            loop.exec();
            journal.append(QStringLiteral("step returns ") + downloading->name);
        };
        executor.addSource(downloading);
        executor.addSource(new JournalSource("F", &journal, 9));
        executor.startStreaming();
        QTRY_VERIFY_WITH_TIMEOUT(journal.contains(QStringLiteral("destroyed W")), 5000);
        QVERIFY(!listedDuringStep);
        const int returned = journal.indexOf(QStringLiteral("step returns W"));
        QVERIFY(returned >= 0);
        // W's socket is closed during the delete, before its step returns. Closing its input and
        // destroying it wait until the step has returned.
        QVERIFY(journal.indexOf(QStringLiteral("close socket W")) < returned);
        QVERIFY(journal.indexOf(QStringLiteral("close input W")) > returned);
        QVERIFY(journal.indexOf(QStringLiteral("destroyed W")) > returned);
        QCOMPARE(executor.scheduledSources().size(), 1);
        journal.clear();
        QTRY_VERIFY_WITH_TIMEOUT(stepsOnly(journal).size() >= 2, 5000);
        for (const QString &stepped : stepsOnly(journal))
            QCOMPARE(stepped, QStringLiteral("F"));
    }

    void beginStreamingWithoutSourcesAndTwice()
    {
        OutputRecorder output;
        SourceExecutor executor;
        executor.setEmptyPollInterval(10);
        output.clear();
        executor.startStreaming();
        QVERIFY(executor.isStreaming());
        // A second startStreaming changes nothing; it only prints one line starting with
        // begin-streaming ignored.
        executor.startStreaming();
        QCOMPARE(output.stdoutLines().size(), 1);
        QVERIFY(output.stdoutLines().first().startsWith(QLatin1String("begin-streaming ignored")));
        // With no sources the loop still runs and reports every empty poll.
        QTRY_VERIFY_WITH_TIMEOUT(simplified(output.debugLines()).count(QStringLiteral("no query left")) >= 3, 5000);
    }

    // While every source waits for its interval, turns are not spun.
    void noTurnsWhileNothingIsDue()
    {
        QStringList journal;
        SourceExecutor executor;
        auto *waiting = new JournalSource("A", &journal, 1);
        // With a 60 s wait, A is not due again after its first step within this test, so the
        // executor has to idle instead of stepping it.
        waiting->wait = 60000;
        executor.addSource(waiting);
        executor.startStreaming();
        QTest::qWait(100);
        QCOMPARE(waiting->steps, 1);
        // A new source cuts the wait short.
        executor.addSource(new JournalSource("B", &journal, 1));
        // B has to be stepped within 1 s, far less than A's 60 s wait.
        QTRY_VERIFY_WITH_TIMEOUT(stepsOnly(journal).contains(QStringLiteral("B")), 1000);
    }

    void stopStreamingReport()
    {
        QStringList journal;
        OutputRecorder output;
        SourceExecutor executor;
        executor.addSource(new JournalSource("A", &journal, 1));
        executor.startStreaming();
        // Stopping right after starting gives a reported running time of 0 seconds.
        executor.stopStreaming();
        QVERIFY(simplified(output.debugLines()).contains(QStringLiteral("Finished running over a period of 0 seconds.")));
        // No further turns, and the sources stay until the executor goes.
        const int steps = stepsOnly(journal).size();
        QTest::qWait(50);
        QCOMPARE(stepsOnly(journal).size(), steps);
        QCOMPARE(executor.scheduledSources().size(), 1);
    }

    // SourceExecutor is a QThread: start() runs it, and stopStreaming() lets the thread end, so
    // finished is emitted exactly once.
    void threadEndDrivesFinished()
    {
        SourceExecutor executor;
        QSignalSpy finished(&executor, &QThread::finished);
        executor.start();
        QTRY_VERIFY_WITH_TIMEOUT(executor.isRunning(), 5000);
        executor.stopStreaming();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
    }
};

QTEST_GUILESS_MAIN(tst_SourceExecutor)
#include "tst_sourceexecutor.moc"
