// CSV files come from spreadsheets, clocking systems and people: whatever
// bytes they hold, an import either fails cleanly, naming a line the file
// has, or its rows go into the book and read back as they were read.

#include "property.hpp"

#include "book/book.hpp"
#include "club/book_error.hpp"
#include "imports/text_encoding.hpp"
#include "imports/workbook.hpp"
#include "results/book_results.hpp"

#include <QByteArray>
#include <QHash>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

using kongju::Book;
using kongju::ImportError;
using kongju::fuzz::Fail;

const QTimeZone kZone{QByteArray(kongju::kDefaultZone)};

// Lines the file has, counted as the importer counts them.
int LinesIn(const QByteArray& bytes)
{
    QString text;
    try {
        text = kongju::DecodeCsv(bytes);
    } catch (const ImportError&) {
        text = QString::fromUtf8(bytes);
    }
    int lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\n' || (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n')))
            ++lines;
    return lines;
}

void CheckError(const ImportError& error, const QByteArray& bytes, const char* reader)
{
    // A workbook's faults name a row of its sheet, or none for the file as
    // a whole (one that is damaged, or no workbook at all).
    const bool workbook = kongju::WorkbookFormatOf(bytes) != kongju::WorkbookFormat::None;
    const int lines = workbook ? 1048576 : LinesIn(bytes);
    if (workbook && error.line() == 0 && !error.reason().isEmpty())
        return;
    if (error.line() < 1 || error.line() > lines)
        Fail("an import error names a line of the file",
             QStringLiteral("%1: line %2 of %3: %4").arg(QLatin1StringView(reader)).arg(error.line()).arg(lines)
                 .arg(QString::fromUtf8(error.what())));
    if (error.reason().isEmpty())
        Fail("an import error gives its reason", QString::fromUtf8(error.what()));
}

bool SameText(const kongju::CoordinateText& a, const kongju::CoordinateText& b)
{
    return a.degrees == b.degrees && a.minutes == b.minutes && a.seconds == b.seconds;
}

void CheckPlaces(const QByteArray& bytes)
{
    std::vector<kongju::PlaceRow> rows;
    try {
        rows = kongju::ReadPlaceRows(bytes);
    } catch (const ImportError& error) {
        CheckError(error, bytes, "places");
        return;
    }
    Book book(QStringLiteral(":memory:"));
    book.PutPlaces(rows);
    QHash<QString, kongju::Place> stored;
    for (const kongju::Place& place : book.Places())
        stored.insert(place.name, place);
    if (stored.size() != static_cast<qsizetype>(rows.size()))
        Fail("every place read is stored once", QStringLiteral("%1 read, %2 stored").arg(rows.size()).arg(stored.size()));
    for (const kongju::PlaceRow& row : rows) {
        const auto found = stored.constFind(row.place.name);
        if (found == stored.cend())
            Fail("a place reads back by its name", row.place.name);
        const kongju::Place& back = found.value();
        const bool same = back.kind == row.place.kind && bool(back.coordinates) == bool(row.place.coordinates)
                          && (!back.coordinates
                              || (SameText(back.coordinates->longitude, row.place.coordinates->longitude)
                                  && SameText(back.coordinates->latitude, row.place.coordinates->latitude)));
        if (!same)
            Fail("a place reads back as it was read", QStringLiteral("line %1: %2").arg(row.line).arg(row.place.name));
    }
}


// A race released at R on 1 May 2024, 06:00, in a book of its own.
kongju::RaceSetup RaceIn(Book& book)
{
    book.PutPlaces(std::vector<kongju::PlaceRow>{
        {0, {QStringLiteral("R"), kongju::PlaceKind::Release,
             kongju::PlaceCoordinates{{QStringLiteral("117"), QStringLiteral("0"), QStringLiteral("0")},
                                      {QStringLiteral("36"), QStringLiteral("0"), QStringLiteral("0")}}}}});
    kongju::RaceSetup race;
    race.name = QStringLiteral("race");
    race.releasePlace = QStringLiteral("R");
    race.release = QDateTime(QDate(2024, 5, 1), QTime(6, 0), kZone);
    book.NewRace(race);
    return race;
}

void CheckArrivals(const QByteArray& bytes)
{
    std::vector<kongju::ArrivalRow> rows;
    try {
        rows = kongju::ReadArrivalRows(bytes, kZone);
    } catch (const ImportError& error) {
        CheckError(error, bytes, "arrivals");
        return;
    }
    Book book(QStringLiteral(":memory:"));
    const kongju::RaceSetup race = RaceIn(book);
    const kongju::ImportSummary summary = book.ImportArrivals(race.name, bytes, false);
    if (summary.added != static_cast<int>(rows.size()) || book.Race(race.name).arrivals != summary.added)
        Fail("every arrival read is stored", QStringLiteral("%1 read, %2 stored").arg(rows.size()).arg(summary.added));
    // The results never throw for a row: bad rows are unranked.
    const kongju::ResultSheet sheet = ResultsOf(book, race.name);
    if (sheet.ranked.size() + sheet.unranked.size() != static_cast<qsizetype>(rows.size()))
        Fail("every arrival has a result row", QString::number(rows.size()));
}

void CheckEntries(const QByteArray& bytes)
{
    std::vector<kongju::EntryRow> rows;
    try {
        rows = kongju::ReadEntryRows(bytes);
    } catch (const ImportError& error) {
        CheckError(error, bytes, "entries");
        return;
    }
    Book book(QStringLiteral(":memory:"));
    const kongju::RaceSetup race = RaceIn(book);
    book.ImportEntries(race.name, bytes, false);
    const std::vector<kongju::Entry> stored = book.Entries(race.name);
    if (stored.size() != rows.size())
        Fail("every entry read is stored", QStringLiteral("%1 read, %2 stored").arg(rows.size()).arg(stored.size()));
    for (std::size_t at = 0; at < rows.size() && at < stored.size(); ++at) {
        const kongju::Entry& read = rows[at].entry;
        const kongju::Entry& back = stored[at];
        if (back.ring != read.ring || back.loft != read.loft || back.owner != read.owner
            || back.colour != read.colour || back.sex != read.sex || back.eye != read.eye)
            Fail("an entry reads back as it was read, in the file's order",
                 QStringLiteral("line %1: %2").arg(rows[at].line).arg(read.ring));
    }
    // The same file again is refused whole: every ring is entered already.
    if (!rows.empty()) {
        try {
            book.ImportEntries(race.name, bytes, false);
            Fail("a ring entered twice is refused", rows.front().entry.ring);
        } catch (const ImportError& error) {
            CheckError(error, bytes, "entries again");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CheckPlaces(bytes);
    CheckArrivals(bytes);
    CheckEntries(bytes);
    return 0;
}
