/*
 * The launcher's main window builds query-plan files from templates, keeps the library index in
 * step with them and starts and stops the three engines. A save runs readTemplate to load
 * planBytes, checkAndFillParameters to fill its placeholders, writePlanFile, and then rewrites the
 * index from planCount and planNames. loadLibrary fills those fields and countPrefix from the
 * index file; onSave and onRemove change the fields and compose indexBytes from them. Engine
 * processes are children of the window, and the destructor stops every one still present.
 */
#include "MainWin.h"

#include "CriticalMessage.h"
#include "FileWriting.h"
#include "LibraryIndex.h"
#include "MainWinForm.h"
#include "QueryPlanParameters.h"
#include "QueryPlanTemplate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStatusBar>
#include <QStringListModel>

#include <cerrno>

using namespace LauncherSettings;

// loadLibrary runs before updateDefaultFileName, so the plan list and the suggested name are both
// ready when the window first shows.
MainWin::MainWin(QWidget *parent)
    : QMainWindow(parent, Qt::WindowFlags())
    , form(new MainWinForm)
    , sourceLabel(QStringLiteral("ORCL"))
    , sourceName(QStringLiteral("data/ORCL.txt"))
{
    form->setupForm(this);

    // The combo box got its items before these connections exist, so its first index does not
    // call dataSourceSwitched; the fields above already match it.
    connect(form->dataSourceComBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MainWin::dataSourceSwitched);
    connect(form->listView, &QListView::clicked, this, &MainWin::onListSelected);
    connect(form->pbt_refresh, &QPushButton::clicked, this, &MainWin::onRefresh);
    connect(form->pbt_save, &QPushButton::clicked, this, &MainWin::onSave);
    connect(form->pbt_remove, &QPushButton::clicked, this, &MainWin::onRemove);
    connect(form->rbt_evo, &QRadioButton::clicked, this, &MainWin::onRbtEvo);
    connect(form->rbt_noEvo, &QRadioButton::clicked, this, &MainWin::onRbtNoEvo);
    connect(form->cbox_sum, &QCheckBox::clicked, this, &MainWin::onCBox);
    connect(form->pbt_launch, &QPushButton::clicked, this, &MainWin::onLaunchClicked);

    loadLibrary();
    updateDefaultFileName();
}

// stopEngine deletes each process, which also takes it out of the window's children, so the
// findChildren call below finds only engines of earlier launches and none is stopped twice.
MainWin::~MainWin()
{
    delete form;
    indexFile.reset();
    planListModel.reset();
    stopEngine(sourceEngineProcess);
    stopEngine(visualEngineProcess);
    stopEngine(queryEngineProcess);
    sourceEngineProcess = visualEngineProcess = queryEngineProcess = nullptr;
    // Engines of earlier launches are still children of the window.
    const QList<QProcess *> earlier = findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly);
    for (QProcess *process : earlier)
        stopEngine(process);
}

void MainWin::onListSelected(const QModelIndex &index)
{
    // The name is trimmed so the status bar shows the same path a remove would use.
    const QString name = index.data(Qt::DisplayRole).toString().trimmed();
    form->statusBar->showMessage(QLatin1String(planDirectory) + name);
}

void MainWin::updateAllViews()
{
}

void MainWin::onRefresh()
{
    loadLibrary();
}

void MainWin::dataSourceSwitched(int index)
{
    // An index with no known source keeps the previous label and name, but the suggested file name
    // is still refreshed.
    if (const DataSourceInfo *source = dataSourceAt(index)) {
        qDebug() << source->debugLine;
        sourceLabel = QLatin1String(source->label);
        sourceName = QLatin1String(source->sourceName);
    }
    updateDefaultFileName();
}

void MainWin::onRbtEvo(bool)
{
    evolution = true;
    updateDefaultFileName();
}

void MainWin::onRbtNoEvo()
{
    evolution = false;
    updateDefaultFileName();
}

void MainWin::onCBox(bool checked)
{
    summarize = checked;
    updateDefaultFileName();
}

// Each change of source, mode or summary option overwrites whatever the user typed as the file
// name.
void MainWin::updateDefaultFileName()
{
    form->lEditSaveFileName->setText(defaultPlanFileName(sourceLabel, evolution, summarize));
    update();
}

// ---- templates and parameters ----

