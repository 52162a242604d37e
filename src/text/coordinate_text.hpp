#pragma once
// Coordinates as people write them down or paste them from a map, a club
// list or the association's loft register, turned into the three numbers a
// coordinate field of the window takes.
//
// Readings (blanks are any white space; full-width digits, letters and marks
// count as their ASCII forms):
// - numbers are ASCII digits with an optional "." (".5" and "5." too); no
//   exponent, because "E" is the east marker ("1E5" is an error, not 100000),
//   and no decimal comma, because "," separates fields: "117,5" is an error,
//   not 117.5;
// - marks: degrees ° 度 (and the stand-ins º ˚), minutes ′ ' ’ ‘ ` ´ 分,
//   seconds ″ " ” “ 〃 秒 or two minute marks in a row (''); a mark may stand
//   after blanks following its number;
// - a number without a mark takes the unit after the previous number's
//   (degrees first), so "117°33′43.79" and "117 33 43.79" are both D M S,
//   and marks may leave a unit out ("117°43″" has 0 minutes); units must come
//   in the order degrees, minutes, seconds;
// - the comma form "116,37,21.73" (blanks around the commas allowed) has
//   exactly three plain numbers; "116,37" is an error rather than a guess;
// - markers 东经 北纬 西经 南纬 and E N W S (any case) stand at the start or
//   the end of an angle, a leading one may be followed by ":"; only east
//   longitudes and north latitudes are accepted;
// - the angle must lie on the globe: a longitude of at most 180°, a latitude
//   of at most 90° (degrees, minutes and seconds together), and minutes and
//   seconds below 60 each; decimal degrees or decimal minutes are kept as
//   typed (the book's readers refuse one followed by a smaller unit, see
//   SplitBookCoordinate). (The calculator window's own fields check nothing:
//   they keep what the old program kept.)

#include "calc/air_distance.hpp"
#include "text/std_text.hpp"

#include <QString>
#include <QStringView>

#include <stdexcept>
#include <utility>

namespace kongju {

enum class CoordinateAxis { Longitude, Latitude };

// The three numbers of one angle as decimal texts, as they were typed: ASCII
// digits and "." only (full-width forms folded), never a sign; minutes or
// seconds not given are "0".
struct CoordinateText {
    QString degrees, minutes, seconds;
    friend bool operator==(const CoordinateText&, const CoordinateText&) = default;
};

// Text that is not a coordinate. what() is UTF-8 Chinese and quotes the
// offending text (cut to its first 40 characters).
class CoordinateError : public std::runtime_error {
public:
    explicit CoordinateError(const QString& message);
    QString message() const { return FromStd(what()); }
};

// One angle on `axis`: decimal degrees, degrees and minutes, or degrees,
// minutes and seconds, in any of the forms above. Throws CoordinateError for
// a west or south marker, a marker of the other axis, a negative number, an
// empty text, more than three numbers, units out of order, a number too large
// for the extended type, an angle off the globe, or any other character.
CoordinateText SplitCoordinate(QStringView text, CoordinateAxis axis);

// SplitCoordinate for a text the book is to keep (typed, imported or pasted
// into its tables), which also refuses a unit with a fraction followed by a
// smaller unit that is not zero: "117.5°30′" may be 117.5° and 30′ more, or
// 117°30′ with a stray ".5", and a book that guessed would rank on a place
// nobody gave. The calculator's fields, a pasted pair and stored books take
// it as typed, as they always did.
CoordinateText SplitBookCoordinate(QStringView text, CoordinateAxis axis);

// The numbers a coordinate field holds after `text`'s three numbers are typed
// into its D, M and S edits and each edit is left: read, shown with up to
// eight decimals (a ninth rounded away, halves away from zero) and read back.
// The same in every locale, so a distance from these is bit for bit the
// window's for the same numbers.
TDmsAngle CoordinateValue(const CoordinateText& text);

// CoordinateValue(SplitCoordinate(text, axis)).
TDmsAngle ReadCoordinate(QStringView text, CoordinateAxis axis);

// CoordinateValue of three stored texts, after checking that they are still
// what SplitCoordinate gives on `axis`; throws CoordinateError otherwise.
TDmsAngle CheckedCoordinateValue(const CoordinateText& text, CoordinateAxis axis);

// A longitude and a latitude in one text, as {longitude, latitude}. How the
// text is cut in two:
// - markers: both angles carry one (东经…北纬… in either order, or with the
//   markers behind the numbers); a single marker is an error, since it cannot
//   tell which angle it belongs to;
// - otherwise a line break: one angle a line, longitude first;
// - otherwise on one line, longitude first: one comma between the angles
//   ("117.5, 36.6", "117 33 43.79, 36 40 12", and so "117,5" is 117 east
//   and 5 north: there is no decimal comma); two comma forms of three
//   numbers each ("116,37,21.73 23,38,2.52", also joined by a comma);
//   with marks, the second angle starts at the mark that goes back to
//   degrees ("117°33′43.79″ 36°40′12″"); plain numbers split in halves, so
//   2, 4 or 6 numbers (D D, D M D M, D M S D M S) and no other count.
// Throws CoordinateError when the text does not hold exactly one longitude
// and one latitude, or when either angle is not one (SplitCoordinate).
std::pair<CoordinateText, CoordinateText> SplitCoordinatePair(QStringView text);

// The three texts of an angle in one line, such as 117°33′27.5″, for every
// list, table and sheet that shows a place. Seconds typed as "0", then
// minutes typed as "0", are left off (36°40′, 117.5°); any other zero, such
// as "00" or "0.0", is shown as it was typed, like every other number here.
QString AngleText(const CoordinateText& angle);

}  // namespace kongju
