#pragma once

#include <QByteArray>
#include <QMainWindow>
#include <QModelIndex>
#include <QString>
#include <QStringList>

#include <memory>

#include "LauncherSettings.h"

class QFile;
class QProcess;
class QStringListModel;
struct MainWinForm;

// The launcher window: configures a query plan, saves it from the query engine's template into
// the plan library, lists and removes saved plans, and starts the three engines. Every error a
// user must see goes through showCriticalMessage.
class MainWin : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWin(QWidget *parent = nullptr);
    ~MainWin() override;

signals:
    void sigUpdateAllViews();

public slots:
    // Shows the file path of the clicked plan in the status bar.
    void onListSelected(const QModelIndex &index);
    void updateAllViews();
    void onSave();
    // Reads the library index again and shows its list.
    void onRefresh();
    void onRemove();
    void dataSourceSwitched(int index);
    void onRbtEvo(bool checked);
    void onRbtNoEvo();
    void onCBox(bool checked);
    void onLaunchClicked();

private:
    void updateDefaultFileName();
    bool checkAndFillParameters();
    bool readTemplate();
    void replacePlaceholder(const QByteArray &placeholder, const QString &value, int position);
    void fillPlaceholder(const char *placeholder, const QString &value);
    bool writePlanFile();
    void loadLibrary();
    bool writeLibraryIndex();
    void removePlanFile(const QString &name);
    QProcess *startEngine(const LauncherSettings::EngineProgram &engine);
    static void stopEngine(QProcess *process);

    MainWinForm *form = nullptr;
    QProcess *sourceEngineProcess = nullptr;
    QProcess *visualEngineProcess = nullptr;
    QProcess *queryEngineProcess = nullptr;
    QStringList planNames;
    std::unique_ptr<QFile> indexFile;
    std::unique_ptr<QFile> planFile;
    QByteArray indexBytes;
    QByteArray planBytes;
    std::unique_ptr<QStringListModel> planListModel;
    QByteArray countPrefix; // the index's bytes up to and including the "=" of the count
    int countValuePos = 0;
    int countLineEnd = -1;
    int planCount = 0;
    QString sourceLabel;
    QString sourceName;
    QString schemaId;
    QString planFileName;
    bool summarize = false;
    bool evolution = false;
};
