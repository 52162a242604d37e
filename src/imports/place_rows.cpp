#include "imports/place_rows.hpp"

#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "club/name_text.hpp"
#include "club/utf8_text.hpp"
#include "imports/csv_records.hpp"
#include "imports/table_file.hpp"
#include "text/std_text.hpp"

#include <QHash>

#include <algorithm>
#include <array>
#include <exception>
#include <string_view>
#include <utility>

namespace kongju {

namespace {

enum PlaceColumn { kName, kKind, kLongitude, kLatitude, kPlaceOwner, kNumber };
const std::array<CsvColumn, 6> kPlaceColumns{{
    {{QStringLiteral("名称"), QStringLiteral("名稱"), QStringLiteral("name")}, true},
    {{QStringLiteral("类型"), QStringLiteral("類型"), QStringLiteral("kind")}, false},
    {{QStringLiteral("经度"), QStringLiteral("經度"), QStringLiteral("longitude")}, true},
    {{QStringLiteral("纬度"), QStringLiteral("緯度"), QStringLiteral("latitude")}, true},
    {{QStringLiteral("鸽主"), QStringLiteral("鴿主"), QStringLiteral("owner")}, false},
    {{QStringLiteral("棚号"), QStringLiteral("棚號"), QStringLiteral("number")}, false},
}};

enum ArrivalColumn { kRing, kLoft, kArrival };
const std::array<CsvColumn, 3> kArrivalColumns{{
    {{QStringLiteral("环号"), QStringLiteral("環號"), QStringLiteral("ring")}, true},
    {{QStringLiteral("鸽舍"), QStringLiteral("鴿舍"), QStringLiteral("loft")}, true},
    {{QStringLiteral("归巢时间"), QStringLiteral("歸巢時間"), QStringLiteral("arrival")}, true},
}};

enum EntryColumn { kEntryRing, kEntryLoft, kEntryOwner, kColour, kSex, kEye };
const std::array<CsvColumn, 6> kEntryColumns{{
    {{QStringLiteral("环号"), QStringLiteral("環號"), QStringLiteral("ring")}, true},
    {{QStringLiteral("鸽舍"), QStringLiteral("鴿舍"), QStringLiteral("loft")}, true},
    {{QStringLiteral("鸽主"), QStringLiteral("鴿主"), QStringLiteral("owner")}, false},
    {{QStringLiteral("羽色"), QStringLiteral("羽色"), QStringLiteral("colour")}, false},
    {{QStringLiteral("性别"), QStringLiteral("性別"), QStringLiteral("sex")}, false},
    {{QStringLiteral("眼砂"), QStringLiteral("眼沙"), QStringLiteral("eye")}, false},
}};

// Runs `read` on one field, turning whatever it throws into an ImportError
// that names the line and the column.
template <typename Field, typename Read>
auto InField(const TableFile& table, const CsvRow& row, int column, const Field& field, Read&& read)
{
    try {
        return read(field);
    } catch (const ImportError&) {
        throw;
    } catch (const std::exception& error) {
        throw ImportError(row.line, table.header(column), FromStd(error.what()));
    }
}

template <typename Read>
auto InField(const TableFile& table, const CsvRow& row, int column, Read&& read)
{
    return InField(table, row, column, table.field(row, column), std::forward<Read>(read));
}

QByteArrayView RequiredUtf8(const TableFile& table, const CsvRow& row, int column)
{
    const QByteArrayView text = table.utf8(row, column);
    if (text.isEmpty())
        throw ImportError(row.line, table.header(column), QStringLiteral("是空的"));
    return text;
}

// A name or ring, refused as NameFault refuses it.
QByteArrayView NameUtf8(const TableFile& table, const CsvRow& row, int column)
{
    const QByteArrayView text = table.utf8(row, column);
    if (const QString fault = NameFault(text); !fault.isEmpty())
        throw ImportError(row.line, table.header(column), fault);
    return text;
}

// An optional text kept by the name rule: blank is "not known", anything
// else is refused as NameFault refuses a name (a line break in an owner
// would break every table it is shown in).
QString OptionalName(const TableFile& table, const CsvRow& row, int column)
{
    const QByteArrayView text = table.utf8(row, column);
    if (text.isEmpty())
        return {};
    if (const QString fault = NameFault(text); !fault.isEmpty())
        throw ImportError(row.line, table.header(column), fault);
    return Utf8String(text);
}

// A ring as RingKey keeps it, refused as NameFault refuses it once folded
// (a no-break space in it is a space, not a fault); `folded` holds the
// folded ring when it is not the field itself.
QByteArrayView RingUtf8Field(const TableFile& table, const CsvRow& row, int column, QByteArray& folded)
{
    QByteArrayView text = table.utf8(row, column);
    if (RingFolds(text)) {
        folded = RingUtf8(text);
        text = folded;
    }
    if (const QString fault = NameFault(text); !fault.isEmpty())
        throw ImportError(row.line, table.header(column), fault);
    return text;
}

ImportError GivenTwice(const TableFile& table, int line, int column, const QString& key, int first)
{
    return ImportError(line, table.header(column), QStringLiteral("“%1”在第 %2 行已经有了").arg(key).arg(first));
}

// The line a key was first seen on; throws when it was seen before.
void Once(QHash<QString, int>& seen, const QString& key, const TableFile& table, const CsvRow& row, int column)
{
    int& first = seen[key];  // 0 when new: lines count from 1
    if (first != 0)
        throw GivenTwice(table, row.line, column, key, first);
    first = row.line;
}

std::optional<PlaceCoordinates> Coordinates(const TableFile& table, const CsvRow& row)
{
    const QString longitude = table.field(row, kLongitude);
    const QString latitude = table.field(row, kLatitude);
    if (longitude.isEmpty() && latitude.isEmpty())
        return std::nullopt;
    const int missing = longitude.isEmpty() ? kLongitude : latitude.isEmpty() ? kLatitude : -1;
    if (missing >= 0)
        throw ImportError(row.line, table.header(missing),
                          QStringLiteral("是空的（经度和纬度要么都填，要么都空着）"));
    return PlaceCoordinates{
        InField(table, row, kLongitude, longitude,
                [](const QString& text) { return SplitBookCoordinate(text, CoordinateAxis::Longitude); }),
        InField(table, row, kLatitude, latitude,
                [](const QString& text) { return SplitBookCoordinate(text, CoordinateAxis::Latitude); }),
    };
}

std::vector<PlaceRow> PlaceRowsOf(const TableFile& table);

}  // namespace

std::vector<PlaceRow> ReadPlaceRows(const QByteArray& csv, CsvEncoding encoding)
{
    return PlaceRowsOf(TableFile(csv, kPlaceColumns, encoding));
}

std::vector<PlaceRow> ReadPastedPlaceRows(const QString& text)
{
    // The lines as a table file's with a first line "sep=<tab>": the same
    // reader, quotes and all; that line is taken off the line numbers again.
    std::vector<CsvRecord> records = ReadCsvRecords("sep=\t\n" + text.toUtf8(), CsvEncoding::Utf8);
    if (records.empty())
        throw ImportError(0, QString(), QStringLiteral("剪贴板里没有表格内容"));
    for (CsvRecord& record : records)
        --record.line;
    const auto known = [](const QString& field) {
        const QString text = field.trimmed();
        return std::any_of(kPlaceColumns.begin(), kPlaceColumns.end(), [&text](const CsvColumn& column) {
            return column.names.contains(text, Qt::CaseInsensitive);
        });
    };
    const QStringList& first = records.front().fields;
    if (!std::any_of(first.begin(), first.end(), known)) {
        // No header: the columns of the 地点 table as the import names
        // them, as many as the widest row has (at least the four needed).
        const std::array order{kName, kKind, kLongitude, kLatitude, kPlaceOwner, kNumber};
        qsizetype width = 4;
        for (const CsvRecord& record : records)
            width = std::max(width, record.fields.size());
        CsvRecord header{0, {}};
        for (qsizetype at = 0; at < std::min<qsizetype>(width, qsizetype(order.size())); ++at)
            header.fields.append(kPlaceColumns[static_cast<std::size_t>(order[static_cast<std::size_t>(at)])].names.front());
        records.insert(records.begin(), std::move(header));
    }
    return PlaceRowsOf(TableFile(records, kPlaceColumns));
}

namespace {

std::vector<PlaceRow> PlaceRowsOf(const TableFile& table)
{
    std::vector<PlaceRow> rows;
    rows.reserve(table.rows().size());
    QHash<QString, int> names;
    names.reserve(static_cast<qsizetype>(table.rows().size()));
    for (const CsvRow& row : table.rows()) {
        Place place;
        // Trimmed by the table as BookName trims; the rest of its rule here.
        place.name = InField(table, row, kName, [](const QString& text) { return BookName(text, QString()); });
        Once(names, place.name, table, row, kName);
        const QString kind = table.field(row, kKind);
        place.kind = InField(table, row, kKind, kind, [](const QString& text) {
            if (text.isEmpty())
                return PlaceKind::Loft;
            if (const auto kind = ReadKind(text))
                return *kind;
            throw BookError(QStringLiteral("“%1”不是地点类型（写 鸽舍/loft 或 司放地/release）").arg(text));
        });
        place.coordinates = Coordinates(table, row);
        place.owner = OptionalName(table, row, kPlaceOwner);
        place.number = OptionalName(table, row, kNumber);
        rows.push_back({row.line, std::move(place), !kind.isEmpty(), table.has(kPlaceOwner), table.has(kNumber)});
    }
    return rows;
}

}  // namespace

std::vector<EntryRow> ReadEntryRows(const QByteArray& csv, const ClockedRing& entered, CsvEncoding encoding)
{
    const TableFile table(csv, kEntryColumns, encoding);
    std::vector<EntryRow> rows;
    rows.reserve(table.rows().size());
    QHash<QString, int> rings;
    rings.reserve(static_cast<qsizetype>(table.rows().size()));
    for (const CsvRow& row : table.rows()) {
        QByteArray folded;
        const QByteArrayView ring = RingUtf8Field(table, row, kEntryRing, folded);
        Entry entry;
        entry.ring = Utf8String(ring);
        Once(rings, entry.ring, table, row, kEntryRing);
        if (entered && entered(ring))
            throw ImportError(row.line, table.header(kEntryRing),
                              QStringLiteral("“%1”这场比赛已经登记参赛了（要整批重来请加 --replace）").arg(entry.ring));
        entry.loft = Utf8String(NameUtf8(table, row, kEntryLoft));
        entry.owner = OptionalName(table, row, kEntryOwner);
        entry.colour = OptionalName(table, row, kColour);
        entry.sex = OptionalName(table, row, kSex);
        entry.eye = OptionalName(table, row, kEye);
        rows.push_back({row.line, std::move(entry)});
    }
    return rows;
}

QString ArrivalFile::arrivalHeader() const
{
    return table_.header(kArrival);
}

ArrivalFile::ArrivalFile(const QByteArray& csv, const QTimeZone& zone, const ClockedRing& clocked,
                         CsvEncoding encoding)
    : table_(csv, kArrivalColumns, encoding)
{
    const std::vector<CsvRow>& records = table_.rows();
    rows_.reserve(records.size());
    ZoneClock clock(zone);
    // The first fault of a row on its own; a ring given twice is found
    // below, from the rows in ring order, and told first when it comes no
    // later in the file.
    std::optional<ImportError> fault;
    for (const CsvRow& row : records) {
        try {
            Row arrival;
            arrival.line = row.line;
            QByteArray folded;
            arrival.ring = RingUtf8Field(table_, row, kRing, folded);
            if (!folded.isNull())
                arrival.ring = folded_.emplace_back(std::move(folded));
            rows_.push_back(arrival);
            if (clocked && clocked(arrival.ring))
                throw ImportError(row.line, table_.header(kRing),
                                  QStringLiteral("“%1”这场比赛已经登记过了（要整批重来请加 --replace）")
                                      .arg(Utf8String(arrival.ring)));
            arrival.loft = NameUtf8(table_, row, kLoft);
            arrival.arrival = InField(table_, row, kArrival, RequiredUtf8(table_, row, kArrival),
                                      [&clock](QByteArrayView text) {
                                          const LocalStamp stamp = ReadLocalStamp(text);
                                          clock.Instant(stamp);  // refuses a time the clocks skip
                                          return stamp;
                                      });
            rows_.back() = arrival;
        } catch (const ImportError& error) {
            fault = error;
            break;
        }
    }

    // The rings beside their rows, so that comparing two takes no extra
    // step through memory; ties stay in file order, a ring's first line
    // first.
    std::vector<std::pair<std::string_view, const Row*>> keys;
    keys.reserve(rows_.size());
    for (const Row& row : rows_)
        keys.emplace_back(std::string_view(row.ring.data(), static_cast<std::size_t>(row.ring.size())), &row);
    std::sort(keys.begin(), keys.end());
    byRing_.reserve(keys.size());
    for (const auto& key : keys)
        byRing_.push_back(key.second);

    // Where the file first gives a ring again: the second row of some ring,
    // the earliest in the file.
    const Row* again = nullptr;
    const Row* first = nullptr;
    for (std::size_t at = 0, end = 0; at < byRing_.size(); at = end) {
        for (end = at + 1; end < byRing_.size() && byRing_[end]->ring == byRing_[at]->ring;)
            ++end;
        if (end - at > 1 && (!again || byRing_[at + 1] < again)) {
            first = byRing_[at];
            again = byRing_[at + 1];
        }
    }
    if (again && (!fault || again->line <= fault->line()))
        throw GivenTwice(table_, again->line, kRing, Utf8String(again->ring), first->line);
    if (fault)
        throw *fault;
}

std::vector<ArrivalRow> ReadArrivalRows(const QByteArray& csv, const QTimeZone& zone, const ClockedRing& clocked,
                                        CsvEncoding encoding)
{
    const ArrivalFile file(csv, zone, clocked, encoding);
    std::vector<ArrivalRow> rows;
    rows.reserve(file.rows().size());
    for (const ArrivalFile::Row& row : file.rows())
        rows.push_back({row.line, Utf8String(row.ring), Utf8String(row.loft),
                        LocalDateTime(row.arrival.date, row.arrival.time, zone)});
    return rows;
}

}  // namespace kongju
