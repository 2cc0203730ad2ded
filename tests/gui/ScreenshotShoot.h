// What the screenshot program's parts share.
#pragma once

#include <QString>

#include <functional>

class QWidget;

// Shows Form, lets it settle, runs Fill, and writes it as NAME.png together with the balloons and
// menus standing above it at that moment.
void Shoot(QWidget* Form, const QString& Name, const std::function<void(QWidget*)>& Fill = {});
// Runs Trigger, which brings up a modal window, and shoots that window as Name before closing it.
void ShootModal(const QString& Name, const std::function<void()>& Trigger);

// The entry editors, empty and filled, with their one-time password states, its 设置… dialog and
// QR code, and every page of the options dialog.
void ShootEditors();
// The main window on the box open in DbFileMgr, filled with entries of every kind; its menus,
// search results, the tray menu, the progress dialog and the locked window.
void ShootMainForm();
// The import's choice of file and format, its summary and the export's warning, and the progress
// of each, owned by Owner.
void ShootTransferForms(QWidget& Owner);
// The main window on a copy of that box this user may not write: the message at open and the
// window with its changing commands disabled.
void ShootReadOnlyMainForm();
// The password health report on that box, and the check and repair reports of a damaged box.
void ShootTools();
// The offer of a conflict copy beside the box, the choice of copies, the preview and the report
// of a merge, on that box and a copy of it changed elsewhere.
void ShootMerge();