bool MainWin::readTemplate()
{
    const int sourceIndex = form->dataSourceComBox->currentIndex();
    // With no source at this index, schemaId keeps its previous value.
    if (const DataSourceInfo *source = dataSourceAt(sourceIndex))
        schemaId = QLatin1String(source->schemaId);

    // The template is chosen from the combo index and the checkbox state read directly, not from
    // the summarize field.
    const QString path = QLatin1String(templateDirectory)
                         + templateFileName(sourceIndex, form->cbox_sum->isChecked());
    qDebug() << path;

    QFile templateFile(path);
    // Existence is checked on its own so that a missing template gets its own message, separate
    // from an open failure.
    const bool exists = templateFile.exists();
    qDebug().nospace() << "templateFile exists " << (exists ? "true" : "false");
    if (!exists) {
        showCriticalMessage(QStringLiteral("File Missing"), QStringLiteral("cannot locate installed file."));
        return false;
    }
    if (!templateFile.open(QIODevice::ReadOnly)) {
        showCriticalMessage(QStringLiteral("File Missing"),
                            QStringLiteral("cannot locate installed file:\r\n") + templateFile.errorString());
        return false;
    }
    planBytes.clear();
    planBytes = templateFile.readAll();
    // An empty template is refused just like a failed read; errorString may then hold no reason.
    if (planBytes.isEmpty()) {
        showCriticalMessage(QStringLiteral("File Reading Error"), templateFile.errorString());
        return false;
    }
    templateFile.close();
    return true;
}

// Forwards to the free replacePlaceholder with planBytes, the plan being built.
void MainWin::replacePlaceholder(const QByteArray &placeholder, const QString &value, int position)
{
    ::replacePlaceholder(planBytes, placeholder, value, position);
}

void MainWin::fillPlaceholder(const char *placeholder, const QString &value)
{
    const QByteArray key(placeholder);
    // Only the position of the first occurrence is passed on.
    const int position = planBytes.indexOf(key);
    if (position < 0) {
        // Cutting at a position that is not there would garble the plan: leave it as it is.
        qDebug() << "template has no placeholder" << key;
        return;
    }
    replacePlaceholder(key, value, position);
}

// On a parameter error planBytes stays partly filled, which does no harm because every save starts
// with readTemplate and reloads it.
bool MainWin::checkAndFillParameters()
{
    fillPlaceholder(Placeholder::sourceName, sourceName);
    qDebug() << planBytes;

    const QString windowSize = form->editWindowSize->text();
    const QString slideSize = form->editSlideSize->text();
    const QString rangeThreshold = form->editRangeThres->text();
    const QString countThreshold = form->editCountThres->text();
    const QString error = planParameterError(windowSize, slideSize, rangeThreshold, countThreshold);
    if (!error.isEmpty()) {
        showCriticalMessage(QLatin1String(parameterErrorTitle), error);
        return false;
    }

    fillPlaceholder(Placeholder::schemaId, schemaId);
    // outputMode is "1" with evolution and "0" without.
    fillPlaceholder(Placeholder::outputMode, evolution ? QStringLiteral("1") : QStringLiteral("0"));
    fillPlaceholder(Placeholder::windowSize, windowSize);
    fillPlaceholder(Placeholder::slideSize, slideSize);
    fillPlaceholder(Placeholder::rangeThreshold, rangeThreshold);
    fillPlaceholder(Placeholder::countThreshold, countThreshold);
    return true;
}

// ---- the library ----

void MainWin::loadLibrary()
{
    // A fresh QFile replaces the previous one on every load or refresh.
    indexFile = std::make_unique<QFile>(QLatin1String(libraryIndexPath));
    LibraryIndex index;
    if (indexFile->open(QIODevice::ReadOnly)) {
        indexBytes = indexFile->readAll();
        indexFile->close();
        index = parseLibraryIndex(indexBytes);
        if (!index.hasKey)
            qDebug() << "library index has no" << libraryCountKey
                     << "count: read as an empty library after the bytes found";
        qDebug() << " current number: " << index.planCount;
        qDebug() << "names " << index.planNames;
    } else {
        qDebug() << "file open error!";
        showCriticalMessage(QStringLiteral("File Open Error!"), indexFile->errorString());
        // Start from an empty library so that the window stays usable.
        index = emptyLibraryIndex();
        // After a failed open indexBytes becomes "NumberOfQueriesInLibrary=0", so a later save
        // writes a valid index.
        indexBytes = composeLibraryIndex(index.countPrefix, index.planCount, index.planNames);
    }
    // These fields are what onSave and onRemove compose the new index from; countPrefix keeps any
    // leading bytes of the file.
    countPrefix = index.countPrefix;
    countValuePos = index.countValuePos;
    countLineEnd = index.countLineEnd;
    planCount = index.planCount;
    planNames = index.planNames;

    // The model is created once and reused; later loads only replace its strings.
    if (!planListModel)
        planListModel = std::make_unique<QStringListModel>();
    planListModel->setStringList(planNames);
    form->listView->setModel(planListModel.get());
    update();
}

