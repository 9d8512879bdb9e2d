#pragma once

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLayout;
class QLineEdit;
class QListView;
class QMainWindow;
class QMenuBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QTabWidget;
class QToolBar;
class QVBoxLayout;
class QWidget;

// Every widget and layout of the launcher window, in the order setupForm creates them. The
// window owns them through Qt parenthood; this structure only points at them.
struct MainWinForm
{
    QWidget *centralWidget = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QTabWidget *tabWidget = nullptr;
    QWidget *tab = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QWidget *widget = nullptr;
    QHBoxLayout *horizontalLayout_2 = nullptr;
    QGroupBox *groupBox = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;
    QComboBox *dataSourceComBox = nullptr;
    QGroupBox *groupBox_2 = nullptr;
    QHBoxLayout *horizontalLayout = nullptr;
    QRadioButton *rbt_noEvo = nullptr;
    QRadioButton *rbt_evo = nullptr;
    QGroupBox *groupBox_3 = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QWidget *widget_2 = nullptr;
    QGridLayout *gridLayout = nullptr;
    QLabel *label = nullptr;
    QLineEdit *editWindowSize = nullptr;
    QLabel *label_2 = nullptr;
    QLineEdit *editSlideSize = nullptr;
    QWidget *widget_3 = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QLabel *label_3 = nullptr;
    QLabel *label_4 = nullptr;
    QLineEdit *editCountThres = nullptr;
    QLineEdit *editRangeThres = nullptr;
    QCheckBox *cbox_sum = nullptr;
    QWidget *widget_4 = nullptr;
    QHBoxLayout *horizontalLayout_4 = nullptr;
    QLabel *label_5 = nullptr;
    QLineEdit *lEditSaveFileName = nullptr;
    QPushButton *pbt_save = nullptr;
    QGroupBox *groupBox_4 = nullptr;
    QHBoxLayout *horizontalLayout_5 = nullptr;
    QWidget *widget_5 = nullptr;
    QVBoxLayout *verticalLayout_4 = nullptr;
    QListView *listView = nullptr;
    QWidget *widget_6 = nullptr;
    QVBoxLayout *verticalLayout_5 = nullptr;
    QPushButton *pbt_refresh = nullptr;
    QPushButton *pbt_remove = nullptr;
    QPushButton *pbt_launch = nullptr;
    QMenuBar *menuBar = nullptr;
    QToolBar *mainToolBar = nullptr;
    QStatusBar *statusBar = nullptr;

    // Builds the widgets into window, then sets their texts with retranslateForm.
    void setupForm(QMainWindow *window);
    // Sets every title and text, the data-source items and the default parameter texts.
    void retranslateForm(QMainWindow *window);
};
