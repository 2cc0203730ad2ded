/*
 * Watches the open box's file and its folder and turns the watcher's signals into at most one loss
 * report per loss, by asking the probe after each signal. Watch sets the path and probe, and Check
 * asks the probe and re-adds watches the system dropped. FReported keeps a loss from being raised
 * again until the probe answers ffSame.
 */
#include "services/qt/BoxFileWatcher.h"

#include <QFileInfo>

TBoxFileWatcher::TBoxFileWatcher(QObject* AOwner) : QObject(AOwner)
{
    connect(&FWatcher, &QFileSystemWatcher::fileChanged, this, [this] { Check(); });
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        // Check answers ffSame also when nothing is watched, so FProbe is tested before the folder
        // event is raised.
        if (Check() == ffSame && FProbe && FOnFolderChanged)
            FOnFolderChanged(this);
    });
}

void TBoxFileWatcher::Watch(const QString& FileName, TFateProbe Probe)
{
    // Stop first clears the old paths and FReported, so a loss of the previous file is not carried
    // over.
    Stop();
    FFileName = FileName;
    FProbe = std::move(Probe);
    WatchPaths();
}

void TBoxFileWatcher::Stop()
{
    if (!FWatcher.files().isEmpty())
        FWatcher.removePaths(FWatcher.files());
    if (!FWatcher.directories().isEmpty())
        FWatcher.removePaths(FWatcher.directories());
    FFileName.clear();
    FProbe = nullptr;
    FReported = false;
}

void TBoxFileWatcher::WatchPaths()
{
    // The system forgets a watched file once its name goes; whatever the path names now is
    // watched again, so that a later swap is seen too.
    if (!FWatcher.files().contains(FFileName) && QFileInfo::exists(FFileName))
        FWatcher.addPath(FFileName);
    const QString folder = QFileInfo(FFileName).absolutePath();
    if (!FWatcher.directories().contains(folder) && QFileInfo(folder).isDir())
        FWatcher.addPath(folder);
}

TFileFate TBoxFileWatcher::Check()
{
    if (!FProbe)
        return ffSame;
    // Paths are re-added before the probe is asked, so a file that replaced the old one is watched
    // even when this call reports its loss.
    WatchPaths();
    const TFileFate fate = FProbe();
    if (fate == ffSame) {
        FReported = false;
        return fate;
    }
    if (!FReported) {
        FReported = true;
        if (FOnFileLost)
            FOnFileLost(this, fate);
    }
    return fate;
}