bool MainWin::writeLibraryIndex()
{
    // The index is only ever replaced, never created: a missing one means the query engine's
    // installation is not where it should be.
    if (!QFileInfo::exists(QLatin1String(libraryIndexPath))) {
        // ENOENT gives the system's own "no such file" text.
        showCriticalMessage(QStringLiteral("File Open Error!"), qt_error_string(ENOENT));
        return false;
    }
    // Written beside the old index and renamed over it, so that a failure never leaves a
    // truncated index behind.
    QSaveFile out{QString::fromLatin1(libraryIndexPath)};
    if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        showCriticalMessage(QStringLiteral("File Open Error!"), out.errorString());
        return false;
    }
    // Unbuffered: a failed write must be seen before commit() renames the new file into place.
    if (!writeWholly(out, indexBytes) || !out.commit()) {
        showCriticalMessage(QStringLiteral("File Write Error!"), out.errorString());
        return false;
    }
    return true;
}

bool MainWin::writePlanFile()
{
    planFile = std::make_unique<QFile>(QLatin1String(planDirectory) + planFileName);
    if (planFile->exists()) {
        showCriticalMessage(QStringLiteral("File Exists"), QStringLiteral("File already exists"));
        return false;
    }
    // NewOnly: an existing plan is never overwritten, not even one that appeared just now.
    if (!planFile->open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        showCriticalMessage(QStringLiteral("File Open Failed"), planFile->errorString());
        return false;
    }
    // writeWholly needs the Unbuffered open above to see a failed write here rather than at close.
    if (!writeWholly(*planFile, planBytes)) {
        const QString error = planFile->errorString();
        // A partial plan would block its name for good: take it away again.
        planFile->remove();
        showCriticalMessage(QStringLiteral("File write Failed"), error);
        return false;
    }
    planFile->close();
    qDebug() << planBytes << "\ntest";
    return true;
}

void MainWin::onSave()
{
    planFileName = form->lEditSaveFileName->text();

    // Any whitespace or one of !@#$%^&* is refused, so a name such as "my plan" is rejected.
    static const QRegularExpression specialCharacters(QStringLiteral("[\\s!@#$%^&*]"),
                                                      QRegularExpression::UseUnicodePropertiesOption);
    if (planFileName.contains(specialCharacters)) {
        showCriticalMessage(QStringLiteral("File Naming Error!"),
                            QStringLiteral("Please remove special characters !@#$%^&* and white spaces!"));
        return;
    }
    // A plan lives in the plan directory; a name must not lead out of it.
    if (planFileName.contains(QLatin1Char('/'))) {
        showCriticalMessage(QStringLiteral("File Naming Error!"),
                            QStringLiteral("Please remove the path separator / from the name!"));
        return;
    }

    // Each step shows its own message and stops the chain; the index is touched only once the plan
    // file exists.
    if (!readTemplate() || !checkAndFillParameters() || !writePlanFile())
        return;

    // The copy keeps the new plan even when the index cannot be written below; the next
    // successful save or remove writes it.
    ++planCount;
    planNames.append(planFileName);
    indexBytes = composeLibraryIndex(countPrefix, planCount, planNames);
    if (!writeLibraryIndex())
        return;
    // The list view changes only once the index is on disk.
    planListModel->setStringList(planNames);
    form->listView->setModel(planListModel.get());
    update();
}

