/*
 * Drives MainWin inside a LauncherTestTree, finding widgets by object name. It checks the window's
 * laid-out start-up state, how the data source, evolution and summarization choices set the
 * default plan name and pick the template, and what a save writes. A successful save must fill the
 * chosen template's placeholders from the choices and line edits, write the plan into queryplan/,
 * append its name to demo.qe_config and add it to the list. The failure cases check the single
 * critical message recorded and that no plan or index change results. Each test builds its tree
 * before the window, because the window already reads the index when it is constructed.
 */
#include "LauncherTestTree.h"
#include "MainWin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QtTest>

#include <memory>

// The launcher window: its start-up state, the choices that build the default name and pick
// the template, and how a save turns a template into a plan.
class tst_MainWin : public QObject
{
    Q_OBJECT

private slots:
    void startupState();
    void startupWithoutIndex();
    void choicesGiveNameTemplateAndValues_data();
    void choicesGiveNameTemplateAndValues();
    void evolutionClickedTwiceStaysOn();
    void switchingSourceReplacesTypedName();
    void planGetsTextsAsTyped();
    void failedCheckWritesNothing();
    void templateProblems_data();
    void templateProblems();
    void refreshReadsIndexAgain();
    void selectingPlanShowsItsPath();
};

// Finds a child by object name. When none matches, it warns with the name and returns null.
template<typename T>
static T *child(QObject *window, const char *name)
{
    T *found = window->findChild<T *>(QLatin1String(name));
    if (!found)
        qWarning("no %s", name);
    return found;
}

