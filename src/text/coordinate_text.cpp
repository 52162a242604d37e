#include "text/coordinate_text.hpp"

#include "text/character_words.hpp"
#include "text/number_text.hpp"
#include "text/std_text.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kongju {
namespace {

constexpr int kDegrees = 0, kMinutes = 1, kSeconds = 2;

QString UnitName(int unit)
{
    static const QString names[] = {QStringLiteral("度"), QStringLiteral("分"), QStringLiteral("秒")};
    return names[unit];
}

enum class Direction { East, North, West, South };

struct Token {
    enum class Kind { Number, Mark, Marker, Comma, Colon, Minus, Blank };
    Kind kind = Kind::Blank;
    qsizetype begin = 0, end = 0;  // characters of the text
    int unit = kDegrees;           // of a Mark
    Direction direction = Direction::East;  // of a Marker
    bool lineBreak = false;        // a Blank holding a line break
};
using Kind = Token::Kind;

// Token indices [first, last).
struct Span {
    std::size_t first = 0, last = 0;
    bool empty() const { return first >= last; }
};

// A text cut into tokens. `folded` has the full-width forms replaced by their
// ASCII ones, one character for one, so token positions hold in both texts
// and messages can quote what was typed.
struct Scan {
    QStringView original;
    QString folded;
    std::vector<Token> tokens;
};

// Messages quote at most this many characters: a whole pasted page in an
// error box helps no one.
constexpr qsizetype kQuoteMost = 40;

// Control characters other than line breaks and tabs show as U+FFFD: a NUL
// would end what() early, and the others draw as nothing in an error box.
QString Quoted(QStringView text)
{
    const bool cut = text.size() > kQuoteMost;
    const qsizetype kept = cut && text[kQuoteMost - 1].isHighSurrogate() ? kQuoteMost - 1 : kQuoteMost;
    QString quoted = text.left(kept).toString();
    for (QChar& c : quoted)
        if ((c.unicode() < 0x20 && c != u'\n' && c != u'\r' && c != u'\t') || c.unicode() == 0x7F)
            c = QChar::ReplacementCharacter;
    return QStringLiteral("“") + quoted + (cut ? QStringLiteral("…”") : QStringLiteral("”"));
}

[[noreturn]] void Fail(QStringView text, const QString& problem)
{
    throw CoordinateError(QStringLiteral("坐标") + Quoted(text) + problem);
}

// What is wrong with one piece of the text: "中的“piece”<problem>".
QString InPiece(QStringView piece, const QString& problem)
{
    return QStringLiteral("中的") + Quoted(piece) + problem;
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// ' and its look-alikes from word processors and keyboards without a prime
// key; two of them in a row are seconds.
bool IsMinuteMark(QChar c)
{
    return c == u'\'' || c == u'\u2032' /* ′ */ || c == u'\u2019' /* ’ */ || c == u'\u2018' /* ‘ */
           || c == u'`' || c == u'\u00B4' /* ´ */;
}

bool IsSecondMark(QChar c)
{
    return c == u'"' || c == u'\u2033' /* ″ */ || c == u'\u201D' /* ” */ || c == u'\u201C' /* “ */
           || c == u'\u3003' /* 〃 */ || c == u'秒';
}

bool IsDegreeMark(QChar c)
{
    // º (the ordinal indicator) and ˚ (ring above) stand in for ° on many keyboards.
    return c == u'\u00B0' /* ° */ || c == u'\u00BA' /* º */ || c == u'\u02DA' /* ˚ */ || c == u'度';
}

bool IsLineBreak(QChar c)
{
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u2028' || c == u'\u2029';
}

std::optional<Direction> WordMarker(QStringView two)
{
    if (two == u"东经")
        return Direction::East;
    if (two == u"北纬")
        return Direction::North;
    if (two == u"西经")
        return Direction::West;
    if (two == u"南纬")
        return Direction::South;
    return std::nullopt;
}

std::optional<Direction> LetterMarker(QChar c)
{
    switch (c.toUpper().unicode()) {
    case u'E': return Direction::East;
    case u'N': return Direction::North;
    case u'W': return Direction::West;
    case u'S': return Direction::South;
    default: return std::nullopt;
    }
}

// The fold a pasted text needs: full-width digits, letters, marks and the
// ideographic space are their ASCII forms. Only the Wide decompositions are
// taken, not the whole compatibility normalisation (NFKC), which would also
// read a superscript or circled digit as a plain one and so turn "36²" into
// 362.
QString Folded(QStringView text)
{
    QString folded = text.toString();
    for (QChar& c : folded) {
        if (c.decompositionTag() == QChar::Wide) {
            const QString plain = c.decomposition();
            if (plain.size() == 1)
                c = plain.front();
        }
    }
    return folded;
}

[[noreturn]] void FailUnknown(const Scan& scan, qsizetype begin, qsizetype end)
{
    // A control character shows as nothing, or as the quote's U+FFFD: it is
    // named, as a name's is.
    for (const QChar c : scan.original.mid(begin, end - begin))
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
            Fail(scan.original, ControlCharacterWords(c.unicode()));
    Fail(scan.original, InPiece(scan.original.mid(begin, end - begin),
                                QStringLiteral("认不出：坐标只能有数字、度分秒符号和东经、北纬标记")));
}

Scan Tokenise(QStringView text)
{
    Scan scan{text, Folded(text), {}};
    const QString& f = scan.folded;
    const qsizetype n = f.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = f[i];
        Token t;
        t.begin = i;
        if (c.isSpace()) {
            t.kind = Kind::Blank;
            for (; i < n && f[i].isSpace(); ++i)
                t.lineBreak = t.lineBreak || IsLineBreak(f[i]);
        } else if (IsDigit(c) || (c == u'.' && i + 1 < n && IsDigit(f[i + 1]))) {
            t.kind = Kind::Number;
            while (i < n && IsDigit(f[i]))
                ++i;
            if (i < n && f[i] == u'.') {
                ++i;
                while (i < n && IsDigit(f[i]))
                    ++i;
            }
            if (i < n && f[i] == u'.') {  // 1.2.3
                while (i < n && (IsDigit(f[i]) || f[i] == u'.'))
                    ++i;
                Fail(text, InPiece(text.mid(t.begin, i - t.begin), QStringLiteral("不是一个数")));
            }
        } else if (c == u'-' || c == u'\u2212' /* − */) {
            t.kind = Kind::Minus;
            ++i;
        } else if (c == u',' || c == u':') {
            t.kind = c == u',' ? Kind::Comma : Kind::Colon;
            ++i;
        } else if (IsDegreeMark(c) || c == u'分' || IsSecondMark(c)) {
            t.kind = Kind::Mark;
            t.unit = IsDegreeMark(c) ? kDegrees : c == u'分' ? kMinutes : kSeconds;
            ++i;
        } else if (IsMinuteMark(c)) {
            t.kind = Kind::Mark;
            ++i;
            t.unit = kMinutes;
            if (i < n && IsMinuteMark(f[i])) {
                t.unit = kSeconds;
                ++i;
            }
        } else if (const auto word = WordMarker(QStringView(f).mid(i, 2))) {
            t.kind = Kind::Marker;
            t.direction = *word;
            i += 2;
        } else if (c.unicode() < 128 && c.isLetter()) {
            while (i < n && f[i].unicode() < 128 && f[i].isLetter())
                ++i;
            const auto letter = i - t.begin == 1 ? LetterMarker(c) : std::nullopt;
            if (!letter)
                FailUnknown(scan, t.begin, i);
            t.kind = Kind::Marker;
            t.direction = *letter;
        } else {
            i += c.isHighSurrogate() && i + 1 < n && f[i + 1].isLowSurrogate() ? 2 : 1;
            FailUnknown(scan, t.begin, i);
        }
        t.end = i;
        scan.tokens.push_back(t);
    }
    return scan;
}

const Token& At(const Scan& scan, std::size_t index)
{
    return scan.tokens[index];
}

Span Trimmed(const Scan& scan, Span span)
{
    while (!span.empty() && At(scan, span.first).kind == Kind::Blank)
        ++span.first;
    while (!span.empty() && At(scan, span.last - 1).kind == Kind::Blank)
        --span.last;
    return span;
}

QStringView TextOf(const Scan& scan, Span span)
{
    if (span.empty())
        return {};
    const qsizetype begin = At(scan, span.first).begin;
    return scan.original.mid(begin, At(scan, span.last - 1).end - begin);
}

QString TokenText(const Scan& scan, const Token& token)
{
    return scan.folded.mid(token.begin, token.end - token.begin);
}

std::vector<std::size_t> IndicesOf(const Scan& scan, Span span, Kind kind)
{
    std::vector<std::size_t> found;
    for (std::size_t k = span.first; k < span.last; ++k)
        if (At(scan, k).kind == kind)
            found.push_back(k);
    return found;
}

QString AxisName(CoordinateAxis axis)
{
    return axis == CoordinateAxis::Longitude ? QStringLiteral("东经") : QStringLiteral("北纬");
}

CoordinateAxis AxisOf(Direction direction)
{
    return direction == Direction::East || direction == Direction::West ? CoordinateAxis::Longitude
                                                                          : CoordinateAxis::Latitude;
}

void CheckDirection(QStringView text, Direction direction, CoordinateAxis axis)
{
    static const QString names[] = {QStringLiteral("东经"), QStringLiteral("北纬"), QStringLiteral("西经"),
                                    QStringLiteral("南纬")};
    const bool east = direction == Direction::East && axis == CoordinateAxis::Longitude;
    const bool north = direction == Direction::North && axis == CoordinateAxis::Latitude;
    if (east || north)
        return;
    QString problem =
        QStringLiteral("不是") + AxisName(axis) + QStringLiteral("：标的是") + names[static_cast<int>(direction)];
    if (direction == Direction::West || direction == Direction::South)
        problem += u"（只能输入东经和北纬）";
    Fail(text, problem);
}

struct Field {
    std::size_t number;  // token index
    bool negative = false;
    int mark = -1;  // explicit unit, -1 for none
};

// The fields of a body in order; a mark belongs to the number before it.
std::vector<Field> Fields(const Scan& scan, Span body, QStringView text)
{
    std::vector<Field> fields;
    bool minus = false;
    for (std::size_t k = body.first; k < body.last; ++k) {
        const Token& t = At(scan, k);
        switch (t.kind) {
        case Kind::Blank:
            break;
        case Kind::Minus:  // "--5" is as negative as "-5"
            minus = true;
            break;
        case Kind::Number:
            fields.push_back({k, minus});
            minus = false;
            break;
        case Kind::Mark:
            if (fields.empty() || fields.back().mark >= 0 || minus)
                Fail(text, InPiece(TokenText(scan, t), QStringLiteral("前面没有数")));
            fields.back().mark = t.unit;
            break;
        case Kind::Comma:
        case Kind::Colon:
        case Kind::Marker:
            FailUnknown(scan, t.begin, t.end);
        }
    }
    if (minus)
        Fail(text, QStringLiteral("末尾的“-”后面没有数"));
    return fields;
}

// "116,5" is no angle: the comma may be a decimal comma (116.5°) or stand
// between degrees and minutes (116°5′), and which one the text cannot say.
// How to write either is said with the typed numbers.
[[noreturn]] void FailDecimalComma(const Scan& scan, const std::vector<Field>& fields, QStringView text)
{
    const QString degrees = TokenText(scan, At(scan, fields[0].number));
    const QString after = TokenText(scan, At(scan, fields[1].number));
    Fail(text, QStringLiteral("读不准：逗号不当小数点用，这可能是 %1.%2°，也可能是 %1°%2′；"
                              "小数度写“%1.%2”，度分写“%1°%2′”")
                   .arg(degrees, after));
}

// "116,37,21.73": three plain numbers and two commas.
std::vector<Field> CommaFields(const Scan& scan, Span body, QStringView text)
{
    static const QString wrongShape =
        QStringLiteral("不是“度,分,秒”：用逗号分开时要正好三个数，不能带度分秒符号（小数点只能用“.”）");
    std::vector<Field> fields;
    bool expectNumber = true, minus = false;
    for (std::size_t k = body.first; k < body.last; ++k) {
        const Token& t = At(scan, k);
        if (t.kind == Kind::Blank)
            continue;
        if (t.kind == Kind::Minus && expectNumber) {
            minus = true;
        } else if (t.kind == Kind::Number && expectNumber) {
            fields.push_back({k, minus, static_cast<int>(fields.size())});
            expectNumber = minus = false;
        } else if (t.kind == Kind::Comma && !expectNumber) {
            expectNumber = true;
        } else if (t.kind == Kind::Colon || t.kind == Kind::Marker) {
            FailUnknown(scan, t.begin, t.end);
        } else {
            Fail(text, wrongShape);
        }
    }
    const auto whole = [&](const Field& field) { return !TokenText(scan, At(scan, field.number)).contains(u'.'); };
    if (!expectNumber && fields.size() == 2 && !fields[0].negative && !fields[1].negative && whole(fields[0])
        && whole(fields[1]))
        FailDecimalComma(scan, fields, text);
    if (expectNumber || fields.size() != 3)
        Fail(text, wrongShape);
    return fields;
}

CoordinateText ParseAngle(const Scan& scan, Span span, CoordinateAxis axis)
{
    span = Trimmed(scan, span);
    const QStringView text = TextOf(scan, span);
    const std::vector<std::size_t> markers = IndicesOf(scan, span, Kind::Marker);
    if (markers.size() > 1)
        Fail(text, QStringLiteral("的东经、北纬标记不止一个"));
    Span body = span;
    if (!markers.empty()) {
        const Token& marker = At(scan, markers.front());
        if (markers.front() == span.first) {
            body.first = markers.front() + 1;
            const Span rest = Trimmed(scan, body);
            if (!rest.empty() && At(scan, rest.first).kind == Kind::Colon)
                body.first = rest.first + 1;
        } else if (markers.front() == span.last - 1) {
            body.last = markers.front();
        } else {
            Fail(text, InPiece(TokenText(scan, marker), QStringLiteral("要写在数字前面或后面")));
        }
        CheckDirection(text, marker.direction, axis);
    }
    body = Trimmed(scan, body);
    if (body.empty())
        Fail(text, QStringLiteral("里没有数"));

    std::vector<Field> fields = IndicesOf(scan, body, Kind::Comma).empty() ? Fields(scan, body, text)
                                                                            : CommaFields(scan, body, text);
    QString texts[3] = {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    long double values[3] = {0, 0, 0};
    int previous = -1;
    for (const Field& field : fields) {
        const int unit = field.mark >= 0 ? field.mark : previous + 1;
        if (previous < 0 && unit != kDegrees)
            Fail(text, QStringLiteral("缺少度：第一个数要是度"));
        if (unit <= previous)
            Fail(text, QStringLiteral("的度、分、秒顺序不对"));
        if (unit > kSeconds)
            Fail(text, QStringLiteral("的数太多：一个坐标最多有度、分、秒三个数"));
        previous = unit;
        const QString number = TokenText(scan, At(scan, field.number));
        if (field.negative)
            Fail(text, QStringLiteral("的") + UnitName(unit) + QStringLiteral("是负数：度、分、秒都不能为负"));
        const std::optional<long double> value = ParseStrictNumber(number, u'.');
        if (!value || !std::isfinite(*value))
            Fail(text, InPiece(number, QStringLiteral("这个数太大")));
        if (unit != kDegrees && *value >= 60)
            Fail(text, QStringLiteral("的") + UnitName(unit) + QStringLiteral("要小于 60"));
        values[unit] = *value;
        texts[unit] = number;
    }
    // A place off the globe would still give a distance, and win the race.
    const long double most = axis == CoordinateAxis::Longitude ? 180 : 90;
    if (values[kDegrees] + values[kMinutes] / 60 + values[kSeconds] / 3600 > most)
        Fail(text, QStringLiteral("超出范围：") + AxisName(axis).right(1) + QStringLiteral("度最大是 ")
                       + QString::number(static_cast<int>(most)) + QStringLiteral("°"));
    return {texts[kDegrees], texts[kMinutes], texts[kSeconds]};
}

// The comma (with its blanks) between two angles belongs to neither.
void DropCommaBetween(const Scan& scan, Span& first, Span& second)
{
    first = Trimmed(scan, first);
    second = Trimmed(scan, second);
    if (!first.empty() && At(scan, first.last - 1).kind == Kind::Comma)
        --first.last;
    else if (!second.empty() && At(scan, second.first).kind == Kind::Comma)
        ++second.first;
}

bool CommaBetween(const Scan& scan, std::size_t from, std::size_t to)
{
    return !IndicesOf(scan, {from, to}, Kind::Comma).empty();
}

// Where the second angle of a pair without markers starts: at a line break,
// at the one comma, between two comma forms, at the mark that goes back to
// degrees, or after the first half of plain numbers.
std::size_t SecondAngleStart(const Scan& scan, Span all, QStringView whole)
{
    std::vector<std::size_t> breaks;
    for (std::size_t k = all.first; k < all.last; ++k)
        if (At(scan, k).kind == Kind::Blank && At(scan, k).lineBreak)
            breaks.push_back(k);
    if (breaks.size() > 1)
        Fail(whole, QStringLiteral("不止两行：经度、纬度各占一行"));
    if (breaks.size() == 1)
        return breaks.front();

    const std::vector<std::size_t> commas = IndicesOf(scan, all, Kind::Comma);
    if (commas.size() == 1)
        return commas.front();
    const std::vector<std::size_t> numbers = IndicesOf(scan, all, Kind::Number);
    if (!commas.empty()) {
        const bool twoCommaForms = numbers.size() == 6 && CommaBetween(scan, numbers[0], numbers[1])
                                   && CommaBetween(scan, numbers[1], numbers[2])
                                   && CommaBetween(scan, numbers[3], numbers[4])
                                   && CommaBetween(scan, numbers[4], numbers[5]);
        if (!twoCommaForms)
            Fail(whole, QStringLiteral("的逗号分不出经度和纬度：两个坐标之间用一个逗号，"
                                       "或者每个坐标都写成“度,分,秒”"));
        return numbers[2] + 1;
    }

    if (!IndicesOf(scan, all, Kind::Mark).empty()) {
        std::vector<std::size_t> starts;
        int unit = -1;
        std::size_t fieldStart = all.first;
        bool minus = false, marked = false;
        for (std::size_t k = all.first; k < all.last; ++k) {
            const Token& t = At(scan, k);
            if (t.kind == Kind::Minus && !minus) {
                fieldStart = k;
                minus = true;
            } else if (t.kind == Kind::Number) {
                if (!minus)
                    fieldStart = k;
                minus = marked = false;
                ++unit;
            } else if (t.kind == Kind::Mark && !marked) {
                // The field before this mark was counted as the next unit.
                if (t.unit < unit && fieldStart != all.first)
                    starts.push_back(fieldStart);
                unit = t.unit;
                marked = true;
            }
        }
        if (starts.size() != 1)
            Fail(whole, starts.empty() ? QStringLiteral("分不出经度和纬度：第二个坐标要从带“°”的度开始")
                                       : QStringLiteral("不止两个坐标"));
        return starts.front();
    }

    if (numbers.size() != 2 && numbers.size() != 4 && numbers.size() != 6)
        Fail(whole, QStringLiteral("有") + QString::number(numbers.size())
                        + QStringLiteral("个数，分不出经度和纬度：不带符号时要2个、4个或6个数"));
    return numbers[numbers.size() / 2 - 1] + 1;
}

}  // namespace

CoordinateError::CoordinateError(const QString& message) : std::runtime_error(ToStd(message))
{
}

CoordinateText SplitCoordinate(QStringView text, CoordinateAxis axis)
{
    const Scan scan = Tokenise(text);
    const Span all = Trimmed(scan, {0, scan.tokens.size()});
    if (all.empty())
        Fail(text, QStringLiteral("里没有数"));
    return ParseAngle(scan, all, axis);
}

CoordinateText SplitBookCoordinate(QStringView text, CoordinateAxis axis)
{
    const CoordinateText angle = SplitCoordinate(text, axis);
    // The same place each way: with a fraction, then whole with the rest.
    static const QString examples[2][2] = {{QStringLiteral("117.5°"), QStringLiteral("117°30′")},
                                           {QStringLiteral("117°30.5′"), QStringLiteral("117°30′30″")}};
    const QString* texts[] = {&angle.degrees, &angle.minutes, &angle.seconds};
    const auto nonZero = [](const QString& number) {
        return std::any_of(number.begin(), number.end(), [](QChar c) { return c >= u'1' && c <= u'9'; });
    };
    // "117.0°30′" reads the same either way.
    const auto fraction = [&nonZero](const QString& number) {
        const qsizetype point = number.indexOf(u'.');
        return point >= 0 && nonZero(number.mid(point + 1));
    };
    for (int unit = kDegrees; unit < kSeconds; ++unit) {
        if (!fraction(*texts[unit]))
            continue;
        for (int smaller = unit + 1; smaller <= kSeconds; ++smaller)
            if (nonZero(*texts[smaller]))
                Fail(text.trimmed(), QStringLiteral("读不准：%1带小数，后面又有%2，不知道是加上%2还是多写了小数；"
                                                    "要么只写带小数的%1（如 %3），要么写整数的%1再加%2（如 %4）")
                                         .arg(UnitName(unit), UnitName(smaller), examples[unit][0],
                                              examples[unit][1]));
    }
    return angle;
}

TDmsAngle CoordinateValue(const CoordinateText& text)
{
    // What a coordinate field holds once left: the typed text read, shown in
    // the field's format and read again when the distance is computed. The
    // separator does not matter as long as one is used for both.
    auto held = [](const QString& typed) {
        const long double read = ParseEditNumber(typed, u'.');
        return ParseEditNumber(FormatDisplay(read, DisplayFormat::Coordinate, u'.'), u'.');
    };
    return {held(text.degrees), held(text.minutes), held(text.seconds)};
}

TDmsAngle ReadCoordinate(QStringView text, CoordinateAxis axis)
{
    return CoordinateValue(SplitCoordinate(text, axis));
}

TDmsAngle CheckedCoordinateValue(const CoordinateText& text, CoordinateAxis axis)
{
    // Read again as typed: text stored before a rule was made, or written
    // into the file by hand, must not pass as the 0 a field would read.
    const QString typed = QStringLiteral("%1°%2′%3″").arg(text.degrees, text.minutes, text.seconds);
    if (SplitCoordinate(typed, axis) != text)
        Fail(typed, QStringLiteral("不是保存时的样子"));
    return CoordinateValue(text);
}

std::pair<CoordinateText, CoordinateText> SplitCoordinatePair(QStringView text)
{
    const Scan scan = Tokenise(text);
    const Span all = Trimmed(scan, {0, scan.tokens.size()});
    const QStringView whole = TextOf(scan, all);
    if (all.empty())
        Fail(text, QStringLiteral("里没有数"));

    const std::vector<std::size_t> markers = IndicesOf(scan, all, Kind::Marker);
    Span first = all, second = all;
    if (markers.size() == 2) {
        // Both markers in front or both behind: "E117 36N" could be either.
        const bool before = At(scan, all.first).kind == Kind::Marker;
        if (before == (At(scan, all.last - 1).kind == Kind::Marker))
            Fail(whole, QStringLiteral("的东经、北纬标记要都写在数字前面，或者都写在数字后面"));
        first.last = second.first = before ? markers[1] : markers[0] + 1;
    } else if (markers.size() == 1) {
        Fail(whole, QStringLiteral("只有一个东经或北纬标记：两个坐标要么都标，要么都不标"));
    } else if (markers.size() > 2) {
        Fail(whole, QStringLiteral("的东经、北纬标记太多：只能有一个经度和一个纬度"));
    } else {
        first.last = second.first = SecondAngleStart(scan, all, whole);
    }
    DropCommaBetween(scan, first, second);
    if (first.empty() || second.empty())
        Fail(whole, QStringLiteral("只有一个坐标：要一个经度和一个纬度"));

    CoordinateAxis axes[2] = {CoordinateAxis::Longitude, CoordinateAxis::Latitude};
    if (markers.size() == 2) {
        axes[0] = AxisOf(At(scan, markers[0]).direction);
        axes[1] = AxisOf(At(scan, markers[1]).direction);
    }
    const CoordinateText a = ParseAngle(scan, first, axes[0]);
    const CoordinateText b = ParseAngle(scan, second, axes[1]);
    if (axes[0] == axes[1])
        Fail(whole, QStringLiteral("有两个") + AxisName(axes[0]) + QStringLiteral("：要一个经度和一个纬度"));
    if (axes[0] == CoordinateAxis::Longitude)
        return {a, b};
    return {b, a};
}

QString AngleText(const CoordinateText& angle)
{
    // Zero seconds (and then zero minutes) are left off, so decimal degrees
    // read as they were typed: 117.56774832°, not 117.56774832°0′0″.
    const auto zero = [](const QString& text) { return text == u"0"; };
    if (!zero(angle.seconds))
        return QStringLiteral("%1°%2′%3″").arg(angle.degrees, angle.minutes, angle.seconds);
    if (!zero(angle.minutes))
        return QStringLiteral("%1°%2′").arg(angle.degrees, angle.minutes);
    return QStringLiteral("%1°").arg(angle.degrees);
}

}  // namespace kongju