// Only the first selected row is removed. With nothing selected, the index is still rewritten with
// the same count and names. planCount never drops below 0, even when it and the number of names
// differ: with a count of 0 and one listed name, removing the name leaves the count at 0.
void MainWin::onRemove()
{
    QString removedName;
    bool removed = false;
    const QModelIndexList selected = form->listView->selectionModel()->selectedIndexes();
    if (!selected.isEmpty()) {
        const int row = selected.first().row();
        if (row >= 0 && row < planNames.size()) {
            removedName = planNames.takeAt(row);
            removed = true;
            // The view shows the removal at once, even if writing the index below fails.
            planListModel->setStringList(planNames);
        }
    }

    qDebug() << "num before remove: " << planCount;
    if (removed && planCount > 0)
        --planCount;
    qDebug() << "after " << planCount;

    // Composing from countPrefix keeps whatever leading bytes the file had.
    indexBytes = composeLibraryIndex(countPrefix, planCount, planNames);
    // The index goes first: an index naming a deleted plan would break the query engine,
    // while a plan file left without an entry harms nobody.
    if (!writeLibraryIndex())
        return;
    if (removed)
        removePlanFile(removedName.trimmed());
}

// Empty names, "." and ".." and names holding '/' are skipped, so no entry can name the plan
// directory itself, its parent, or a path.
void MainWin::removePlanFile(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/'))) {
        qDebug() << "no plan file to delete for the entry" << name;
        return;
    }
    planFile = std::make_unique<QFile>(QLatin1String(planDirectory) + name);
    if (!planFile->exists()) {
        qDebug() << "plan file already gone:" << planFile->fileName();
        return;
    }
    if (!planFile->remove())
        showCriticalMessage(QStringLiteral("File Remove Error!"),
                            QStringLiteral("cannot remove %1:\r\n%2").arg(planFile->fileName(), planFile->errorString()));
}

// ---- engines ----

void MainWin::onLaunchClicked()
{
    // Each startEngine blocks until its engine runs or is given up, so the engines start strictly
    // in this order; a repeated launch overwrites these pointers, and the older processes stay
    // children for the destructor to stop.
    sourceEngineProcess = startEngine(engines[0]);
    visualEngineProcess = startEngine(engines[1]);
    queryEngineProcess = startEngine(engines[2]);
}

QProcess *MainWin::startEngine(const EngineProgram &engine)
{
    // The window as parent keeps every launched process reachable through findChildren.
    auto *process = new QProcess(this);
    const QString directory = QLatin1String(engine.directory);
    const QString program = directory + QLatin1String(engine.program);
    // The engine's directory is resolved against the launcher's working directory and becomes the
    // engine's own.
    process->setWorkingDirectory(QDir::cleanPath(QDir(directory).absolutePath()));
    // The launcher never reads an engine's output; a log file beside the engine takes it, so
    // that a full pipe can never block the engine.
    process->setProcessChannelMode(QProcess::MergedChannels);
    // On a non-Windows build the first engine logs to
    // ../kestrune_gen_engine/kestrune_source_engine.log, appended across launches.
    process->setStandardOutputFile(QFileInfo(program + QLatin1String(".log")).absoluteFilePath(),
                                   QIODevice::Append);
    process->start(QFileInfo(program).absoluteFilePath(), QStringList(), QIODevice::ReadWrite);

    // At most 3 rounds of 10000 ms, 30 seconds in all, and the loop ends as soon as the state
    // leaves Starting.
    for (int round = 0; round < engineStartRounds && process->state() == QProcess::Starting; ++round)
        process->waitForStarted(engineStartWaitMs);

    if (process->state() != QProcess::Running) {
        QString reason = process->errorString();
        if (process->state() == QProcess::Starting) {
            // With the settings shown, 3 * 10000 / 1000 gives "within 30 seconds".
            reason = QStringLiteral("it did not start within %1 seconds")
                         .arg(engineStartRounds * engineStartWaitMs / 1000);
            process->kill();
        }
        showCriticalMessage(QStringLiteral("Engine Start Error"),
                            QStringLiteral("cannot start %1:\r\n%2").arg(program, reason));
        // A failed process is still returned, not deleted: it stays a child until stopEngine or
        // the destructor removes it.
        return process;
    }
    qDebug() << engine.startedLine;
    return process;
}

// Sends terminate, waits up to 5000 ms, then kills and waits as long again, so one engine can hold
// the window for up to 10 seconds. A null pointer is ignored.
void MainWin::stopEngine(QProcess *process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(engineStopWaitMs)) {
            process->kill();
            process->waitForFinished(engineStopWaitMs);
        }
    }
    // The process is deleted whatever happened, which also removes it from the window's children.
    delete process;
}
