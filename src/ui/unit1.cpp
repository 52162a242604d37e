#include "ui/unit1.hpp"

#include "book/book.hpp"
#include "calc/air_distance.hpp"
#include "calc/float_checks.hpp"
#include "calc/flight_time.hpp"
#include "ui/clock_status.hpp"
#include "ui/glyph_button.hpp"
#include "ui/group_frame_style.hpp"
#include "ui/numeric_edit.hpp"
#include "ui/race_book_doors.hpp"
#include "ui/time_edit.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kongju {

const std::array<QString, 7> kHelpLines{
    QStringLiteral("1、坐标点的输入可以按度、度分、度分秒格式输入，程序全部兼容。例如东经可以在度栏内输入："),
    QStringLiteral("117.56774832，分和秒栏保持0即可（度的格式）。也可以在度栏内输入117，分栏内输入：45.7823，"),
    QStringLiteral("秒栏保持0即可（度分的格式）。还可以把三个栏全部输入数据（度分秒的格式）。"),
    QStringLiteral("2、始发地内的坐标可以保存下来，方便俱乐部司放测距时不必每次都输入自己的坐标。"),
    QStringLiteral("3、算好空距之后，设定司放时间和归巢时间后，可以计算飞速。点击实时飞速，程序便以当前时间"),
    QStringLiteral("设为归巢时间动态计算飞速。0.1秒刷新一次。"),
    QStringLiteral("4、有好的建议可以和我联系，共同完善程序的功能。联系：kongju 项目的问题跟踪"),
};

namespace {

const QString kSongTi = QStringLiteral("宋体");

QFont SongTi(int pixelSize)
{
    // Debian has no 宋体; the closest Song-style face it ships stands in, cut
    // at build time to the characters this window shows (a few hundred
    // glyphs instead of megabytes of a 26 MB file mapped at every start).
    // Characters outside the cut come from the installed face.
    static const bool substituted = [] {
        const int cut = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/kongju-song.otf"));
        QStringList faces = QFontDatabase::applicationFontFamilies(cut);
        faces << QStringLiteral("Noto Serif CJK SC");
        QFont::insertSubstitutions(kSongTi, faces);
        return true;
    }();
    (void)substituted;
    QFont font(kSongTi);
    font.setPixelSize(pixelSize);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, QRect geometry)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setWordWrap(false);
    return label;
}

// The help text, drawn line by line, never wrapped. The lines stand one
// character height apart as they were laid out, unless the face draws taller
// than that (the stand-in's Latin descenders reach below its ideographs):
// then they close up just enough for all of them to stay whole, descenders
// included, inside the label.
class HelpTextLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QStringList lines = text().split(u'\n');
        const QFontMetricsF metrics(font());
        qreal above = 0, below = 0;  // ink around the baseline
        for (const QString& line : lines) {
            const QRectF ink = metrics.tightBoundingRect(line);
            above = std::max(above, -ink.top());
            below = std::max(below, ink.bottom());
        }
        constexpr qreal kMargin = 1;  // antialiased edges stay off the border
        const qreal characterHeight = font().pixelSize() > 0 ? font().pixelSize() : metrics.height();
        const qreal room = height() - 2 * kMargin - above - below;
        const qreal pitch = lines.size() > 1 ? std::min(characterHeight, room / qreal(lines.size() - 1)) : 0;
        for (qsizetype i = 0; i < lines.size(); ++i)
            painter.drawText(QPointF(0, std::round(kMargin + above + qreal(i) * pitch)), lines[i]);
    }
};

void MakeBlack16(QLabel* label)
{
    label->setFont(SongTi(16));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
}

}  // namespace

