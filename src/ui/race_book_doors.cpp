#include "ui/race_book_doors.hpp"

#include "book/book.hpp"
#include "club/book_error.hpp"
#include "text/coordinate_text.hpp"
#include "text/number_text.hpp"
#include "ui/numeric_edit.hpp"
#include "ui/place_chooser.hpp"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace kongju {

namespace {

// A popup that deletes itself once it has closed.
QMenu* NewMenu(QWidget* parent, const QString& name)
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(name);
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    return menu;
}

// An item whose work runs from the event loop once the menu is done with
// the click or key that chose it. The work opens dialogs and error boxes;
// run from the item's signal, their event loops would delete the closed
// menu while QMenu was still handling that click or key, and QMenu writes
// to itself when the dialog returns. The work goes through `report`'s guard.
void AddItem(QMenu* menu, const QString& text, QObject* context, const ErrorReporter& report,
             std::function<void()> work)
{
    QAction* item = menu->addAction(text);
    QObject::connect(item, &QAction::triggered, context, [context, report, work = std::move(work)] {
        QMetaObject::invokeMethod(
            context, [report, work] { Guarded(report, work); }, Qt::QueuedConnection);
    });
}

void Pop(QMenu* menu, QPoint global, bool byKeyboard)
{
    menu->popup(global);
    if (byKeyboard)
        menu->setActiveAction(menu->actions().constFirst());
}

QString StoreTitle()
{
    return QStringLiteral("存入地点库");
}

// One angle of the fields as the book keeps it. The text goes through the
// coordinate reader, so what is stored is exactly what a typed or imported
// coordinate would be, and what it refuses is refused with its words.
CoordinateText FieldAngle(const std::array<NumericEdit*, 6>& edits, std::size_t first, CoordinateAxis axis)
{
    QString figures[3];
    for (std::size_t i = 0; i < 3; ++i)
        figures[i] = FormatDisplay(edits[first + i]->Value(), DisplayFormat::Coordinate, u'.');
    const QString marker = axis == CoordinateAxis::Longitude ? QStringLiteral("东经") : QStringLiteral("北纬");
    return SplitCoordinate(
        QStringLiteral("%1%2°%3′%4″").arg(marker, figures[0], figures[1], figures[2]), axis);
}

}  // namespace

QMenu* ShowRaceBookMenu(QWidget* window, QPoint global, bool byKeyboard, std::function<void()> openRaceBook,
                        const ErrorReporter& report)
{
    QMenu* menu = NewMenu(window, window->objectName() + QStringLiteral("Menu"));
    AddItem(menu, QStringLiteral("比赛记录…"), window, report, std::move(openRaceBook));
    Pop(menu, global, byKeyboard);
    return menu;
}

PlaceCoordinates FieldCoordinates(const std::array<NumericEdit*, 6>& edits)
{
    return {FieldAngle(edits, 0, CoordinateAxis::Longitude), FieldAngle(edits, 3, CoordinateAxis::Latitude)};
}

CoordinateDoors::CoordinateDoors(QGroupBox* group, std::array<NumericEdit*, 6> edits, PlaceKind kind,
                                 BookOpener openBook, ErrorReporter report)
    : QObject(group), group_(group), edits_(edits), kind_(kind), openBook_(std::move(openBook)),
      report_(std::move(report))
{
    // The group's labels and frame pass a right click on to the group; the
    // fields keep theirs.
    group_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(group_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ShowMenu(group_->mapToGlobal(at)); });
    // The group box takes no focus, so from the keyboard its menu is reached
    // from its fields.
    for (NumericEdit* edit : edits_)
        edit->installEventFilter(this);
}

bool CoordinateDoors::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return false;
    const auto* menuEvent = static_cast<QContextMenuEvent*>(event);
    if (menuEvent->reason() != QContextMenuEvent::Keyboard)
        return false;
    const auto* edit = static_cast<QWidget*>(watched);
    ShowMenu(edit->mapToGlobal(QPoint(0, edit->height())), true);
    return true;
}

