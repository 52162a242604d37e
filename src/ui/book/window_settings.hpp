#pragma once
// What the book window remembers between runs, in its own file beside the
// calculator's: $XDG_CONFIG_HOME/kongju/book-window.ini (QSettings, INI). The
// calculator's set.ini is never touched here, and the calculator alone never
// writes this file. A damaged, huge or unreadable file reads as the
// defaults: what the window remembers is a convenience, never a reason not
// to open.

#include "ui/book/window_layout.hpp"

#include <QString>
#include <QStringList>

namespace kongju {

class WindowSettings {
public:
    // How many books 最近的书库 offers.
    static constexpr int kRecentBooks = 5;

    // book-window.ini beside the calculator's set.ini.
    static QString DefaultPath();
    // The settings in `path`, or the defaults where it has none (or cannot
    // be read as settings).
    static WindowSettings Load(const QString& path = DefaultPath());

    const QString& path() const { return path_; }

    // The books last opened, most recent first, as they were given (the
    // menu decides what a missing one looks like).
    const QStringList& recentBooks() const { return recentBooks_; }
    // `book` first; the same file under another name (a link, "..") is
    // dropped, and only the first kRecentBooks stay.
    void AddRecentBook(const QString& book);
    void ClearRecentBooks() { recentBooks_.clear(); }

    // The book last opened in the window, by any means; "" when none.
    const QString& lastBook() const { return lastBook_; }
    void SetLastBook(const QString& book) { lastBook_ = book; }

    // How the window was laid out when it was last closed; what the file
    // lacks, or holds as garbage, is the default.
    const WindowLayout& layout() const { return layout_; }
    void SetLayout(const WindowLayout& layout)
    {
        layout_ = layout;
        layoutSet_ = true;
    }

    // Writes these keys (the layout's once it has been set), leaving any
    // others in the file as they are. False
    // when the file could not be written; the window goes on without.
    bool Save() const;

private:
    explicit WindowSettings(QString path) : path_(std::move(path)) {}

    QString path_;
    QStringList recentBooks_;
    QString lastBook_;
    WindowLayout layout_;
    bool layoutSet_ = false;
};

// The book the window last opened (the lastBook of the settings in
// `path`) while it is still a file; "" otherwise. Reads, never writes.
QString RememberedBook(const QString& path = WindowSettings::DefaultPath());

// The file a path names, the same however it is spelt: the canonical path
// of a file that is there, else the clean absolute path.
QString SameFileKey(const QString& path);

}  // namespace kongju
