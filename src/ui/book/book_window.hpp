#pragma once
// 比赛记录: the race book in a window, for the club secretary who keeps
// races in a spreadsheet. Three tabs over the same book the command line
// uses: 地点 (lofts and release points), 比赛 (races with their rules, the
// clock checks of the selected race and, for multi-day races, each day's sun
// times), 成绩 (the selected race's results). Every
// handler runs through the error guard.

#include "book/book.hpp"
#include "results/result_sheet.hpp"
#include "text/locale_formats.hpp"
#include "ui/book/undo_commands.hpp"
#include "ui/error_box.hpp"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QSplitter;
class QTabWidget;
class QStandardItemModel;
class QUndoStack;

namespace kongju {

class BookTable;
class ChartView;
class ClockModel;
class DayModel;
class PlaceModel;
class RaceModel;
class RacesPage;
class ResultModel;
class ResultsPage;

// What the window takes from the desktop; tests replace any of it.
struct BookWindowEnvironment {
    // Empty: the program's error box over the window.
    ErrorReporter reportError;
    // A file to read, or "" when the user gave none. Empty: QFileDialog.
    std::function<QString(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)>
        openFileName;
    // A file to write, or "". Empty: QFileDialog.
    std::function<QString(QWidget* parent, const QString& caption, const QString& suggested, const QString& filter)>
        saveFileName;
    // A line of text, or nullopt when dismissed. Empty: QInputDialog.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& label,
                                         const QString& suggested)>
        askText;
    // The index of the chosen answer, or -1 when dismissed. Empty: a
    // question box with one button per answer.
    std::function<int(QWidget* parent, const QString& title, const QString& question, const QStringList& answers)>
        ask;
    // The calculator window's saved origin as a loft. Empty: SavedOrigin.
    std::function<Place(const QString& name)> savedOrigin;
    // How long an import runs before its progress dialog shows: the window
    // stands still until then, so it is up at once unless a caller asks.
    int progressDelayMs = 0;
    // The user's conventions: counts with the thousands separator, names
    // in the language's order. Empty: LocaleFormats::System.
    std::function<LocaleFormats()> readLocale;
    // What the window remembers (WindowSettings); empty: its default file.
    QString settingsPath;
};

class BookWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit BookWindow(std::unique_ptr<Book> book, BookWindowEnvironment environment = {},
                        QWidget* parent = nullptr);
    ~BookWindow() override;

    Book& book() { return *book_; }
    // Takes away the places and races Ctrl+N and Ctrl+Shift+N made that
    // nobody changed, as Esc does, when the window goes: closed, or ended
    // with the program (a signal).
    void DropUntouchedRows();
    // The race the 比赛 and 成绩 tabs are on; "" when there is none.
    const QString& currentRace() const { return currentRace_; }

    // Reads the whole book again (F5), keeping the race shown.
    void RefreshAll();
    // Shows `race` on the 比赛 and 成绩 tabs; `again` works its results out
    // afresh even when it is shown already.
    void SelectRace(const QString& race, bool again = false);
    // Forgets every undo step: for when the book the steps were taken on is
    // no longer the one shown (read again after outside changes, another
    // book opened, an import that replaced what a step would put back).
    void ClearUndo();
    QUndoStack* undoStack() const { return undo_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class ClosedBook;  // closed_book.hpp
    enum Page { kPlacesTab, kRacesTab, kResultsTab };
    struct ChosenFile;
    enum class SheetFile { Csv, Xlsx, Pdf };
    enum class SheetPrint { Preview, Printer };

    // Handlers, each run through the error guard by its action: those of
    // each page in book_places.cpp, book_races.cpp and book_results.cpp,
    // the imports in book_imports.cpp.
    void ImportPlaces();
    void ImportArrivals();
    void ImportEntries();
    void ImportOrigin();
    void ExportCsv() { ExportSheet(SheetFile::Csv); }
    void ExportXlsx() { ExportSheet(SheetFile::Xlsx); }
    void ExportPdf() { ExportSheet(SheetFile::Pdf); }
    void PrintPreview() { PrintSheet(SheetPrint::Preview); }
    void Print() { PrintSheet(SheetPrint::Printer); }
    void AddPlace();
    void RemovePlaces();
    void AddRace();
    void RemoveRace();
    void UseComputed();
    void EditClockCheck();
    void RemoveClockCheck();
    // The 文件 menu's books and the 设置 menu (book_files.cpp).
    void NewBook();
    void OpenBook();
    void SaveCopy();
    void CompactBook();
    void ClearRecentBooks();
    void UseMetres();
    void UseDecimetres();
    void ChangePrecision(DistancePrecision precision);
    void Undo() { TakeStep(false); }
    void Redo() { TakeStep(true); }
    // Rows copied from a spreadsheet into 地点, as its import reads them.
    void PastePlaces();
    // The selected rows of the table in front, after asking.
    void DeleteSelected();
    // Arrivals by hand, in their dialog, each with its reason.
    void AddArrival();
    void EditArrival();
    void RemoveArrival();
    void ChangeArrival(int kind);
    // The race's entries, and clearing them (book_entries.cpp).
    void BuildEntriesAction();
    void ShowEntries();

    void BuildActions();
    void BuildTabs();
    void BuildMenus();
    // The names tests find the parts by; they stay as they are.
    void NameParts();
    void Connect();
    void BuildBookActions();
    void AddBookItems(QMenu* file);
    void AddSettingsMenu();
    // Opens `path` in place of the book shown (AsAllowed); a book that
    // cannot be opened is refused with the window left on its own.
    void OpenOther(const QString& path);
    // The window over `book` from now on: every tab read again, no race
    // chosen, the file dialogs beside it, and the book remembered.
    void UseBook(std::unique_ptr<Book> book);
    // What tells which book this is, and how it may be used: the title, the
    // status bar's path, the read-only note and the actions that write.
    void ShowBook();
    void ShowPrecision();
    void ShowBookActions();
    void FillRecentMenu();
    void Remember();
    QString SettingsPath() const;
    // False when the user would rather stay with unsaved cells; when true
    // they are dropped. `daysOnly`: only the days' cells are at stake (the
    // race is left, the book kept).
    bool MayLeaveBook(const QString& leaving, bool daysOnly = false);
    // F5: the book read again, after the same question as closing when
    // typed text would be lost.
    void Reread();
    // On F5 (`asked`) and on coming back to the window: false when the
    // book's path no longer names the file shown. The secretary is told so
    // in one line and offered the file now at the path, or the old one kept
    // on screen read-only (told once when coming back, again on F5); true,
    // writable again, once the path names it again (book_files.cpp).
    bool BookStillThere(bool asked);
    // The size, splitter, charts and tab the window had when it was last
    // closed, within the screen; and keeping them.
    void RestoreLayout();
    void SaveLayout();
    // 显示图表: the charts under the results, or the table alone.
    void ShowCharts(bool shown);
    // The counts in the status bar, as the tables are now.
    void ShowCounts();
    QString Count(qint64 count) const { return locale_.toString(count); }
    // No editing, no action that writes, and the note that says why.
    void ShowReadOnly();
    QList<QAction*> WriteActions() const;
    void Run(void (BookWindow::*handler)());
    void Run(const std::function<void()>& handler);
    void FillRaceChoice();
    void ShowResultsState();
    // The race's sheet as the book has it now, for printing and export: the
    // one the 成绩 tab shows while the book has not moved since it was
    // worked out (ResultModel::SheetNow).
    ResultSheet CurrentSheet();
    // The race's sheet into a file the user names, as `kongju results`
    // writes it.
    void ExportSheet(SheetFile kind);
    // The race's sheet through the print preview or the print dialog.
    void PrintSheet(SheetPrint how);
    void PaintSheet(const ResultSheet& sheet, QPrinter& printer, const QString& bookPath);
    void Status(const QString& message);
    // Undo steps: kept from the tables' writes, taken back or done again.
    void Record(UndoStep step);
    void TakeStep(bool again);
    // What the tables report. While the whole book is being read (the
    // window being made, RefreshAll) only the first failure is kept, for
    // ReportGathered: a damaged book fails every table alike, and one box
    // says so.
    void Report(const QString& message);
    void ReportGathered();
    // Opens the book again after a dialog and takes what it holds as seen:
    // the new connection's data version says nothing about the old one's.
    void Resync();

    // The file dialogs. The book is let go of while one is open (a
    // ClosedBook: OpenFileName's caller holds it until the file is read). A
    // file to save is never one of the book's own.
    QString OpenFileName(const QString& caption, const QString& filter);
    // `suffix` ("csv"): the ending a name typed without one is given.
    QString SaveFileName(const QString& caption, const QString& suggested, const QString& filter,
                         const QString& suffix = {});
    // A CSV file chosen, read and its encoding settled, for an import; empty
    // when the user dismissed a dialog.
    std::optional<ChosenFile> ChooseCsv(const QString& caption);
    // The user's answer to `question`, -1 when dismissed; answer `shut` is
    // shown but cannot be taken.
    int Ask(const QString& title, const QString& question, const QStringList& answers, int shut = -1);
    // Runs `import` over the chosen file with a progress dialog, then shows
    // the book again on `tab`; `import` writes to the book it is handed,
    // which for a book on disk is one opened on the import's own thread. Empty when the user cancelled; an error in
    // the file is thrown with the file's name in front.
    std::optional<ImportSummary> Import(
        const ChosenFile& file, const QString& label, int tab,
        const std::function<ImportSummary(Book&, const QByteArray&, const ImportProgress&, CsvEncoding)>& import);

    // The window's parts; tests find them by their object names. The
    // pages make those on them.
    QTabWidget* tabs_;
    RacesPage* racesPage_;
    ResultsPage* resultsPage_;
    PlaceModel* places_;
    RaceModel* races_;
    DayModel* days_;
    ResultModel* results_;
    ClockModel* clocks_;
    BookTable *placeTable_, *raceTable_, *dayTable_, *resultTable_, *clockTable_;
    QLineEdit *placeFilter_, *raceFilter_, *resultFilter_;
    QComboBox* raceChoice_;
    QLabel *dayNote_, *resultSummary_;
    // "只读：…" in the status bar of a book that may not be written; null otherwise.
    QLabel* readOnlyNote_ = nullptr;
    ChartView *arrivalChart_, *speedChart_;
    QWidget* charts_;
    QSplitter* resultSplit_;
    QLabel* counts_;
    QAction *importPlacesAction_, *importArrivalsAction_, *importEntriesAction_, *importOriginAction_, *exportCsvAction_, *exportXlsxAction_,
        *exportPdfAction_, *printPreviewAction_, *printAction_, *closeAction_;
    QAction *newBookAction_, *openBookAction_, *saveCopyAction_, *compactAction_, *clearRecentAction_,
        *metreAction_, *decimetreAction_;
    QMenu* recentMenu_ = nullptr;
    QLabel* bookPlace_ = nullptr;  // "书库：…" in the status bar
    QAction *addPlaceAction_, *removePlacesAction_, *addRaceAction_, *removeRaceAction_, *useComputedAction_,
        *clockCheckAction_, *removeClockAction_, *refreshAction_;
    QAction* showChartsAction_;
    QAction *undoAction_, *redoAction_, *pasteAction_, *deleteAction_;
    QAction *addArrivalAction_, *editArrivalAction_, *removeArrivalAction_;
    QAction* entriesAction_;
    QGroupBox* changeLogBox_;
    QStandardItemModel* changeLog_;
    QUndoStack* undo_;
    QString undoFailure_;  // why the step just taken was refused

    std::unique_ptr<Book> book_;
    BookWindowEnvironment environment_;
    ErrorReporter report_;
    QLocale locale_;
    QString currentRace_;
    QString folder_;          // where the last file was chosen
    qint64 seenVersion_ = 0;  // the book's data version the tables show
    bool importing_ = false;  // an import's transaction is open
    bool handling_ = false;   // a handler runs
    bool gathering_ = false;  // the whole book is being read
    bool movedAway_ = false;  // the book shown is no longer at its path: read-only
    QString gathered_;        // its first failure
};

// The one book window: the one already open (shown, raised and activated;
// `path` and `environment` are then not used), or a new one over `path`
// ("" for Book::DefaultPath()); a book that is not there yet is made only
// when the user says so, and one that may not be written opens read-only.
// Null when the book cannot be opened (the reason has gone to the error
// box) or the user would not have a new one.
BookWindow* ShowBookWindow(const QString& path = {}, BookWindowEnvironment environment = {});

}  // namespace kongju
