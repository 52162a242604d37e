#pragma once
// A long import with a progress dialog and a Cancel button. The import runs
// on the window's thread in one transaction of the book; the dialog keeps
// the window painted while it runs, and Cancel rolls everything back.

#include "book/book.hpp"

#include <functional>

class QWidget;

namespace kongju {

// Runs `import`, handing it the progress callback, then `afterwards` (the
// window showing what was imported) under the same dialog: the bar is full
// only when the whole job is done. The dialog, modal to `parent`'s window,
// shows only once the import has run `delayMs`; its Cancel is disabled from
// the last row on, when the import can no longer stop. Throws what `import`
// throws: ImportCancelled when Cancel was pressed.
ImportSummary ImportWithProgress(QWidget* parent, const QString& label, int delayMs,
                                 const std::function<ImportSummary(const ImportProgress&)>& import,
                                 const std::function<void()>& afterwards = {});

}  // namespace kongju