// Reads the list view's model row by row as display text. A null model yields an empty list.
static QStringList listed(MainWin &window)
{
    QAbstractItemModel *model = child<QListView>(&window, "listView")->model();
    QStringList names;
    for (int row = 0; model && row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

// Checks the window as built: its size, item texts, group titles, tab, bars, layout nesting,
// spacing and margins, and its own signals and slots.
void tst_MainWin::startupState()
{
    LauncherTestTree tree;
    CriticalMessageRecorder recorder;
    MainWin window;

    QCOMPARE(recorder.messages, QList<Message>());
    QCOMPARE(window.objectName(), QStringLiteral("MainWin"));
    QCOMPARE(window.windowTitle(), QStringLiteral("MainWin"));
    QCOMPARE(window.size(), QSize(673, 616));

    auto *combo = child<QComboBox>(&window, "dataSourceComBox");
    QVERIFY(combo);
    QCOMPARE(combo->count(), 3);
    QCOMPARE(combo->itemText(0), QStringLiteral("ORCL"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Traffic"));
    QCOMPARE(combo->itemText(2), QStringLiteral("Earthquake"));
    QCOMPARE(combo->currentIndex(), 0);

    QVERIFY(child<QRadioButton>(&window, "rbt_noEvo")->isChecked());
    QVERIFY(!child<QRadioButton>(&window, "rbt_evo")->isChecked());
    QVERIFY(!child<QCheckBox>(&window, "cbox_sum")->isChecked());
    QCOMPARE(child<QLineEdit>(&window, "editWindowSize")->text(), QStringLiteral("1000"));
    QCOMPARE(child<QLineEdit>(&window, "editSlideSize")->text(), QStringLiteral("100"));
    QCOMPARE(child<QLineEdit>(&window, "editRangeThres")->text(), QStringLiteral("0.02"));
    QCOMPARE(child<QLineEdit>(&window, "editCountThres")->text(), QStringLiteral("10"));
    // With ORCL and neither option set, the default name is built as "<source>_no_Evo_no_Sum.txt".
    QCOMPARE(child<QLineEdit>(&window, "lEditSaveFileName")->text(), QStringLiteral("ORCL_no_Evo_no_Sum.txt"));
    QCOMPARE(listed(window), QStringList());

    // These texts are read through the generic "text" property, so radio buttons, check boxes,
    // labels and push buttons can share one loop.
    const QList<QPair<const char *, QString>> texts = {
        {"rbt_noEvo", "No Evolution"},
        {"rbt_evo", "Evolution"},
        {"cbox_sum", "With summarization and matching"},
        {"label", "Window Size: "},
        {"label_2", "Slide Size: "},
        {"label_3", "Range Threshold: "},
        {"label_4", "Count Threshold: "},
        {"label_5", "Save Quey Plan As: "},
        {"pbt_save", "Save"},
        {"pbt_refresh", "Refresh"},
        {"pbt_remove", "Remove"},
        {"pbt_launch", "Launch Stream Engine"},
    };
    for (const auto &[name, text] : texts) {
        QObject *widget = window.findChild<QObject *>(QLatin1String(name));
        QVERIFY2(widget, name);
        QCOMPARE(widget->property("text").toString(), text);
    }
    const QList<QPair<const char *, QString>> titles = {
        {"groupBox", "Select Data Source"},
        {"groupBox_2", "Config Query Plan"},
        {"groupBox_3", "Query Plan Parameters"},
        {"groupBox_4", "Manage Query Plans"},
    };
    for (const auto &[name, title] : titles)
        QCOMPARE(child<QGroupBox>(&window, name)->title(), title);

    auto *tabs = child<QTabWidget>(&window, "tabWidget");
    QCOMPARE(tabs->count(), 1);
    QCOMPARE(tabs->currentIndex(), 0);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Config Query Engine"));
    QCOMPARE(tabs->widget(0)->objectName(), QStringLiteral("tab"));

    QCOMPARE(window.menuBar()->objectName(), QStringLiteral("menuBar"));
    QCOMPARE(window.menuBar()->actions().size(), 0);
    QCOMPARE(window.statusBar()->objectName(), QStringLiteral("statusBar"));
    auto *toolBar = child<QToolBar>(&window, "mainToolBar");
    QCOMPARE(window.toolBarArea(toolBar), Qt::TopToolBarArea);
    QCOMPARE(window.centralWidget()->objectName(), QStringLiteral("centralWidget"));

    // Each of these twelve layouts must use spacing 6 and margins of 11 on every side.
    for (const char *name : {"verticalLayout", "verticalLayout_2", "horizontalLayout_2", "verticalLayout_3",
                             "horizontalLayout", "horizontalLayout_3", "gridLayout", "gridLayout_2",
                             "horizontalLayout_4", "horizontalLayout_5", "verticalLayout_4", "verticalLayout_5"}) {
        auto *layout = child<QLayout>(&window, name);
        QVERIFY2(layout, name);
        QCOMPARE(layout->spacing(), 6);
        QCOMPARE(layout->contentsMargins(), QMargins(11, 11, 11, 11));
    }
    // Lists each layout's items in order. Each item is read as a widget to take its object name.
    const QList<QPair<const char *, QStringList>> holds = {
        {"verticalLayout", {"tabWidget", "groupBox_4", "pbt_launch"}},
        {"verticalLayout_2", {"widget", "groupBox_3", "cbox_sum", "widget_4"}},
        {"horizontalLayout_2", {"groupBox", "groupBox_2"}},
        {"verticalLayout_3", {"dataSourceComBox"}},
        {"horizontalLayout", {"rbt_noEvo", "rbt_evo"}},
        {"horizontalLayout_3", {"widget_2", "widget_3"}},
        {"horizontalLayout_4", {"label_5", "lEditSaveFileName", "pbt_save"}},
        {"horizontalLayout_5", {"widget_5", "widget_6"}},
        {"verticalLayout_4", {"listView"}},
        {"verticalLayout_5", {"pbt_refresh", "pbt_remove"}},
    };
    for (const auto &[name, widgets] : holds) {
        auto *layout = child<QLayout>(&window, name);
        QStringList held;
        for (int i = 0; i < layout->count(); ++i)
            held << layout->itemAt(i)->widget()->objectName();
        QCOMPARE(held, widgets);
    }
    // Gives the object name of the widget in one cell of a grid layout. Both grids pair a label in
    // column 0 with its line edit in column 1.
    auto gridCell = [&](const char *grid, int row, int column) {
        return child<QGridLayout>(&window, grid)->itemAtPosition(row, column)->widget()->objectName();
    };
    QCOMPARE(gridCell("gridLayout", 0, 0), QStringLiteral("label"));
    QCOMPARE(gridCell("gridLayout", 0, 1), QStringLiteral("editWindowSize"));
    QCOMPARE(gridCell("gridLayout", 1, 0), QStringLiteral("label_2"));
    QCOMPARE(gridCell("gridLayout", 1, 1), QStringLiteral("editSlideSize"));
    QCOMPARE(gridCell("gridLayout_2", 0, 0), QStringLiteral("label_3"));
    QCOMPARE(gridCell("gridLayout_2", 0, 1), QStringLiteral("editRangeThres"));
    QCOMPARE(gridCell("gridLayout_2", 1, 0), QStringLiteral("label_4"));
    QCOMPARE(gridCell("gridLayout_2", 1, 1), QStringLiteral("editCountThres"));
    // The menu bar spans the full 673-pixel width and is 26 pixels high.
    QCOMPARE(window.menuBar()->geometry(), QRect(0, 0, 673, 26));

    // Starting at methodOffset leaves out the inherited QMainWindow methods, so only MainWin's own
    // signal and slots are listed, in the order they are declared.
    const QMetaObject *meta = window.metaObject();
    QStringList methods;
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
        methods << QString::fromLatin1(meta->method(i).methodSignature());
    QCOMPARE(methods, QStringList({"sigUpdateAllViews()", "onListSelected(QModelIndex)", "updateAllViews()",
                                   "onSave()", "onRefresh()", "onRemove()", "dataSourceSwitched(int)",
                                   "onRbtEvo(bool)", "onRbtNoEvo()", "onCBox(bool)", "onLaunchClicked()"}));
}

// With demo.qe_config removed, construction reports one "File Open Error!" whose text is the open
// failure's message. The list still gets a model and stays empty. A later save still writes the
// plan, but reports the same error again and does not create the index.
void tst_MainWin::startupWithoutIndex()
{
    LauncherTestTree tree;
    QVERIFY(QFile::remove(tree.path("kestrune_query_engine/demo.qe_config")));
    CriticalMessageRecorder recorder;
    MainWin window;

    QCOMPARE(recorder.takeAll(), QList<Message>({{"File Open Error!", "No such file or directory"}}));
    QVERIFY(child<QListView>(&window, "listView")->model());
    QCOMPARE(listed(window), QStringList());

    // Still usable: a save writes its plan, and says the index is missing.
    child<QPushButton>(&window, "pbt_save")->click();
    QVERIFY(tree.planExists("ORCL_no_Evo_no_Sum.txt"));
    QCOMPARE(recorder.takeAll(), QList<Message>({{"File Open Error!", "No such file or directory"}}));
    QVERIFY(!tree.exists("kestrune_query_engine/demo.qe_config"));
}

// Each row maps one combination of choices to the expected default name, template file, and the
// values that fill the source, schema and output placeholders. The template depends only on the
// source and on summarization: ORCL and Traffic use dim_3, Earthquake uses dim_4, with a sum or
// no_sum suffix. Evolution only changes outputmode from 0 to 1. Each source fixes its own source
// name and schema id.
void tst_MainWin::choicesGiveNameTemplateAndValues_data()
{
    QTest::addColumn<int>("source");
    QTest::addColumn<bool>("evolution");
    QTest::addColumn<bool>("summarize");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("templateFile");
    QTest::addColumn<QString>("sourceName");
    QTest::addColumn<QString>("schemaId");
    QTest::addColumn<QString>("outputMode");

    QTest::newRow("ORCL") << 0 << false << false << "ORCL_no_Evo_no_Sum.txt" << "dim_3_no_sum.txt" << "data/ORCL.txt" << "1" << "0";
    QTest::newRow("ORCL sum") << 0 << false << true << "ORCL_no_Evo_with_Sum.txt" << "dim_3_sum.txt" << "data/ORCL.txt" << "1" << "0";
    QTest::newRow("ORCL evo") << 0 << true << false << "ORCL_Evo_no_Sum.txt" << "dim_3_no_sum.txt" << "data/ORCL.txt" << "1" << "1";
    QTest::newRow("ORCL evo sum") << 0 << true << true << "ORCL_Evo_with_Sum.txt" << "dim_3_sum.txt" << "data/ORCL.txt" << "1" << "1";
    QTest::newRow("Traffic") << 1 << false << false << "Traffic_no_Evo_no_Sum.txt" << "dim_3_no_sum.txt" << "RealTraffic" << "20" << "0";
    QTest::newRow("Traffic sum") << 1 << false << true << "Traffic_no_Evo_with_Sum.txt" << "dim_3_sum.txt" << "RealTraffic" << "20" << "0";
    QTest::newRow("Traffic evo") << 1 << true << false << "Traffic_Evo_no_Sum.txt" << "dim_3_no_sum.txt" << "RealTraffic" << "20" << "1";
    QTest::newRow("Traffic evo sum") << 1 << true << true << "Traffic_Evo_with_Sum.txt" << "dim_3_sum.txt" << "RealTraffic" << "20" << "1";
    QTest::newRow("Earthquake") << 2 << false << false << "Earthquake_no_Evo_no_Sum.txt" << "dim_4_no_sum.txt" << "RealEarthquake" << "23" << "0";
    QTest::newRow("Earthquake sum") << 2 << false << true << "Earthquake_no_Evo_with_Sum.txt" << "dim_4_sum.txt" << "RealEarthquake" << "23" << "0";
    QTest::newRow("Earthquake evo") << 2 << true << false << "Earthquake_Evo_no_Sum.txt" << "dim_4_no_sum.txt" << "RealEarthquake" << "23" << "1";
    QTest::newRow("Earthquake evo sum") << 2 << true << true << "Earthquake_Evo_with_Sum.txt" << "dim_4_sum.txt" << "RealEarthquake" << "23" << "1";
}

// Sets the choices through the widgets so that the window's own slots run. setCurrentIndex(0)
// emits nothing, because index 0 is already current, so the ORCL rows rely on the start-up state.
void tst_MainWin::choicesGiveNameTemplateAndValues()
{
    QFETCH(int, source);
    QFETCH(bool, evolution);
    QFETCH(bool, summarize);
    QFETCH(QString, name);
    QFETCH(QString, templateFile);

    LauncherTestTree tree;
    CriticalMessageRecorder recorder;
    MainWin window;
    child<QComboBox>(&window, "dataSourceComBox")->setCurrentIndex(source);
    if (evolution)
        child<QRadioButton>(&window, "rbt_evo")->click();
    if (summarize)
        child<QCheckBox>(&window, "cbox_sum")->click();
    QCOMPARE(child<QLineEdit>(&window, "lEditSaveFileName")->text(), name);

    child<QPushButton>(&window, "pbt_save")->click();
    QCOMPARE(recorder.messages, QList<Message>());

    // Every byte of the chosen template, each placeholder filled once.
    QByteArray expected = tree.read("kestrune_query_engine/template/" + templateFile);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(expected.count('\n'), expected.count("\r\n")); // installed with CR LF line ends
    QFETCH(QString, sourceName);
    QFETCH(QString, schemaId);
    QFETCH(QString, outputMode);
    expected.replace("??SourceName", sourceName.toLatin1())
        .replace("??SchemaId", schemaId.toLatin1())
        .replace("??outputmode", outputMode.toLatin1())
        .replace("??windowSize", "1000")
        .replace("??slideSize", "100")
        .replace("??rangeThreshold", "0.02")
        .replace("??countThreshold", "10");
    QCOMPARE(tree.plan(name), expected);
    QVERIFY(!expected.contains("??"));
    // After the first save the index holds the count 1 and the new name, with no CR LF at the end.
    QCOMPARE(tree.index(), "NumberOfQueriesInLibrary=1\r\n" + name.toLatin1());
    QCOMPARE(listed(window), QStringList{name});
}

// Clicking the already checked evolution button again leaves it checked and still rebuilds the
// default name, replacing the typed "mine.txt". Going back to no evolution switches the name back.
void tst_MainWin::evolutionClickedTwiceStaysOn()
{
    LauncherTestTree tree;
    CriticalMessageRecorder recorder;
    MainWin window;
    auto *name = child<QLineEdit>(&window, "lEditSaveFileName");
    auto *evolution = child<QRadioButton>(&window, "rbt_evo");

    evolution->click();
    name->setText(QStringLiteral("mine.txt"));
    evolution->click();
    QVERIFY(evolution->isChecked());
    QCOMPARE(name->text(), QStringLiteral("ORCL_Evo_no_Sum.txt"));

    child<QRadioButton>(&window, "rbt_noEvo")->click();
    QCOMPARE(name->text(), QStringLiteral("ORCL_no_Evo_no_Sum.txt"));
}

// Changing the source, or toggling summarization, overwrites a typed name with the default for the
// new choices.
void tst_MainWin::switchingSourceReplacesTypedName()
{
    LauncherTestTree tree;
    CriticalMessageRecorder recorder;
    MainWin window;
    auto *name = child<QLineEdit>(&window, "lEditSaveFileName");

    name->setText(QStringLiteral("mine.txt"));
    child<QComboBox>(&window, "dataSourceComBox")->setCurrentIndex(2);
    QCOMPARE(name->text(), QStringLiteral("Earthquake_no_Evo_no_Sum.txt"));

    name->setText(QStringLiteral("mine.txt"));
    child<QCheckBox>(&window, "cbox_sum")->click();
    QCOMPARE(name->text(), QStringLiteral("Earthquake_no_Evo_with_Sum.txt"));
}

// The parameter texts go into the plan as typed, not as parsed numbers: the leading zero, the
// trailing zero and the plus sign all stay. Each key is matched with CR LF on both sides, so a
// whole line must match.
void tst_MainWin::planGetsTextsAsTyped()
{
    LauncherTestTree tree;
    CriticalMessageRecorder recorder;
    MainWin window;
    child<QLineEdit>(&window, "editWindowSize")->setText(QStringLiteral("02000"));
    child<QLineEdit>(&window, "editSlideSize")->setText(QStringLiteral("2000"));
    child<QLineEdit>(&window, "editRangeThres")->setText(QStringLiteral("0.020"));
    child<QLineEdit>(&window, "editCountThres")->setText(QStringLiteral("+7"));
    child<QLineEdit>(&window, "lEditSaveFileName")->setText(QStringLiteral("typed.txt"));

    child<QPushButton>(&window, "pbt_save")->click();
    QCOMPARE(recorder.messages, QList<Message>());
    const QByteArray plan = tree.plan("typed.txt");
    QVERIFY2(plan.contains("\r\nwindow_size=02000\r\n"), plan);
    QVERIFY2(plan.contains("\r\nslide_size=2000\r\n"), plan);
    QVERIFY2(plan.contains("\r\nrange_threshold=0.020\r\n"), plan);
    QVERIFY2(plan.contains("\r\ncount_threshold=+7\r\n"), plan);
}

// A slide size larger than the window size stops the save with one "Parameter Setting Error". No
// plan is written, the index keeps its zero count, and the typed slide size stays in place.
void tst_MainWin::failedCheckWritesNothing()
{
    LauncherTestTree tree;
    CriticalMessageRecorder recorder;
    MainWin window;
    child<QLineEdit>(&window, "editWindowSize")->setText(QStringLiteral("100"));
    child<QLineEdit>(&window, "editSlideSize")->setText(QStringLiteral("200"));

    child<QPushButton>(&window, "pbt_save")->click();
    QCOMPARE(recorder.takeAll(), QList<Message>({{"Parameter Setting Error", "Slide size must be smaller than window size"}}));
    QVERIFY(!tree.planExists("ORCL_no_Evo_no_Sum.txt"));
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=0"));
    QCOMPARE(listed(window), QStringList());
    QCOMPARE(child<QLineEdit>(&window, "editSlideSize")->text(), QStringLiteral("200"));

    // Corrected, the next save starts from a fresh template.
    child<QLineEdit>(&window, "editSlideSize")->setText(QStringLiteral("50"));
    child<QPushButton>(&window, "pbt_save")->click();
    QCOMPARE(recorder.takeAll(), QList<Message>());
    QVERIFY(tree.plan("ORCL_no_Evo_no_Sum.txt").contains("\r\nsource=data/ORCL.txt\r\n"));
}

// Each row breaks the ORCL default template dim_3_no_sum.txt in a different way and gives the
// expected title and the start of the message. A missing file or missing folder gives text ending
// in a full stop. A path that is a directory gives a colon and CR LF followed by a reason. An
// empty template gives "File Reading Error", and its empty expected text matches any message.
void tst_MainWin::templateProblems_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");

    QTest::newRow("template missing") << "missing" << "File Missing" << "cannot locate installed file.";
    QTest::newRow("template directory missing") << "no directory" << "File Missing" << "cannot locate installed file.";
    QTest::newRow("template cannot be opened") << "directory" << "File Missing" << "cannot locate installed file:\r\n";
    QTest::newRow("template empty") << "empty" << "File Reading Error" << "";
}

void tst_MainWin::templateProblems()
{
    QFETCH(QString, problem);
    QFETCH(QString, title);
    QFETCH(QString, text);

    LauncherTestTree tree;
    const QString templatePath = tree.path("kestrune_query_engine/template/dim_3_no_sum.txt");
    // The row's problem is set up before the window is created: the file is removed, the whole
    // template folder is removed, a directory is put at the file's path, or the file is truncated
    // to zero bytes.
    if (problem == "missing") {
        QVERIFY(QFile::remove(templatePath));
    } else if (problem == "no directory") {
        QVERIFY(QDir(tree.path("kestrune_query_engine/template")).removeRecursively());
    } else if (problem == "directory") {
        QVERIFY(QFile::remove(templatePath));
        QVERIFY(QDir().mkpath(templatePath));
    } else {
        QVERIFY(tree.write("kestrune_query_engine/template/dim_3_no_sum.txt", QByteArray()));
    }

    CriticalMessageRecorder recorder;
    MainWin window;
    child<QPushButton>(&window, "pbt_save")->click();
    QCOMPARE(recorder.messages.size(), 1);
    QCOMPARE(recorder.messages.first().first, title);
    QVERIFY2(recorder.messages.first().second.startsWith(text), qPrintable(recorder.messages.first().second));
    // Only in the directory case must reason text follow the expected prefix.
    if (problem == "directory")
        QVERIFY(recorder.messages.first().second.size() > text.size());
    // Whatever the problem, no plan is written and the index keeps its zero count.
    QVERIFY(!tree.planExists("ORCL_no_Evo_no_Sum.txt"));
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=0"));
}

// The index is rewritten after the window has read it at start-up, so the list stays empty until
// Refresh reads it again. The following save continues from the refreshed count of 2: it writes 3
// and appends its name after the existing names. Removing the index and refreshing again reports
// the open error and empties the list.
void tst_MainWin::refreshReadsIndexAgain()
{
    LauncherTestTree tree;
    CriticalMessageRecorder recorder;
    MainWin window;
    QVERIFY(tree.write("kestrune_query_engine/demo.qe_config", "NumberOfQueriesInLibrary=2\r\nx.txt\r\ny.txt"));
    QCOMPARE(listed(window), QStringList());

    child<QPushButton>(&window, "pbt_refresh")->click();
    QCOMPARE(listed(window), QStringList({"x.txt", "y.txt"}));

    // The count read is the one the next save continues from.
    child<QPushButton>(&window, "pbt_save")->click();
    QCOMPARE(tree.index(), QByteArray("NumberOfQueriesInLibrary=3\r\nx.txt\r\ny.txt\r\nORCL_no_Evo_no_Sum.txt"));

    QVERIFY(QFile::remove(tree.path("kestrune_query_engine/demo.qe_config")));
    child<QPushButton>(&window, "pbt_refresh")->click();
    QCOMPARE(recorder.takeAll(), QList<Message>({{"File Open Error!", "No such file or directory"}}));
    QCOMPARE(listed(window), QStringList());
}

// The window must be shown and exposed so that the viewport has geometry for visualRect. A real
// mouse click on the second row selects it, and the status bar then shows that plan's path
// relative to the launcher/ folder.
void tst_MainWin::selectingPlanShowsItsPath()
{
    LauncherTestTree tree("NumberOfQueriesInLibrary=2\r\nx.txt\r\ny.txt");
    CriticalMessageRecorder recorder;
    MainWin window;
    auto *list = child<QListView>(&window, "listView");
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QModelIndex second = list->model()->index(1, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualRect(second).center());
    QCOMPARE(list->selectionModel()->selectedIndexes(), QModelIndexList{second});
    QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("../kestrune_query_engine/queryplan/y.txt"));
    QCOMPARE(recorder.messages, QList<Message>());
}

QTEST_MAIN(tst_MainWin)
#include "tst_mainwin.moc"
