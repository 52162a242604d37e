#pragma once
// Ctrl+Tab and Ctrl+PgDn to the next tab, Ctrl+Shift+Tab and Ctrl+PgUp to
// the one before, round the end, from wherever the focus is inside the
// window. Left to Qt, a table takes Ctrl+PgDn as a page down and an open
// cell editor keeps every key, so the tab widget never hears them.

#include <QObject>
#include <QPointer>

class QTabWidget;
class QKeyEvent;

namespace kongju {

class TabKeys : public QObject {
    Q_OBJECT
public:
    // Watches the keys of every widget inside `tabs`' window; goes with
    // `tabs`.
    explicit TabKeys(QTabWidget* tabs);
    ~TabKeys() override;

    // +1, -1, or 0 for a key that does not switch tabs.
    static int StepOf(const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QTabWidget> tabs_;
};

}  // namespace kongju
