/*
 * Builds the launcher window's widget tree in code. setupForm creates each widget and layout with
 * an object name and a parent, places it in its layout, installs the central widget, menu bar,
 * toolbar and status bar, and only then calls retranslateForm, which sets every visible text. All
 * texts go through one translate helper with the context "MainWin". The order of the data-source
 * items that retranslateForm adds is the index order that dataSourceAt in QueryPlanParameters.cpp
 * uses, so the two lists must change together.
 */
#include "MainWinForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {
constexpr int windowWidth = 673;
constexpr int windowHeight = 616;
constexpr int menuBarHeight = 26;
constexpr int layoutSpacing = 6;
constexpr int layoutMargin = 11;

// Creates a widget, layout or bar with the given parent, so Qt parenthood owns it, and names it so
// it can be found with findChild.
template<typename T, typename Parent>
T *make(Parent *parent, const char *objectName)
{
    auto *object = new T(parent);
    object->setObjectName(QString::fromLatin1(objectName));
    return object;
}

// Passing the owning widget to a layout's constructor installs the layout on that widget. Every
// layout gets the same 6-pixel spacing and 11-pixel margins on all four sides.
template<typename Layout>
Layout *makeLayout(QWidget *owner, const char *objectName)
{
    auto *layout = make<Layout>(owner, objectName);
    layout->setSpacing(layoutSpacing);
    layout->setContentsMargins(layoutMargin, layoutMargin, layoutMargin, layoutMargin);
    return layout;
}

// Free helper, because MainWinForm is not a QObject and has no tr of its own. It looks texts up
// under the "MainWin" context rather than under the structure's name.
QString tr(const char *text)
{
    return QCoreApplication::translate("MainWin", text);
}
} // namespace

void MainWinForm::setupForm(QMainWindow *window)
{
    // A name the caller has already given the window is kept.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("MainWin"));
    window->resize(windowWidth, windowHeight);

    centralWidget = make<QWidget>(window, "centralWidget");
    verticalLayout = makeLayout<QVBoxLayout>(centralWidget, "verticalLayout");
    tabWidget = make<QTabWidget>(centralWidget, "tabWidget");
    // The tab starts without a parent. The addTab call further down reparents it into tabWidget.
    tab = make<QWidget>(static_cast<QWidget *>(nullptr), "tab");
    verticalLayout_2 = makeLayout<QVBoxLayout>(tab, "verticalLayout_2");
    widget = make<QWidget>(tab, "widget");
    horizontalLayout_2 = makeLayout<QHBoxLayout>(widget, "horizontalLayout_2");
    groupBox = make<QGroupBox>(widget, "groupBox");
    verticalLayout_3 = makeLayout<QVBoxLayout>(groupBox, "verticalLayout_3");
    dataSourceComBox = make<QComboBox>(groupBox, "dataSourceComBox");
    verticalLayout_3->addWidget(dataSourceComBox);
    horizontalLayout_2->addWidget(groupBox);

    groupBox_2 = make<QGroupBox>(widget, "groupBox_2");
    horizontalLayout = makeLayout<QHBoxLayout>(groupBox_2, "horizontalLayout");
    rbt_noEvo = make<QRadioButton>(groupBox_2, "rbt_noEvo");
    // No Evolution is preselected. Both radio buttons share groupBox_2 as parent, so they are
    // mutually exclusive.
    rbt_noEvo->setChecked(true);
    horizontalLayout->addWidget(rbt_noEvo);
    rbt_evo = make<QRadioButton>(groupBox_2, "rbt_evo");
    horizontalLayout->addWidget(rbt_evo);
    horizontalLayout_2->addWidget(groupBox_2);
    verticalLayout_2->addWidget(widget);

    groupBox_3 = make<QGroupBox>(tab, "groupBox_3");
    horizontalLayout_3 = makeLayout<QHBoxLayout>(groupBox_3, "horizontalLayout_3");
    widget_2 = make<QWidget>(groupBox_3, "widget_2");
    gridLayout = makeLayout<QGridLayout>(widget_2, "gridLayout");
    label = make<QLabel>(widget_2, "label");
    // Grid arguments are row then column: labels go in column 0 and edits in column 1.
    gridLayout->addWidget(label, 0, 0);
    editWindowSize = make<QLineEdit>(widget_2, "editWindowSize");
    gridLayout->addWidget(editWindowSize, 0, 1);
    label_2 = make<QLabel>(widget_2, "label_2");
    gridLayout->addWidget(label_2, 1, 0);
    editSlideSize = make<QLineEdit>(widget_2, "editSlideSize");
    gridLayout->addWidget(editSlideSize, 1, 1);
    horizontalLayout_3->addWidget(widget_2);

    widget_3 = make<QWidget>(groupBox_3, "widget_3");
    gridLayout_2 = makeLayout<QGridLayout>(widget_3, "gridLayout_2");
    label_3 = make<QLabel>(widget_3, "label_3");
    gridLayout_2->addWidget(label_3, 0, 0);
    label_4 = make<QLabel>(widget_3, "label_4");
    gridLayout_2->addWidget(label_4, 1, 0);
    // The count edit is created before the range edit, but the grid cells decide placement. Count
    // goes to row 1 beside label_4 and range to row 0 beside label_3.
    editCountThres = make<QLineEdit>(widget_3, "editCountThres");
    gridLayout_2->addWidget(editCountThres, 1, 1);
    editRangeThres = make<QLineEdit>(widget_3, "editRangeThres");
    gridLayout_2->addWidget(editRangeThres, 0, 1);
    horizontalLayout_3->addWidget(widget_3);
    verticalLayout_2->addWidget(groupBox_3);

    cbox_sum = make<QCheckBox>(tab, "cbox_sum");
    verticalLayout_2->addWidget(cbox_sum);

    widget_4 = make<QWidget>(tab, "widget_4");
    horizontalLayout_4 = makeLayout<QHBoxLayout>(widget_4, "horizontalLayout_4");
    label_5 = make<QLabel>(widget_4, "label_5");
    horizontalLayout_4->addWidget(label_5);
    lEditSaveFileName = make<QLineEdit>(widget_4, "lEditSaveFileName");
    horizontalLayout_4->addWidget(lEditSaveFileName);
    pbt_save = make<QPushButton>(widget_4, "pbt_save");
    horizontalLayout_4->addWidget(pbt_save);
    verticalLayout_2->addWidget(widget_4);

    tabWidget->addTab(tab, QString());
    verticalLayout->addWidget(tabWidget);

    groupBox_4 = make<QGroupBox>(centralWidget, "groupBox_4");
    horizontalLayout_5 = makeLayout<QHBoxLayout>(groupBox_4, "horizontalLayout_5");
    widget_5 = make<QWidget>(groupBox_4, "widget_5");
    verticalLayout_4 = makeLayout<QVBoxLayout>(widget_5, "verticalLayout_4");
    listView = make<QListView>(widget_5, "listView");
    verticalLayout_4->addWidget(listView);
    horizontalLayout_5->addWidget(widget_5);
    widget_6 = make<QWidget>(groupBox_4, "widget_6");
    verticalLayout_5 = makeLayout<QVBoxLayout>(widget_6, "verticalLayout_5");
    pbt_refresh = make<QPushButton>(widget_6, "pbt_refresh");
    verticalLayout_5->addWidget(pbt_refresh);
    pbt_remove = make<QPushButton>(widget_6, "pbt_remove");
    verticalLayout_5->addWidget(pbt_remove);
    horizontalLayout_5->addWidget(widget_6);
    verticalLayout->addWidget(groupBox_4);

    pbt_launch = make<QPushButton>(centralWidget, "pbt_launch");
    verticalLayout->addWidget(pbt_launch);

    window->setCentralWidget(centralWidget);
    menuBar = make<QMenuBar>(window, "menuBar");
    // The menu bar spans the full 673-pixel window width at a height of 26.
    menuBar->setGeometry(QRect(0, 0, windowWidth, menuBarHeight));
    window->setMenuBar(menuBar);
    mainToolBar = make<QToolBar>(window, "mainToolBar");
    window->addToolBar(Qt::TopToolBarArea, mainToolBar);
    statusBar = make<QStatusBar>(window, "statusBar");
    window->setStatusBar(statusBar);

    // Must run after every widget above exists, because retranslateForm dereferences all of the
    // pointers.
    retranslateForm(window);

    tabWidget->setCurrentIndex(0);
}

