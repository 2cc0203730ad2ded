// Qt's own texts (the buttons of message boxes, the file dialogs, the context menus of edits) in
// the language of the program's windows, so a window never mixes two languages.
#pragma once

// Installs Qt's Chinese translations (package qt6-translations-l10n) on the running application;
// answers whether they were found. Never raises.
bool LoadQtTranslations();
