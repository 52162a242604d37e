/*
 * Loads one race from a SQLite book, has its results computed, and turns each result cell into
 * text for the floor programs. ReadFloorRace does the heavy work: within one read transaction it
 * converts stored local times to UTC milliseconds, refuses races the floors don't cover, passes
 * the facts, lofts and arrivals to ComputeResults, and prepares texts that many rows share.
 * AppendCell then builds a cell from those rows and shared texts, so it needs a FloorRace that
 * ReadFloorRace has filled. Output goes through SafeOutput, which replaces the target file only at
 * Commit. FloorMain joins reading and writing and turns a FloorError into exit code 1.
 */
#include "bench/floor_race.hpp"

#include "text/coordinate_text.hpp"
#include "text/number_text.hpp"
#include "text/race_words.hpp"

#include <QDateTime>
#include <QTimeZone>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <utility>

namespace kongju::bench {

namespace {

constexpr std::int64_t kDayMs = 24LL * 3600 * 1000;

// AppendSpeed needs this width: a 64-bit mantissa times at most 10^17 stays below 2^121, which
// fits here but not in 64 bits.
__extension__ typedef unsigned __int128 Wide;  // GCC's and Clang's 128-bit integer

// Owns the read-only connection. It must outlive its Statements, since each keeps the raw handle
// and SQLite won't close a connection that still has unfinalized statements. ReadFloorRace
// declares it first, so it is destroyed last.
class Database {
public:
    explicit Database(const std::string& path)
    {
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw FloorError("cannot open " + path + ": " + sqlite3_errmsg(db_));
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Owns one prepared statement. Parameters given to Bind count from 1, while the columns of Null,
// Int and Text count from 0.
class Statement {
public:
    Statement(const Database& db, const char* sql) : db_(db.get())
    {
        if (sqlite3_prepare_v2(db_, sql, -1, &statement_, nullptr) != SQLITE_OK)
            throw FloorError(std::string("cannot read the book: ") + sqlite3_errmsg(db_));
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void Bind(int at, std::int64_t value) { sqlite3_bind_int64(statement_, at, value); }
    void Bind(int at, const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's string may go away
        // before the first Next.
        sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    // Returns true while there is a row to read and false at the end. An SQLite error throws, so a
    // broken read can't pass for a short table.
    bool Next()
    {
        const int step = sqlite3_step(statement_);
        if (step != SQLITE_ROW && step != SQLITE_DONE)
            throw FloorError(std::string("cannot read the book: ") + sqlite3_errmsg(db_));
        return step == SQLITE_ROW;
    }
    bool Null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    std::int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
    // The view points into SQLite's own memory and is good only until the next call of Next or the
    // end of the Statement; a caller that keeps the text must copy it. NULL reads as an empty
    // view. The text is fetched before its byte count, as SQLite advises, so the count is that of
    // the UTF-8 form.
    std::string_view Text(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return {text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_, column))};
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// Reads exactly count digits starting at the given offset. Text that ends too early or holds
// another character there throws, so the callers need no length check of their own. The separators
// between the fields are not looked at.
int Digits(std::string_view text, std::size_t at, std::size_t count)
{
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            throw FloorError("not a stored date or time: " + std::string(text));
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Days since 1970-01-01 of a stored yyyy-MM-dd.
std::int64_t DaysOf(std::string_view date)
{
    const std::chrono::year_month_day day{std::chrono::year{Digits(date, 0, 4)},
                                          std::chrono::month{static_cast<unsigned>(Digits(date, 5, 2))},
                                          std::chrono::day{static_cast<unsigned>(Digits(date, 8, 2))}};
    // The digits alone would let 2023-02-30 through; ok() rejects days that the calendar lacks.
    if (!day.ok())
        throw FloorError("not a stored date: " + std::string(date));
    return std::chrono::sys_days{day}.time_since_epoch().count();
}

// Milliseconds of a stored HH:mm:ss[.zzz] since midnight.
std::int64_t TimeOfDayMs(std::string_view time)
{
    std::int64_t ms = ((Digits(time, 0, 2) * 60LL + Digits(time, 3, 2)) * 60 + Digits(time, 6, 2)) * 1000;
    // More than eight characters means a fraction, which must have three digits: 06:30:15.250
    // gives 23,415,000 + 250 = 23,415,250.
    if (time.size() > 8)
        ms += Digits(time, 9, 3);
    return ms;
}

// A stored local date-time (yyyy-MM-dd HH:mm:ss[.zzz]) as milliseconds of
// the local clock since 1970.
std::int64_t LocalMs(std::string_view stamp)
{
    return DaysOf(stamp.substr(0, 10)) * kDayMs + TimeOfDayMs(stamp.substr(11));
}

// The statement must take the race id as its one parameter. A count(*) without GROUP BY yields one
// row even for an empty table, so the result of Next isn't needed.
std::int64_t Count(const Database& db, const char* sql, std::int64_t race)
{
    Statement count(db, sql);
    count.Bind(1, race);
    count.Next();
    return count.Int(0);
}

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The 24 bytes hold any 64-bit value (at most 20 characters with the sign). to_chars writes no
// terminator, so the end pointer marks the length, and it ignores the locale.
void AppendNumber(std::string& out, std::int64_t value)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

// Pads with zeros on the left: 7 at width 3 gives 007. A value wider than the width is written
// whole, since the count of zeros is held at 0 or more.
void AppendPadded(std::string& out, std::int64_t value, int width)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, width - (end - digits))), '0');
    out.append(digits, end);
}

// The speed to four decimals as kongju's sheet shows it: the value
// correctly rounded to 18 significant digits, those rounded at the fourth
// decimal with halves away from zero. For speeds from 1 to 10,000 m/min the
// 18 digits are worked out exactly in 128-bit integers from the extended
// value's bits; any other speed goes the text layer's slower way.
void AppendSpeed(std::string& out, long double speed)
{
    // Written as a negated range so that a NaN, for which both comparisons are false, also takes
    // the slower way.
    if (!(speed >= 1.0L && speed < 10000.0L)) {
        out += FormatDisplay(speed, DisplayFormat::Measure, u'.').toStdString();
        return;
    }
    // With d integer digits, multiplying by 10^(18 - d) leaves 18 digits before the binary point.
    // 1234.56785 has d = 4 and is scaled by 10^14.
    const int integerDigits = speed >= 1000.0L ? 4 : speed >= 100.0L ? 3 : speed >= 10.0L ? 2 : 1;
    int exponent = 0;
    const long double fraction = std::frexp(speed, &exponent);  // speed = fraction * 2^exponent
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    const int shift = 64 - exponent;  // speed = mantissa / 2^shift, 50 <= shift <= 63
    Wide scaled = mantissa;
    for (int i = 0; i < 18 - integerDigits; ++i)
        scaled *= 10;
    // The low shift bits of scaled are the part cut off by the shift below. half is the weight of
    // the highest of them, so comparing rest with half tells which neighbour is nearer.
    const Wide half = Wide{1} << (shift - 1);
    const Wide rest = scaled & ((half << 1) - 1);
    auto digits18 = static_cast<std::uint64_t>(scaled >> shift);
    if (rest > half || (rest == half && (digits18 & 1)))
        ++digits18;  // to the nearest, ties to even, as the C library rounds
    // digits18 is the speed times 10^(18 - integerDigits); keep 4 decimals.
    std::uint64_t drop = 1;
    for (int i = 0; i < 14 - integerDigits; ++i)
        drop *= 10;
    // Continuing with 1234.56785: digits18 is 123456785000000000 and drop is 10^10, so kept is
    // 12345678 with a remainder of 5000000000. That is exactly half, so kept becomes 12345679 and
    // the text 1234.5679. A carry into the integer part needs no special case, because kept is one
    // whole number until it is split at 10000.
    std::uint64_t kept = digits18 / drop;
    if (digits18 % drop >= drop / 2)
        ++kept;
    AppendNumber(out, static_cast<std::int64_t>(kept / 10000));
    out += '.';
    AppendPadded(out, static_cast<std::int64_t>(kept % 10000), 4);
}

// In decimetre precision a whole number of metres gets its decimal too, so 266794 becomes
// 266794.0. Text with an E is in exponent form, where an appended .0 would land after the
// exponent, so it stays as it is.
std::string MetresText(long double metres, DistancePrecision precision)
{
    std::string text = FormatDisplay(metres, DisplayFormat::Coordinate, u'.').toStdString();
    if (precision == DistancePrecision::Decimetre && text.find('.') == std::string::npos
        && text.find('E') == std::string::npos)
        text += ".0";
    return text;
}

}  // namespace

// Every FloorError here is either a failed read or a race that the floors refuse. Nothing is
// computed until all the facts, lofts and arrivals are in memory.
FloorRace ReadFloorRace(const std::string& path, const std::string& name)
{
    const Database db(path);
    // A read transaction, so that every SELECT sees the same book.
    sqlite3_exec(db.get(), "BEGIN", nullptr, nullptr, nullptr);
    FloorRace race;
    race.name = name;
    RaceFacts& facts = race.facts;

    Statement setup(db, "SELECT r.id, r.release_local, r.time_zone, r.multi_day, r.closing_local, r.prize_kind, "
                        "r.prize_value, r.min_speed, r.ties, r.closing_after_ms, p.lon_degrees, p.lon_minutes, "
                        "p.lon_seconds, p.lat_degrees, p.lat_minutes, p.lat_seconds "
                        "FROM races r JOIN places p ON p.id = r.release_place WHERE r.name = ?");
    setup.Bind(1, name);
    // The join also drops a race whose release place has no row in places, so that case ends here
    // as well.
    if (!setup.Next())
        throw FloorError("no race " + name);
    const std::int64_t id = setup.Int(0);
    if (setup.Null(10))
        throw FloorError("the release point has no coordinates");
    const std::int64_t releaseLocal = LocalMs(setup.Text(1));
    const QTimeZone zone(QByteArray(setup.Text(2).data(), static_cast<qsizetype>(setup.Text(2).size())));
    if (!zone.isValid())
        throw FloorError("unknown time zone " + std::string(setup.Text(2)));
    // One offset over the race and the longest it may run.
    const QDateTime around = QDateTime::fromMSecsSinceEpoch(releaseLocal - 40 * kDayMs, Qt::UTC);
    // The search starts 40 days before the release and a change of offset up to 40 days after it
    // is refused, because a single offsetMs converts each time of the race. The local clock is
    // taken as UTC for this, which shifts the span by hours only. A zone with no later transition
    // gives invalid data and passes.
    const QTimeZone::OffsetData next = zone.nextTransition(around);
    if (next.atUtc.isValid() && next.atUtc.toMSecsSinceEpoch() < releaseLocal + 40 * kDayMs)
        throw FloorError("the floors take a zone with one offset from UTC over the race");
    // Qt gives seconds east of UTC, so UTC+8 gives 28,800,000 ms. Local times lose this amount on
    // the way in and get it back in AppendCell.
    race.offsetMs = zone.offsetFromUtc(around) * 1000LL;
    facts.release = releaseLocal - race.offsetMs;
    facts.multiDay = setup.Int(3) != 0;
    if (!setup.Null(4))
        facts.closing = LocalMs(setup.Text(4)) - race.offsetMs;
    // Any other prize_kind leaves the prize rule at its default.
    if (setup.Text(5) == "share")
        facts.rules.prizes = PrizeRule::Share(static_cast<std::uint32_t>(setup.Int(6)));
    else if (setup.Text(5) == "count")
        facts.rules.prizes = PrizeRule::Count(static_cast<std::uint32_t>(setup.Int(6)));
    if (!setup.Null(7))
        facts.rules.slowestSpeed = static_cast<int>(setup.Int(7));
    facts.rules.tieBreak = setup.Text(8) == "distance" ? TieBreak::LongerDistance : TieBreak::EarlierArrival;
    if (!setup.Null(9))
        facts.rules.closesAfterFirstMs = setup.Int(9);
    facts.rules.flightTime = FlightTimeUnit::Milliseconds;
    facts.releasePoint = {CoordinateValue({Q(setup.Text(10)), Q(setup.Text(11)), Q(setup.Text(12))}),
                          CoordinateValue({Q(setup.Text(13)), Q(setup.Text(14)), Q(setup.Text(15))})};

    // Neither table is read into the facts or the input below, so results for a race that uses
    // them would leave them out.
    if (Count(db, "SELECT count(*) FROM entries WHERE race = ?", id) > 0
        || Count(db, "SELECT count(*) FROM clock_checks WHERE race = ?", id) > 0)
        throw FloorError("the floors take a race without entries and clock checks");
    {
        Statement precision(db, "SELECT value FROM settings WHERE key = 'distance precision'");
        if (precision.Next() && precision.Text(0) == "decimetre")
            facts.precision = DistancePrecision::Decimetre;
    }

    std::vector<RaceLoft> lofts;
    std::unordered_map<std::string, int> loftIndex;
    {
        Statement places(db, "SELECT name, kind, lon_degrees, lon_minutes, lon_seconds, lat_degrees, lat_minutes, "
                             "lat_seconds, owner FROM places");
        while (places.Next()) {
            RaceLoft loft{std::string(places.Text(0)), std::nullopt, places.Text(1) == "release"};
            if (!places.Null(2))
                loft.point = TGeoPoint{CoordinateValue({Q(places.Text(2)), Q(places.Text(3)), Q(places.Text(4))}),
                                       CoordinateValue({Q(places.Text(5)), Q(places.Text(6)), Q(places.Text(7))})};
            // Must come before the push_back, as the current size is the index this loft is about
            // to get, and before the move, which takes the name away. If a name occurs twice,
            // emplace keeps the first. owners grows in step with lofts, so one index serves both.
            loftIndex.emplace(loft.name, static_cast<int>(lofts.size()));
            race.owners.emplace_back(places.Text(8));
            lofts.push_back(std::move(loft));
        }
    }

    // The race's rows in one SELECT, in the order of the table's key; the
    // order they came in, which ranks birds that cannot be told apart, is
    // sorted for here rather than by SQLite.
    const auto count = static_cast<std::size_t>(Count(db, "SELECT count(*) FROM arrivals WHERE race = ?", id));
    std::vector<RaceArrival> input;
    std::vector<std::int64_t> orders;
    input.reserve(count);
    orders.reserve(count);
    // Starts at the release so that a race without arrivals still covers the release day in the
    // sun times below.
    std::int64_t lastLocal = releaseLocal;
    {
        Statement arrivals(db, "SELECT import_order, ring, loft, arrival_local FROM arrivals WHERE race = ?");
        arrivals.Bind(1, id);
        while (arrivals.Next()) {
            const std::string_view ring = arrivals.Text(1);
            // The cast matters where char is signed: there a byte of 0x80 or above is negative and
            // would compare as less than 0x80.
            if (std::any_of(ring.begin(), ring.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
                throw FloorError("the floors take ASCII rings only");
            const std::int64_t local = LocalMs(arrivals.Text(3));
            lastLocal = std::max(lastLocal, local);
            orders.push_back(arrivals.Int(0));
            input.push_back({std::string(ring), std::string(arrivals.Text(2)), local - race.offsetMs});
        }
    }
    // Into import order in place, one cycle of the permutation at a time,
    // so that the rows are never held twice.
    std::vector<std::uint32_t> from(input.size());
    for (std::uint32_t i = 0; i < from.size(); ++i)
        from[i] = i;
    // Afterwards from[i] is the present index of the row that belongs at i. Import orders 30, 10,
    // 20 give from = 1, 2, 0.
    std::sort(from.begin(), from.end(), [&orders](std::uint32_t a, std::uint32_t b) { return orders[a] < orders[b]; });
    // Swapping with an empty vector gives the memory back, which clear() would not do.
    std::vector<std::int64_t>().swap(orders);
    for (std::size_t start = 0; start < from.size(); ++start) {
        if (from[start] == start)
            continue;
        // Lifting out the first row of a cycle leaves a gap that each move fills and passes on.
        // With from = 1, 2, 0, row 1 moves to 0, row 2 to 1, and the held row 0 goes to 2. Setting
        // from[at] to at marks a place as done, so the outer loop skips it later.
        RaceArrival held = std::move(input[start]);
        std::size_t at = start;
        while (from[at] != start) {
            input[at] = std::move(input[from[at]]);
            const std::size_t next = from[at];
            from[at] = static_cast<std::uint32_t>(at);
            at = next;
        }
        input[at] = std::move(held);
        from[at] = static_cast<std::uint32_t>(at);
    }
    std::vector<std::uint32_t>().swap(from);

    if (facts.multiDay) {
        // Every day from the release to the closing (or the last arrival)
        // with the club's own sun times.
        const std::int64_t first = releaseLocal / kDayMs;
        // The closing was stored in UTC above, so the offset is added back to find its local day.
        // max keeps at least the release day in the range.
        const std::int64_t last = facts.closing ? std::max(first, (*facts.closing + race.offsetMs) / kDayMs)
                                                : lastLocal / kDayMs;
        Statement sun(db, "SELECT local_date, sunrise, sunset FROM sun_times WHERE race = ? ORDER BY local_date");
        sun.Bind(1, id);
        std::int64_t day = first;
        // day is the next date still wanted, and it advances only on a match. Dates before the
        // release are skipped. After a gap no later date can match, so day stays at or below last
        // and the check after the loop throws: with days 100 to 102 wanted and only 100 and 102
        // stored, it stops at 101.
        while (sun.Next() && day <= last) {
            if (DaysOf(sun.Text(0)) != day)
                continue;
            const std::int64_t midnight = day * kDayMs - race.offsetMs;
            facts.windows.push_back(
                WindowOf({midnight + TimeOfDayMs(sun.Text(1)), midnight + TimeOfDayMs(sun.Text(2))}));
            ++day;
        }
        if (day <= last)
            throw FloorError("the floors take a multi-day race with the club's sun times for every day");
    }
    sqlite3_exec(db.get(), "COMMIT", nullptr, nullptr, nullptr);

    race.rows = ComputeResults(facts, lofts, input);
    std::vector<RaceArrival>().swap(input);
    race.milliseconds = HasFractionalTimes(facts, race.rows);
    race.metres.resize(lofts.size());
    race.loftOf.reserve(race.rows.size());
    // Rows of one loft share its distance, so the text is made once, from the first row that has
    // one. A loft name not found in places gets -1, which AppendCell checks before it indexes
    // owners or metres.
    for (const ResultRow& row : race.rows) {
        const auto found = loftIndex.find(row.loft);
        const int loft = found == loftIndex.end() ? -1 : found->second;
        race.loftOf.push_back(loft);
        if (loft >= 0 && row.metres && race.metres[static_cast<std::size_t>(loft)].empty())
            race.metres[static_cast<std::size_t>(loft)] = MetresText(*row.metres, facts.precision);
    }
    // AppendCell indexes this list by the numeric value of the reason, so it has to cover every
    // value a row can carry. A new enumerator after TooSlow needs this bound moved.
    for (int reason = 0; reason <= static_cast<int>(Unranked::TooSlow); ++reason)
        race.reasons.push_back(UnrankedWords(static_cast<Unranked>(reason), facts.rules).toStdString());
    return race;
}

// Appends to out without clearing it, so a caller can build a whole line in one string. A value
// that is missing, or that only ranked rows have, adds nothing and leaves the cell empty.
void AppendCell(std::string& out, const FloorRace& race, std::size_t at, FloorColumn column)
{
    const ResultRow& row = race.rows[at];
    const int loft = race.loftOf[at];
    switch (column) {
    case FloorColumn::Rank:
        if (row.rank > 0)
            AppendNumber(out, row.rank);
        return;
    case FloorColumn::Ring:
        out += row.ring;
        return;
    case FloorColumn::Owner:
        if (loft >= 0)
            out += race.owners[static_cast<std::size_t>(loft)];
        return;
    case FloorColumn::Loft:
        out += row.loft;
        return;
    case FloorColumn::Metres:
        if (row.metres && loft >= 0)
            out += race.metres[static_cast<std::size_t>(loft)];
        return;
    case FloorColumn::Arrival: {
        const std::int64_t local = row.arrival + race.offsetMs;
        // Rounds down, also for times before 1970. For -1 ms plain division would give day 0 and a
        // negative time of day; this gives day -1 and 86,399,999 ms.
        const std::int64_t days = local >= 0 ? local / kDayMs : (local - kDayMs + 1) / kDayMs;
        const std::int64_t inDay = local - days * kDayMs;
        const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
        AppendPadded(out, static_cast<int>(date.year()), 4);
        out += '-';
        AppendPadded(out, static_cast<unsigned>(date.month()), 2);
        out += '-';
        AppendPadded(out, static_cast<unsigned>(date.day()), 2);
        out += ' ';
        // The remainders split the day: 23,415,250 ms gives 6 hours, 390 % 60 = 30 minutes, 23,415
        // % 60 = 15 seconds and 250 ms, written as 06:30:15.250.
        AppendPadded(out, inDay / 3600000, 2);
        out += ':';
        AppendPadded(out, inDay / 60000 % 60, 2);
        out += ':';
        AppendPadded(out, inDay / 1000 % 60, 2);
        if (race.milliseconds) {
            out += '.';
            AppendPadded(out, inDay % 1000, 3);
        }
        return;
    }
    case FloorColumn::Seconds:
        if (row.rank > 0) {
            // race.milliseconds holds for the whole race, so the column has the same number of
            // decimals in each ranked row: 5,025,040 ms is written as 5025.040.
            if (race.milliseconds) {
                AppendNumber(out, row.effectiveMs / 1000);
                out += '.';
                AppendPadded(out, row.effectiveMs % 1000, 3);
            } else {
                AppendNumber(out, row.effectiveSeconds);
            }
        }
        return;
    case FloorColumn::Speed:
        if (row.rank > 0)
            AppendSpeed(out, row.speed);
        return;
    case FloorColumn::Prize:
        if (row.prize)
            out += "入赏";
        return;
    case FloorColumn::Remark:
        out += race.reasons[static_cast<std::size_t>(row.reason)];
        return;
    }
}

bool IsTextColumn(FloorColumn column)
{
    return column == FloorColumn::Ring || column == FloorColumn::Owner || column == FloorColumn::Loft
           || column == FloorColumn::Remark;
}

// The spreadsheet number format that goes with the decimals AppendCell writes, or null for a
// column without one, which includes the arrival and the prize. A change to the decimals there has
// to be made here too.
const char* NumberFormat(const FloorRace& race, FloorColumn column)
{
    switch (column) {
    case FloorColumn::Rank:
        return "0";
    case FloorColumn::Metres:
        return race.facts.precision == DistancePrecision::Decimetre ? "0.0" : "0";
    case FloorColumn::Seconds:
        return race.milliseconds ? "0.000" : "0";
    case FloorColumn::Speed:
        return "0.0000";
    default:
        return nullptr;
    }
}

// The temporary file is made beside the target because rename can't cross file systems. mkstemp
// replaces the six X in temporary_ itself, so the string then holds the real name.
SafeOutput::SafeOutput(const std::string& path) : path_(path), temporary_(path + ".floor-XXXXXX")
{
    handle_ = mkstemp(temporary_.data());
    if (handle_ < 0)
        throw FloorError("cannot write next to " + path);
    buffer_.reserve(1 << 20);
}

// An open handle here means Commit was not reached, for instance because an exception passed
// through. The partial file is then removed and whatever stood at the target path is untouched.
// Buffered bytes are dropped.
SafeOutput::~SafeOutput()
{
    if (handle_ >= 0) {
        close(handle_);
        unlink(temporary_.c_str());
    }
}

void SafeOutput::Write(const char* data, std::size_t size)
{
    // Data collects up to 1 MiB so that a line per call doesn't cost a system call each. A large
    // piece may take the buffer beyond that before it is flushed.
    buffer_.append(data, size);
    if (buffer_.size() >= (1 << 20))
        Flush();
}

void SafeOutput::Flush()
{
    std::size_t done = 0;
    while (done < buffer_.size()) {
        // write may take only part of the data, so the loop goes on from the first byte not yet
        // written.
        const ssize_t wrote = write(handle_, buffer_.data() + done, buffer_.size() - done);
        if (wrote <= 0)
            throw FloorError("cannot write " + temporary_);
        done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
}

// Has to be the last call, after all writes. The data is forced to disk before the rename, so that
// after a crash the target name doesn't stand for contents that never got there.
void SafeOutput::Commit()
{
    Flush();
    if (fdatasync(handle_) != 0 || close(handle_) != 0) {
        handle_ = -1;
        throw FloorError("cannot write " + temporary_);
    }
    handle_ = -1;
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0)
        throw FloorError("cannot put " + path_ + " in place");
}

// The same sync and rename for a file that something else has already written in full. Both paths
// must be on one file system. A read-only handle is enough for fdatasync.
void CommitFile(const std::string& written, const std::string& path)
{
    const int handle = open(written.c_str(), O_RDONLY);
    if (handle < 0 || fdatasync(handle) != 0 || close(handle) != 0 || std::rename(written.c_str(), path.c_str()) != 0)
        throw FloorError("cannot put " + path + " in place");
}

// The callback runs inside the try block, so a FloorError from writing is reported like one from
// reading. Wrong usage returns 2, which sets it apart from a failed run.
int FloorMain(int argc, char** argv, const char* name,
              const std::function<void(const FloorRace& race, const std::string& path)>& write)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s BOOK RACE FILE\n", name);
        return 2;
    }
    try {
        write(ReadFloorRace(argv[1], argv[2]), argv[3]);
    } catch (const FloorError& error) {
        std::fprintf(stderr, "%s: %s\n", name, error.what());
        return 1;
    }
    return 0;
}

}  // namespace kongju::bench