TForm1::TForm1(FormEnvironment environment, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      environment_(std::move(environment)),
      formats_(environment_.readLocale())
{
    setObjectName(QStringLiteral("Form1"));
    report_ = environment_.reportError ? environment_.reportError : ModalErrorReporter(this);
    BuildLayout();
    ConnectEvents();
    // Placed before the origin is loaded: a box about a bad stored value
    // then opens over the spot where the window is about to appear.
    PlaceOnDesktop();
    Run(&TForm1::FormCreate);
}

TForm1::~TForm1()
{
    // The group boxes borrow groupStyle_, which as a member would go first.
    delete rzgrpbx1;
    delete rzgrpbx2;
    delete rzgrpbx3;
}

void TForm1::BuildLayout()
{
    setWindowTitle(QStringLiteral("空距计算"));
    setFixedSize(721, 416);
    setFont(SongTi(15));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    setPalette(palette);
    setAutoFillBackground(true);

    auto numeric = [this](QWidget* parent, const char* name, DisplayFormat format, QRect geometry,
                          const QString& accessible) {
        auto* edit = new NumericEdit(format, &formats_, parent);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(geometry);
        edit->setAccessibleName(accessible);
        return edit;
    };
    auto coordinate = [&](QWidget* group, const char* name, QRect geometry, const QString& accessible) {
        NumericEdit* edit = numeric(group, name, DisplayFormat::Coordinate, geometry, accessible);
        edit->setEnterAsTab(true);
        return edit;
    };
    groupStyle_ = std::make_unique<GroupFrameStyle>();
    auto group = [this](const char* name, const QString& title, QRect geometry) {
        auto* box = new QGroupBox(title, this);
        box->setStyle(groupStyle_.get());
        box->setObjectName(QString::fromLatin1(name));
        box->setGeometry(geometry);
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    };

    const QString origin = QStringLiteral("始发地"), destination = QStringLiteral("目的地");
    const QString lon = QStringLiteral(" 东经 "), lat = QStringLiteral(" 北纬 ");
    const QString deg = QStringLiteral("度"), min = QStringLiteral("分"), sec = QStringLiteral("秒");

    rzgrpbx2 = group("rzgrpbx2", origin, {16, 8, 321, 121});
    lbl8 = MakeLabel(rzgrpbx2, "lbl8", deg, {88, 16, 15, 15});
    lbl7 = MakeLabel(rzgrpbx2, "lbl7", min, {176, 16, 15, 15});
    lbl9 = MakeLabel(rzgrpbx2, "lbl9", sec, {264, 16, 15, 15});
    lbl1 = MakeLabel(rzgrpbx2, "lbl1", QStringLiteral("东经"), {16, 48, 30, 15});
    lbl2 = MakeLabel(rzgrpbx2, "lbl2", QStringLiteral("北纬"), {16, 88, 30, 15});
    edt1 = coordinate(rzgrpbx2, "edt1", {56, 40, 73, 23}, origin + lon + deg);
    edt2 = coordinate(rzgrpbx2, "edt2", {144, 40, 73, 23}, origin + lon + min);
    edt3 = coordinate(rzgrpbx2, "edt3", {232, 40, 73, 23}, origin + lon + sec);
    edt4 = coordinate(rzgrpbx2, "edt4", {56, 80, 73, 23}, origin + lat + deg);
    edt5 = coordinate(rzgrpbx2, "edt5", {144, 80, 73, 23}, origin + lat + min);
    edt6 = coordinate(rzgrpbx2, "edt6", {232, 80, 73, 23}, origin + lat + sec);

    rzgrpbx1 = group("rzgrpbx1", destination, {392, 8, 321, 121});
    lbl10 = MakeLabel(rzgrpbx1, "lbl10", deg, {82, 16, 15, 15});
    lbl11 = MakeLabel(rzgrpbx1, "lbl11", min, {162, 16, 15, 15});
    lbl12 = MakeLabel(rzgrpbx1, "lbl12", sec, {250, 16, 15, 15});
    lbl4 = MakeLabel(rzgrpbx1, "lbl4", QStringLiteral("东经"), {11, 48, 30, 15});
    lbl3 = MakeLabel(rzgrpbx1, "lbl3", QStringLiteral("北纬"), {11, 88, 30, 15});
    edt7 = coordinate(rzgrpbx1, "edt7", {48, 40, 73, 23}, destination + lon + deg);
    edt8 = coordinate(rzgrpbx1, "edt8", {136, 40, 73, 23}, destination + lon + min);
    edt9 = coordinate(rzgrpbx1, "edt9", {224, 40, 73, 23}, destination + lon + sec);
    edt10 = coordinate(rzgrpbx1, "edt10", {48, 80, 73, 23}, destination + lat + deg);
    edt11 = coordinate(rzgrpbx1, "edt11", {136, 80, 73, 23}, destination + lat + min);
    edt12 = coordinate(rzgrpbx1, "edt12", {224, 82, 73, 23}, destination + lat + sec);

    auto button = [this](const char* name, const QString& caption, Glyph glyph, QRect geometry) {
        auto* b = new GlyphButton(caption, glyph, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setGeometry(geometry);
        return b;
    };
    rzbtbtn2 = button("rzbtbtn2", QStringLiteral("保存始发地坐标"), Glyph::SaveDisk, {16, 135, 321, 25});
    rzbtbtn1 = button("rzbtbtn1", QStringLiteral("计算空距"), Glyph::MeasureDistance, {392, 136, 113, 25});
    lbl13 = MakeLabel(this, "lbl13", QStringLiteral("空距："), {520, 140, 45, 15});
    edt_km = numeric(this, "edt_km", DisplayFormat::Measure, {568, 136, 97, 23}, QStringLiteral("空距 公里"));
    {
        // The distance field keeps the tooltip colour, focused or not.
        QPalette kmPalette = edt_km->palette();
        const QColor tip = kmPalette.color(QPalette::ToolTipBase);
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            kmPalette.setColor(group, QPalette::Base, tip);
        edt_km->setPalette(kmPalette);
    }
    lbl14 = MakeLabel(this, "lbl14", QStringLiteral("公里"), {680, 140, 32, 16});
    MakeBlack16(lbl14);

    auto time = [this](const char* name, QRect geometry, const QString& accessible) {
        auto* edit = new TimeEdit(&formats_, environment_.clock, this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setGeometry(geometry);
        edit->setAccessibleName(accessible);
        edit->setErrorReporter([this](const QString& message) { report_(message); });
        return edit;
    };
    lbl15 = MakeLabel(this, "lbl15", QStringLiteral("司放时间："), {16, 175, 75, 15});
    lbl16 = MakeLabel(this, "lbl16", QStringLiteral("归巢时间："), {248, 175, 75, 15});
    lbl17 = MakeLabel(this, "lbl17", QStringLiteral("飞速："), {464, 175, 45, 15});
    // Created after the labels they overlap, so the fields are drawn on top.
    edt_start = time("edt_start", {97, 166, 121, 23}, QStringLiteral("司放时间"));
    edt_end = time("edt_end", {320, 167, 121, 23}, QStringLiteral("归巢时间"));
    edt_fs = numeric(this, "edt_fs", DisplayFormat::Measure, {504, 167, 113, 23}, QStringLiteral("飞速 米/分钟"));
    lbl18 = MakeLabel(this, "lbl18", QStringLiteral("米/分钟"), {624, 175, 56, 16});
    MakeBlack16(lbl18);

    lbl19 = MakeLabel(this, "lbl19", QStringLiteral("当前时间："), {16, 202, 75, 15});
    rzchckbx1 = new QCheckBox(QStringLiteral("实时飞速"), this);
    rzchckbx1->setObjectName(QStringLiteral("rzchckbx1"));
    rzchckbx1->setGeometry(128, 200, 79, 17);
    rzbtbtn4 = button("rzbtbtn4", QStringLiteral("计算归巢时间"), Glyph::MeasureTime, {312, 202, 129, 25});
    rzbtbtn3 = button("rzbtbtn3", QStringLiteral("计算飞速"), Glyph::MeasureTime, {504, 202, 113, 25});
    rzclcksts1 = new ClockStatus(&formats_, environment_.clock, this);
    rzclcksts1->setObjectName(QStringLiteral("rzclcksts1"));
    rzclcksts1->setGeometry(16, 223, 265, 25);
    rzclcksts1->setFont(SongTi(16));

    rzgrpbx3 = group("rzgrpbx3", QStringLiteral("帮助"), {16, 256, 697, 145});
    QStringList help;
    for (const QString& line : kHelpLines)
        help << line;
    lbl5 = new HelpTextLabel(help.join(u'\n'), rzgrpbx3);
    lbl5->setObjectName(QStringLiteral("lbl5"));
    lbl5->setGeometry(16, 24, 679, 105);

    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(100);

    // Tab order as the fancier works: origin, destination, distance, then the
    // times and speed; Qt wraps the chain at both ends.
    QWidget* const chain[] = {edt1,     edt2,      edt3,    edt4,   edt5,     edt6,   edt7,
                              edt8,     edt9,      edt10,   edt11,  edt12,    rzbtbtn1, rzbtbtn2,
                              edt_start, edt_end,  edt_km,  rzbtbtn3, edt_fs, rzchckbx1, rzbtbtn4};
    for (std::size_t i = 1; i < std::size(chain); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    edt1->setFocus(Qt::OtherFocusReason);
}

void TForm1::ConnectEvents()
{
    connect(rzbtbtn1, &QPushButton::clicked, this, [this] { Run(&TForm1::rzbtbtn1Click); });
    connect(rzbtbtn2, &QPushButton::clicked, this, [this] { Run(&TForm1::rzbtbtn2Click); });
    connect(rzbtbtn3, &QPushButton::clicked, this, [this] { Run(&TForm1::rzbtbtn3Click); });
    connect(rzbtbtn4, &QPushButton::clicked, this, [this] { Run(&TForm1::rzbtbtn4Click); });
    connect(rzchckbx1, &QCheckBox::clicked, this, [this] { Run(&TForm1::rzchckbx1Click); });
    // A failing tick ends live mode before its box opens: the same fault ten
    // times a second would otherwise reopen the box as soon as it was closed
    // and keep the user from reaching the window.
    ErrorReporter stopAndReport = [this](const QString& message) {
        tmr1->stop();
        rzchckbx1->setChecked(false);
        report_(message);
    };
    connect(tmr1, &QTimer::timeout, this,
            [this, stopAndReport = std::move(stopAndReport)] { Guarded(stopAndReport, [this] { tmr1Timer(); }); });

    // The race book's doors. Nothing of the book is touched until one is
    // used, so the window starts as fast as it did without them. A read-only
    // book can still be picked from; storing into it says why it cannot.
    const BookOpener openBook = [this](OpenMode mode) { return std::make_unique<Book>(bookPath(), mode); };
    originDoors_ = new CoordinateDoors(rzgrpbx2, OriginEdits(), PlaceKind::Loft, openBook, report_);
    destinationDoors_ = new CoordinateDoors(rzgrpbx1, {edt7, edt8, edt9, edt10, edt11, edt12}, PlaceKind::Release,
                                            openBook, report_);
}

void TForm1::Run(void (TForm1::*handler)())
{
    Guarded(report_, [this, handler] { (this->*handler)(); });
}

std::array<NumericEdit*, 6> TForm1::OriginEdits() const
{
    return {edt1, edt2, edt3, edt4, edt5, edt6};
}

void TForm1::FormCreate()
{
    SettingsFile_ = environment_.openSettings(formats_.decimalSeparator);
    const auto edits = OriginEdits();
    LoadOrigin(*SettingsFile_, [&edits](int index, double value) {
        edits[static_cast<std::size_t>(index)]->SetValue(value);
    });
}

void TForm1::rzbtbtn1Click()
{
    const TGeoPoint from{{edt1->Value(), edt2->Value(), edt3->Value()}, {edt4->Value(), edt5->Value(), edt6->Value()}};
    const TGeoPoint to{{edt7->Value(), edt8->Value(), edt9->Value()}, {edt10->Value(), edt11->Value(), edt12->Value()}};
    edt_km->SetValue(AirDistanceKm(from, to));
}

void TForm1::rzbtbtn2Click()
{
    std::array<double, 6> origin{};
    const auto edits = OriginEdits();
    for (std::size_t i = 0; i < edits.size(); ++i)
        origin[i] = ToDouble(edits[i]->Value());
    SaveOrigin(*SettingsFile_, origin);
}

void TForm1::rzbtbtn3Click()
{
    const double release = edt_start->Time();
    const double homing = edt_end->Time();
    const long double km = edt_km->Value();
    edt_fs->SetValue(FlightSpeed(release, homing, km));
}

void TForm1::rzbtbtn4Click()
{
    const long double km = edt_km->Value();
    const long double speed = edt_fs->Value();
    const double release = edt_start->Time();
    edt_end->SetTime(HomingTime(release, km, speed));
}

void TForm1::rzchckbx1Click()
{
    if (rzchckbx1->isChecked())
        tmr1->start();  // a fresh period: the first tick comes 100 ms after the click
    else
        tmr1->stop();
}

void TForm1::tmr1Timer()
{
    const long double km = edt_km->Value();
    const double release = edt_start->Time();
    const QTime now = environment_.clock().time();
    const double today = TimeOfDay(now.hour(), now.minute(), now.second(), now.msec());
    edt_fs->SetValue(LiveSpeed(release, today, km));
}

QString TForm1::bookPath() const
{
    if (!environment_.bookPath.isEmpty())
        return environment_.bookPath;
    const QString remembered = environment_.rememberedBook ? environment_.rememberedBook() : QString();
    return remembered.isEmpty() ? Book::DefaultPath() : remembered;
}

void TForm1::OpenRaceBook()
{
    if (environment_.openRaceBook)
        environment_.openRaceBook(bookPath());
}

void TForm1::contextMenuEvent(QContextMenuEvent* event)
{
    // What reaches the window itself: its free area, labels, buttons and
    // the help; the coordinate groups and the fields have menus of their own.
    if (!environment_.openRaceBook) {
        event->ignore();
        return;
    }
    ShowRaceBookMenu(this, event->globalPos(), event->reason() == QContextMenuEvent::Keyboard,
                     [this] { OpenRaceBook(); }, report_);
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    // Shift+F10 does what the menu key does, as fanciers know it from
    // Windows: the focused control's menu, or the one of the group or window
    // around it.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus->window() == this) {
            const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at), event->modifiers());
            QApplication::sendEvent(focus, &menu);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TForm1::PlaceOnDesktop()
{
    // Centred on the whole desktop, all monitors together, but never past
    // its top-left corner.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desktop = screen->virtualGeometry();
    const int x = std::max(desktop.left(), desktop.left() + (desktop.width() - width()) / 2);
    const int y = std::max(desktop.top(), desktop.top() + (desktop.height() - height()) / 2);
    move(x, y);
}

void TForm1::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LocaleChange)
        return;
    formats_ = environment_.readLocale();
    if (SettingsFile_)
        SettingsFile_->setDecimalSeparator(formats_.decimalSeparator);
    rzclcksts1->Refresh();
}

}  // namespace kongju
