#include "ui/book/window_settings.hpp"

#include "store/settings_file.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace kongju {

namespace {

const QString kRecentKey = QStringLiteral("books/recent");
const QString kLastKey = QStringLiteral("books/last");
const QString kGeometryKey = QStringLiteral("window/geometry");
const QString kResultSplitterKey = QStringLiteral("window/resultSplitter");
const QString kChartsShownKey = QStringLiteral("window/chartsShown");
const QString kTabKey = QStringLiteral("window/tab");

// A settings file of ours holds a few paths; one this size is something
// else, and QSettings would read the whole of it into memory first.
constexpr qint64 kLargestFile = 1 << 20;

bool Oversized(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.size() > kLargestFile;
}

}  // namespace

QString SameFileKey(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString RememberedBook(const QString& path)
{
    const QString book = WindowSettings::Load(path).lastBook();
    return !book.isEmpty() && QFileInfo(book).isFile() ? book : QString();
}

QString WindowSettings::DefaultPath()
{
    // Beside set.ini, whose folder follows the XDG rules as the calculator
    // reads them.
    return QFileInfo(SettingsPath()).dir().filePath(QStringLiteral("book-window.ini"));
}

WindowSettings WindowSettings::Load(const QString& path)
{
    WindowSettings settings(path);
    if (Oversized(path))
        return settings;
    const QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return settings;
    // A value of the wrong type (a hand-edited file) reads as none.
    const QVariant recent = file.value(kRecentKey);
    QStringList books = recent.typeId() == QMetaType::QStringList ? recent.toStringList()
                        : recent.typeId() == QMetaType::QString   ? QStringList{recent.toString()}
                                                                  : QStringList{};
    // Added from the oldest, so that the newest ends first and the
    // duplicates a hand-edited file may hold are dropped.
    for (auto book = books.crbegin(); book != books.crend(); ++book)
        if (!book->isEmpty())
            settings.AddRecentBook(*book);
    const QVariant last = file.value(kLastKey);
    if (last.typeId() == QMetaType::QString)
        settings.lastBook_ = last.toString();
    // Garbage here is put right by the window (restoreGeometry and
    // restoreState refuse it, the window is kept on the screen).
    settings.layout_.geometry = file.value(kGeometryKey).toByteArray();
    settings.layout_.resultSplitter = file.value(kResultSplitterKey).toByteArray();
    const QString shown = file.value(kChartsShownKey).toString();
    if (shown == QStringLiteral("true") || shown == QStringLiteral("false"))
        settings.layout_.chartsShown = shown == QStringLiteral("true");
    bool number = false;
    const int tab = file.value(kTabKey).toString().toInt(&number);
    if (number && tab >= 0)
        settings.layout_.tab = tab;
    return settings;
}

void WindowSettings::AddRecentBook(const QString& book)
{
    const QString key = SameFileKey(book);
    recentBooks_.removeIf([&key](const QString& other) { return SameFileKey(other) == key; });
    recentBooks_.prepend(book);
    while (recentBooks_.size() > kRecentBooks)
        recentBooks_.removeLast();
}

bool WindowSettings::Save() const
{
    // No key of ours survives in a file that size; it goes, so that the
    // next Load reads what is written now.
    if (Oversized(path_) && !QFile::remove(path_))
        return false;
    QSettings file(path_, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return false;
    if (recentBooks_.isEmpty())
        file.remove(kRecentKey);
    else
        file.setValue(kRecentKey, recentBooks_);
    if (lastBook_.isEmpty())
        file.remove(kLastKey);
    else
        file.setValue(kLastKey, lastBook_);
    if (layoutSet_) {
        file.setValue(kGeometryKey, layout_.geometry);
        file.setValue(kResultSplitterKey, layout_.resultSplitter);
        file.setValue(kChartsShownKey, layout_.chartsShown);
        file.setValue(kTabKey, layout_.tab);
    }
    file.sync();
    return file.status() == QSettings::NoError;
}

}  // namespace kongju
