// Qt's own texts (standard dialog buttons, the context menu of an edit, the file dialog) in
// Chinese: Qt's translation from the system's translation folder (Debian qt6-translations-l10n).
#pragma once

class QCoreApplication;

namespace tl {

// Installs Qt's simplified-Chinese translation in `app`; false, with Qt's English texts kept, when
// the translation is not installed.
bool installQtChinese(QCoreApplication& app);

// The same for the running application, once: the print preview and the printing dialogs show
// Qt's Chinese texts.
void installQtChineseOnce();

}  // namespace tl
