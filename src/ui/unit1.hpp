#pragma once
// The one window: origin and destination coordinates, distance, times and
// speed, the live-speed switch, the clock and the help text.
//
// Its names (TForm1, edt1…edt12, rzbtbtn1Click, …) are those the
// calculator's window definition gives, kept on purpose so that each field
// and handler can be found beside the window it copies; they are not this
// program's naming.

#include "store/settings_file.hpp"
#include "text/locale_formats.hpp"
#include "ui/clock.hpp"
#include "ui/error_box.hpp"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QGroupBox;
class QLabel;
class QTimer;

namespace kongju {

class ClockStatus;
class CoordinateDoors;
class GroupFrameStyle;
class GlyphButton;
class NumericEdit;
class TimeEdit;

// What the window takes from the outside world; tests replace any of it.
struct FormEnvironment {
    std::function<LocaleFormats()> readLocale = &LocaleFormats::System;
    Clock clock = SystemClock();
    std::function<std::unique_ptr<SettingsFile>(QChar decimalSeparator)> openSettings = &OpenSettings;
    // Empty: a modal error box over the window.
    ErrorReporter reportError;
    // The race book the window's doors use; empty: the remembered book. It
    // is opened only when a door is used.
    QString bookPath;
    // The book the race book window last opened, asked each time a door is
    // used; "" (or no function) when there is none or it has gone:
    // Book::DefaultPath().
    std::function<QString()> rememberedBook;
    // Opens the race book window (one for the program) on `bookPath`; empty:
    // the window's menu offers no race book.
    std::function<void(const QString& bookPath)> openRaceBook;
};

// The help text, one string per line, never wrapped.
extern const std::array<QString, 7> kHelpLines;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(FormEnvironment environment = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    const LocaleFormats& formats() const { return formats_; }
    SettingsFile* settingsFile() const { return SettingsFile_.get(); }

    // Origin group
    QGroupBox* rzgrpbx2;
    QLabel *lbl8, *lbl7, *lbl9, *lbl1, *lbl2;
    NumericEdit *edt1, *edt2, *edt3, *edt4, *edt5, *edt6;
    // Destination group
    QGroupBox* rzgrpbx1;
    QLabel *lbl10, *lbl11, *lbl12, *lbl4, *lbl3;
    NumericEdit *edt7, *edt8, *edt9, *edt10, *edt11, *edt12;
    // Distance, times, speed
    GlyphButton *rzbtbtn1, *rzbtbtn2, *rzbtbtn3, *rzbtbtn4;
    QLabel *lbl13, *lbl14, *lbl15, *lbl16, *lbl17, *lbl18, *lbl19;
    NumericEdit *edt_km, *edt_fs;
    TimeEdit *edt_start, *edt_end;
    QCheckBox* rzchckbx1;
    ClockStatus* rzclcksts1;
    // Help
    QGroupBox* rzgrpbx3;
    QLabel* lbl5;
    QTimer* tmr1;

    // Handlers; each runs through the error guard when an event calls it.
    void FormCreate();
    void rzbtbtn1Click();
    void rzbtbtn2Click();
    void rzbtbtn3Click();
    void rzbtbtn4Click();
    void rzchckbx1Click();
    void tmr1Timer();
    void OpenRaceBook();

    // The race book's doors on the two coordinate groups.
    CoordinateDoors* originDoors() const { return originDoors_; }
    CoordinateDoors* destinationDoors() const { return destinationDoors_; }
    QString bookPath() const;

protected:
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildLayout();
    void ConnectEvents();
    void PlaceOnDesktop();
    void Run(void (TForm1::*handler)());
    std::array<NumericEdit*, 6> OriginEdits() const;

    FormEnvironment environment_;
    LocaleFormats formats_;
    ErrorReporter report_;
    std::unique_ptr<SettingsFile> SettingsFile_;
    std::unique_ptr<GroupFrameStyle> groupStyle_;
    CoordinateDoors* originDoors_ = nullptr;
    CoordinateDoors* destinationDoors_ = nullptr;
};

}  // namespace kongju
