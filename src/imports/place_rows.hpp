#pragma once
// The rows of an imported CSV file as the book takes them, read and checked
// before anything is written.

#include "club/local_time.hpp"
#include "club/place.hpp"
#include "imports/table_file.hpp"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <functional>
#include <list>
#include <optional>
#include <vector>

namespace kongju {


struct PlaceRow {
    int line = 0;  // of the file it came from; 0 when it was typed
    Place place;
    // False when the file left the kind out: a place already in the book
    // keeps its own, a new one is a loft.
    bool kindGiven = true;
    // False when the file has no 鸽主 (棚号) column: a place already in the
    // book keeps its owner (number). A blank cell of a column that is there
    // clears it. False unless said: a row built from what knows no owner
    // (the calculator's saved origin) must not wipe the club's.
    bool ownerGiven = false;
    bool numberGiven = false;
};

// Columns 名称/name, 类型/kind (鸽舍/loft or 司放地/release; optional, a
// loft when absent or blank), 经度/longitude and 纬度/latitude (both blank:
// no coordinates), and the optional 鸽主/owner and 棚号/number. Names,
// owners and numbers are kept as BookName keeps them (an owner or number
// may be blank). Throws ImportError at the first fault; a name given twice
// is one.
std::vector<PlaceRow> ReadPlaceRows(const QByteArray& csv, CsvEncoding encoding = CsvEncoding::Guess);
// Rows copied out of a spreadsheet and pasted: tab-separated, read as
// ReadPlaceRows reads a file. A first row naming a column is the header;
// without one the columns are 名称, 类型, 经度, 纬度, 鸽主, 棚号 in that order
// (the last two when there). Faults name the pasted text's own lines.
std::vector<PlaceRow> ReadPastedPlaceRows(const QString& text);

struct ArrivalRow {
    int line = 0;
    QString ring;
    QString loft;
    QDateTime arrival;  // in the race's zone
};

// Whether the race has a ring (UTF-8) already: clocked, for arrivals;
// entered, for entries.
using ClockedRing = std::function<bool(QByteArrayView ring)>;

// Columns 环号/ring, 鸽舍/loft, 归巢时间/arrival (a local date-time in
// `zone`). Rings are kept as RingKey keeps them; rings and lofts are
// refused as NameFault refuses them. Throws
// ImportError at the first fault; a ring given twice is one, and so is a ring
// `clocked` already knows.
std::vector<ArrivalRow> ReadArrivalRows(const QByteArray& csv, const QTimeZone& zone,
                                        const ClockedRing& clocked = {},
                                        CsvEncoding encoding = CsvEncoding::Guess);

// The rows ReadArrivalRows reads, read and refused alike, with their texts
// left in the file's UTF-8: an import of a hundred thousand birds makes no
// string or QDateTime per bird.
class ArrivalFile {
public:
    struct Row {
        int line = 0;
        QByteArrayView ring;  // UTF-8, as long as the ArrivalFile lasts
        QByteArrayView loft;
        LocalStamp arrival;   // a time the zone has
    };

    ArrivalFile(const QByteArray& csv, const QTimeZone& zone, const ClockedRing& clocked = {},
                CsvEncoding encoding = CsvEncoding::Guess);
    ArrivalFile(const ArrivalFile&) = delete;
    ArrivalFile& operator=(const ArrivalFile&) = delete;

    // In the file's order.
    const std::vector<Row>& rows() const { return rows_; }
    // The same rows by ring, in byte order (SQLite's order for text).
    const std::vector<const Row*>& byRing() const { return byRing_; }
    // The arrival time's header as the file spells it, for a fault found
    // after reading.
    QString arrivalHeader() const;

private:
    TableFile table_;  // holds the text the rows point into
    // The rings RingKey changes, as it keeps them: the rows of those point
    // here. Few or none in a file from a club's clocks.
    std::list<QByteArray> folded_;
    std::vector<Row> rows_;
    std::vector<const Row*> byRing_;
};

struct EntryRow {
    int line = 0;
    Entry entry;
};

// Columns 环号/ring and 鸽舍/loft, and the optional 鸽主/owner, 羽色/colour,
// 性别/sex and 眼砂/eye. Rings are kept as RingKey keeps them. Every text is
// refused as NameFault refuses a name
// (the optional ones may be blank). Throws ImportError at the first fault in
// the file's order; a ring given twice is one, naming both lines, and so is
// a ring `entered` already knows.
std::vector<EntryRow> ReadEntryRows(const QByteArray& csv, const ClockedRing& entered = {},
                                    CsvEncoding encoding = CsvEncoding::Guess);


}  // namespace kongju