QMenu* CoordinateDoors::ShowMenu(QPoint global, bool byKeyboard)
{
    QMenu* menu = NewMenu(group_, group_->objectName() + QStringLiteral("Menu"));
    const auto item = [this, menu](const QString& text, void (CoordinateDoors::*action)()) {
        AddItem(menu, text, this, report_, [this, action] { (this->*action)(); });
    };
    const bool lofts = kind_ == PlaceKind::Loft;
    item(lofts ? QStringLiteral("从地点库选择鸽舍…") : QStringLiteral("从地点库选择司放地…"),
         &CoordinateDoors::PickPlace);
    item(QStringLiteral("存入地点库…"), &CoordinateDoors::StorePlace);
    menu->addSeparator();
    item(QStringLiteral("粘贴坐标"), &CoordinateDoors::PasteCoordinates);
    Pop(menu, global, byKeyboard);
    return menu;
}

void CoordinateDoors::Fill(const PlaceCoordinates& coordinates)
{
    // Everything is read before the first field changes.
    const TDmsAngle lon = CoordinateValue(coordinates.longitude);
    const TDmsAngle lat = CoordinateValue(coordinates.latitude);
    const long double values[6] = {lon.degrees, lon.minutes, lon.seconds, lat.degrees, lat.minutes, lat.seconds};
    for (std::size_t i = 0; i < edits_.size(); ++i)
        edits_[i]->SetValue(values[i]);
}

void CoordinateDoors::PickPlace()
{
    std::vector<Place> places = openBook_(OpenMode::Read)->Places();
    PlaceChooser chooser(places, kind_, group_->window());
    if (chooser.exec() != QDialog::Accepted)
        return;
    if (const std::optional<Place> place = chooser.chosen())
        Fill(*place->coordinates);
}

void CoordinateDoors::StorePlace()
{
    // What the fields hold is checked before anyone is asked for a name;
    // the book is opened once there is a name to store, so that a store
    // taken back makes no book.
    Place place{QString(), kind_, FieldCoordinates(edits_)};

    QWidget* window = group_->window();
    QInputDialog ask(window);
    ask.setWindowTitle(StoreTitle());
    ask.setLabelText(kind_ == PlaceKind::Loft ? QStringLiteral("鸽舍名称：") : QStringLiteral("司放地名称："));
    ask.setOkButtonText(QStringLiteral("存入"));
    ask.setCancelButtonText(QStringLiteral("取消"));
    if (ask.exec() != QDialog::Accepted)
        return;
    place.name = ask.textValue().trimmed();
    const std::unique_ptr<Book> book = openBook_(OpenMode::AsAllowed);

    const std::optional<Place> same = book->PlaceNamed(place.name);
    if (!same) {
        book->AddPlace(place);
        return;
    }
    // Nothing is offered that the book would refuse, and what a yes would
    // change in published results is said first, as the book window says it.
    if (const QString fault = book->ReplacementFault(place); !fault.isEmpty())
        throw BookError(fault);
    QString question = QStringLiteral("地点库里已经有%1“%2”。用这里的坐标替换它吗？").arg(KindWords(same->kind), place.name);
    if (same->kind != kind_)
        question += QStringLiteral("它将改为%1。").arg(KindWords(kind_));
    if (const PlaceUse use = book->CoordinateUse(place.name); use.races > 0)
        question += QStringLiteral("这会改变 %1 场比赛、%2 条归巢记录的成绩（已经公布的成绩也会变）。")
                        .arg(use.races)
                        .arg(use.arrivals);
    QMessageBox confirm(QMessageBox::Question, StoreTitle(), question, QMessageBox::NoButton, window);
    QPushButton* replace = confirm.addButton(QStringLiteral("替换"), QMessageBox::AcceptRole);
    confirm.setDefaultButton(confirm.addButton(QStringLiteral("取消"), QMessageBox::RejectRole));
    confirm.exec();
    if (confirm.clickedButton() != replace)
        return;
    const PlaceRow row{0, place};
    book->PutPlaces({&row, 1});
}

void CoordinateDoors::PasteCoordinates()
{
    const QString text = QGuiApplication::clipboard()->text();
    const auto [longitude, latitude] = SplitCoordinatePair(text);
    Fill({longitude, latitude});
}

}  // namespace kongju
