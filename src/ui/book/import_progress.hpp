#pragma once
// A long import with a progress dialog and a Cancel button. The import runs
// in one transaction of the book, on a thread of its own where it can, so
// that the window goes on painting and hears Cancel from the first moment,
// while the file is still being read; Cancel rolls everything back.

#include "book/book.hpp"

#include <functional>

class QWidget;

namespace kongju {

// Runs `import`, handing it the progress callback, then `afterwards` (the
// window showing what was imported) under the same dialog: the bar is full
// only when the whole job is done. The dialog, modal to `parent`'s window,
// shows once the import has run `delayMs` (the window stands still until
// then); its Cancel is disabled from the last row on, when the import can
// no longer stop. With `ownThread`, `import` runs on a thread of its own and
// must reach nothing of the window's (a book it writes is one it opened
// there); without it, on the window's thread, which then hears Cancel only
// between rows. Throws what `import` throws: ImportCancelled when Cancel
// was pressed, whatever the import met afterwards on its way out.
ImportSummary ImportWithProgress(QWidget* parent, const QString& label, int delayMs, bool ownThread,
                                 const std::function<ImportSummary(const ImportProgress&)>& import,
                                 const std::function<void()>& afterwards = {});

}  // namespace kongju