void MainWinForm::retranslateForm(QMainWindow *window)
{
    window->setWindowTitle(tr("MainWin"));
    groupBox->setTitle(tr("Select Data Source"));
    // Clearing first lets retranslateForm run again without duplicating the three items.
    dataSourceComBox->clear();
    // Item i must be entry i of dataSources: 0 ORCL, 1 Traffic, 2 Earthquake.
    dataSourceComBox->addItems({tr("ORCL"), tr("Traffic"), tr("Earthquake")});
    groupBox_2->setTitle(tr("Config Query Plan"));
    rbt_noEvo->setText(tr("No Evolution"));
    rbt_evo->setText(tr("Evolution"));
    groupBox_3->setTitle(tr("Query Plan Parameters"));
    label->setText(tr("Window Size: "));
    // The default texts pass planParameterError. For window 1000, slide 100, range 0.02 and count
    // 10, each check holds (1000 ≥ 100, range in [0,1], 1000 ≥ 10), so a save works without any
    // edits.
    editWindowSize->setText(tr("1000"));
    label_2->setText(tr("Slide Size: "));
    editSlideSize->setText(tr("100"));
    label_3->setText(tr("Range Threshold: "));
    label_4->setText(tr("Count Threshold: "));
    editCountThres->setText(tr("10"));
    editRangeThres->setText(tr("0.02"));
    cbox_sum->setText(tr("With summarization and matching"));
    label_5->setText(tr("Save Quey Plan As: "));
    pbt_save->setText(tr("Save"));
    // The tab's index is looked up rather than assumed to be 0.
    tabWidget->setTabText(tabWidget->indexOf(tab), tr("Config Query Engine"));
    groupBox_4->setTitle(tr("Manage Query Plans"));
    pbt_refresh->setText(tr("Refresh"));
    pbt_remove->setText(tr("Remove"));
    pbt_launch->setText(tr("Launch Stream Engine"));
}
