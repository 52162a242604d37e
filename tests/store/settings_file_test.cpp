#include "store/settings_file.hpp"

#include "calc/float_checks.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace kongju {
namespace {

using namespace Qt::StringLiterals;

const QString kSection = QString::fromUtf16(kOriginSection);

std::string Std(const QString& text)
{
    return text.toStdString();
}

// Sets an environment variable for the life of a fixture and puts the old
// state back afterwards, so no test leaks into the next.
class EnvOverride {
public:
    EnvOverride(const char* name, const std::optional<QByteArray>& value)
        : name_(name), hadOld_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~EnvOverride()
    {
        if (hadOld_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    EnvOverride(const EnvOverride&) = delete;
    EnvOverride& operator=(const EnvOverride&) = delete;

private:
    const char* name_;
    bool hadOld_;
    QByteArray old_;
};

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A fresh config folder per test, with XDG_CONFIG_HOME pointing at it.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString ConfigHome() const { return dir_.path(); }
    QString IniPath() const { return dir_.path() + QStringLiteral("/kongju/set.ini"); }

    // Writes `bytes` as set.ini and returns a reader over it.
    SettingsFile FileWith(const QByteArray& bytes, QChar separator = u'.')
    {
        EXPECT_TRUE(WriteBytes(IniPath(), bytes));
        return SettingsFile(IniPath(), separator);
    }

    QTemporaryDir dir_;
    EnvOverride xdg_{"XDG_CONFIG_HOME", QFile::encodeName(dir_.path())};
};

std::vector<std::pair<int, double>> LoadAll(const SettingsFile& file)
{
    std::vector<std::pair<int, double>> got;
    LoadOrigin(file, [&](int index, double value) { got.emplace_back(index, value); });
    return got;
}

template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info)
{
    return info.param.name;
}

// --- where the file lives -------------------------------------------------

TEST_F(SettingsTest, MissingFileLoadsZerosAndCreatesNothing)
{
    const auto file = OpenSettings(u'.');
    EXPECT_EQ(Std(file->path()), Std(IniPath()));

    const std::vector<std::pair<int, double>> zeros{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    EXPECT_EQ(LoadAll(*file), zeros);
    EXPECT_EQ(Std(file->ReadString(kSection, QStringLiteral("JD"))), "");
    EXPECT_TRUE(QDir(ConfigHome()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// Where the file goes for each state of HOME and XDG_CONFIG_HOME; "%1" in
// a row stands for a fresh folder.
struct PathRow {
    std::string name;
    std::optional<QString> home;
    std::optional<QString> xdgConfigHome;
    QString expected;
    friend void PrintTo(const PathRow& row, std::ostream* os) { *os << row.name; }
};

class XdgPath : public ::testing::TestWithParam<PathRow> {};

TEST_P(XdgPath, FollowsTheXdgRules)
{
    const PathRow& row = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto in = [&](const std::optional<QString>& value) -> std::optional<QByteArray> {
        if (!value)
            return std::nullopt;
        return QFile::encodeName(value->contains(u"%1"_s) ? value->arg(dir.path()) : *value);
    };
    const EnvOverride home("HOME", in(row.home));
    const EnvOverride xdg("XDG_CONFIG_HOME", in(row.xdgConfigHome));

    EXPECT_EQ(Std(SettingsPath()), Std(row.expected.contains(u"%1"_s) ? row.expected.arg(dir.path())
                                                                      : row.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, XdgPath,
    ::testing::Values(
        PathRow{"absolute_xdg_config_home", u"%1/home"_s, u"%1/xdg"_s, u"%1/xdg/kongju/set.ini"_s},
        PathRow{"no_xdg_config_home_uses_dot_config", u"%1"_s, std::nullopt, u"%1/.config/kongju/set.ini"_s},
        PathRow{"empty_xdg_config_home_uses_dot_config", u"%1"_s, u""_s, u"%1/.config/kongju/set.ini"_s},
        // Regression: a relative XDG_CONFIG_HOME was taken as is, so the file
        // moved with the working folder.
        PathRow{"relative_xdg_config_home_ignored", u"%1"_s, u"relative/xdg"_s,
                u"%1/.config/kongju/set.ini"_s},
        // Regression: with HOME unset the path began with "//.config".
        PathRow{"unset_home_gives_no_double_slash", std::nullopt, std::nullopt,
                u"/.config/kongju/set.ini"_s},
        PathRow{"unset_home_and_relative_xdg_config_home", std::nullopt, u"xdg"_s,
                u"/.config/kongju/set.ini"_s}),
    RowName<PathRow>);

// --- what a save writes and reads back ------------------------------------

struct RoundTripRow {
    std::string name;
    double value;
    QChar separator;
    QString stored;
    friend void PrintTo(const RoundTripRow& row, std::ostream* os) { *os << row.name; }
};

class RoundTrip : public SettingsTest, public ::testing::WithParamInterface<RoundTripRow> {};

TEST_P(RoundTrip, StoresTheGeneralFormAndReadsTheSameDouble)
{
    const RoundTripRow& row = GetParam();
    SettingsFile file(IniPath(), row.separator);
    file.WriteFloat(kSection, QStringLiteral("JD"), row.value);

    EXPECT_EQ(Std(QString::fromUtf8(ReadBytes(IniPath()))), Std(u"[坐标]\nJD="_s + row.stored + u"\n"_s));
    EXPECT_EQ(file.ReadFloat(kSection, QStringLiteral("JD"), 99), row.value);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RoundTrip,
    ::testing::Values(RoundTripRow{"coordinate_with_eight_decimals", 117.56774832, u'.', "117.56774832"},
                      RoundTripRow{"smallest_plain_value", 0.0001, u'.', "0.0001"},
                      RoundTripRow{"below_plain_range_goes_scientific", 0.00001, u'.', "1E-5"},
                      RoundTripRow{"large_goes_scientific", 1e15, u'.', "1E15"},
                      RoundTripRow{"negative", -33.5, u'.', "-33.5"},
                      RoundTripRow{"zero", 0, u'.', "0"},
                      RoundTripRow{"comma_separator_written_and_read", 117.5, u',', "117,5"}),
    RowName<RoundTripRow>);

TEST_F(SettingsTest, NewFileHasTheShapeOtherToolsExpect)
{
    const auto file = OpenSettings(u'.');
    SaveOrigin(*file, {117, 33, 27.5, 36, 40, 0});

    EXPECT_EQ(ReadBytes(IniPath()).toStdString(),
              QByteArray("[\xE5\x9D\x90\xE6\xA0\x87]\nJD=117\nJF=33\nJM=27.5\nWD=36\nWF=40\nWM=0\n")
                  .toStdString());
    const std::vector<std::pair<int, double>> back{{0, 117}, {1, 33}, {2, 27.5}, {3, 36}, {4, 40}, {5, 0}};
    EXPECT_EQ(LoadAll(*file), back);
}

// --- values edited by hand ------------------------------------------------

struct HandEditRow {
    std::string name;
    QByteArray line;
    QChar separator;
    double expected;
    friend void PrintTo(const HandEditRow& row, std::ostream* os) { *os << row.name; }
};

class HandEdited : public SettingsTest, public ::testing::WithParamInterface<HandEditRow> {};

TEST_P(HandEdited, ReadsTheNumberOrTheFallback)
{
    const HandEditRow& row = GetParam();
    const SettingsFile file = FileWith("[\xE5\x9D\x90\xE6\xA0\x87]\n" + row.line + "\n", row.separator);
    EXPECT_EQ(file.ReadFloat(kSection, QStringLiteral("JD"), 7.25), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HandEdited,
    ::testing::Values(HandEditRow{"letters", "JD=abc", u'.', 7.25},
                      HandEditRow{"trailing_garbage", "JD=12x", u'.', 7.25},
                      HandEditRow{"comma_under_dot", "JD=1,5", u'.', 7.25},
                      HandEditRow{"coordinate_comma_under_dot", "JD=117,5", u'.', 7.25},
                      HandEditRow{"dot_under_comma", "JD=117.5", u',', 7.25},
                      HandEditRow{"comma_under_comma", "JD=117,5", u',', 117.5},
                      HandEditRow{"empty_value", "JD=", u'.', 7.25},
                      HandEditRow{"blanks_only", "JD=   ", u'.', 7.25},
                      HandEditRow{"blanks_around_value", "JD=  12.5  ", u'.', 12.5},
                      HandEditRow{"tabs_and_blanks_around_name_and_value", "\t JD \t=\t 12.5 \t", u'.', 12.5},
                      HandEditRow{"plus_sign", "JD=+5", u'.', 5},
                      HandEditRow{"exponent", "JD=1.5e2", u'.', 150},
                      HandEditRow{"rounds_to_double", "JD=0.1", u'.', 0.1},
                      HandEditRow{"key_missing", "JF=3", u'.', 7.25}),
    RowName<HandEditRow>);

TEST_F(SettingsTest, BeyondDoubleRangeThrowsOverflow)
{
    for (const QByteArray text : {"1e400", "-1e400", "1e309"}) {
        SCOPED_TRACE(text.toStdString());
        const SettingsFile file = FileWith("[\xE5\x9D\x90\xE6\xA0\x87]\nJD=" + text + "\n");
        EXPECT_THROW(file.ReadFloat(kSection, QStringLiteral("JD"), 0), FloatOverflow);
    }
}

// --- names, duplicates, length --------------------------------------------

TEST_F(SettingsTest, NamesMatchWithoutRegardToCaseOrBlanks)
{
    const SettingsFile file = FileWith("jd=0\n"
                                       "[Other]\nJD=9\n"
                                       "  [ \xE5\x9D\x90\xE6\xA0\x87 ]  \n  jd  =  12  \n"
                                       "[Mixed]\nKeY=2\n"
                                       "[\xC3\x84rger]\nwert=3\n");
    EXPECT_EQ(Std(file.ReadString(kSection, QStringLiteral("JD"))), "12");
    EXPECT_EQ(Std(file.ReadString(QStringLiteral("mIXED"), QStringLiteral("key"))), "2");
    EXPECT_EQ(Std(file.ReadString(u"ärger"_s, QStringLiteral("WERT"))), "3");
    EXPECT_EQ(Std(file.ReadString(kSection, QStringLiteral("JF"))), "");
    EXPECT_EQ(Std(file.ReadString(QStringLiteral("Missing"), QStringLiteral("JD"))), "");
}

TEST_F(SettingsTest, FirstDuplicateWinsForReadAndWrite)
{
    SettingsFile file = FileWith("[\xE5\x9D\x90\xE6\xA0\x87]\nJD=1\njd=2\n"
                                 "[\xE5\x9D\x90\xE6\xA0\x87]\nJD=3\nJF=4\n");
    EXPECT_EQ(file.ReadFloat(kSection, QStringLiteral("JD"), 0), 1);
    // A repeated section is still searched for keys the first one lacks.
    EXPECT_EQ(file.ReadFloat(kSection, QStringLiteral("JF"), 0), 4);

    file.WriteFloat(kSection, QStringLiteral("jd"), 5);
    EXPECT_EQ(Std(QString::fromUtf8(ReadBytes(IniPath()))), Std(u"[坐标]\nJD=5\njd=2\n[坐标]\nJD=3\nJF=4\n"_s));
    EXPECT_EQ(file.ReadFloat(kSection, QStringLiteral("JD"), 0), 5);
}

TEST_F(SettingsTest, LongValueIsCutTo2047Characters)
{
    const QByteArray kept(2047, 'a');
    const SettingsFile file = FileWith("[s]\nk=" + kept + QByteArray(953, 'b') + "\n");
    EXPECT_EQ(file.ReadString(QStringLiteral("s"), QStringLiteral("k")), QString::fromLatin1(kept));
}

// --- saves keep the rest of the file --------------------------------------

struct PreserveRow {
    std::string name;
    QString before;
    QString after;
    friend void PrintTo(const PreserveRow& row, std::ostream* os) { *os << row.name; }
};

class Preserve : public SettingsTest, public ::testing::WithParamInterface<PreserveRow> {};

TEST_P(Preserve, OnlyTheOriginLinesChange)
{
    const PreserveRow& row = GetParam();
    SettingsFile file = FileWith(row.before.toUtf8());
    SaveOrigin(file, {117, 33, 27.5, 36, 40, 0});
    EXPECT_EQ(Std(QString::fromUtf8(ReadBytes(IniPath()))), Std(row.after));
}

const QString kOrigin = u"JF=33\nJM=27.5\nWD=36\nWF=40\nWM=0\n"_s;

QString Crlf(QString text)
{
    return text.replace(u"\n"_s, u"\r\n"_s);
}

const QString kCommentedBefore = u"; written by hand\n"
                                 "\n"
                                 "[Other]\n"
                                 "b = 2 ; not a comment\n"
                                 "# hash comment\n"
                                 "\n"
                                 "[坐标]\n"
                                 "  jd = 1  \n"
                                 "Note=keep me\n"
                                 "; about the next section\n"
                                 "\n"
                                 "[Last]\n"
                                 "z=9\n"
                                 "\n"_s;
const QString kCommentedAfter = u"; written by hand\n"
                                "\n"
                                "[Other]\n"
                                "b = 2 ; not a comment\n"
                                "# hash comment\n"
                                "\n"
                                "[坐标]\n"
                                "jd=117\n"
                                "Note=keep me\n"_s
                                + kOrigin
                                + u"; about the next section\n"
                                  "\n"
                                  "[Last]\n"
                                  "z=9\n"
                                  "\n"_s;

INSTANTIATE_TEST_SUITE_P(
    Rows, Preserve,
    ::testing::Values(
        PreserveRow{"comments_blank_lines_and_other_sections", kCommentedBefore, kCommentedAfter},
        PreserveRow{"crlf_file_stays_crlf", Crlf(kCommentedBefore), Crlf(kCommentedAfter)},
        PreserveRow{"missing_section_appended_after_unterminated_line", u"[Other]\na=1"_s,
                    u"[Other]\na=1\n[坐标]\nJD=117\n"_s + kOrigin},
        PreserveRow{"empty_section_at_end_without_newline", u"; c\n[坐标]"_s,
                    u"; c\n[坐标]\nJD=117\n"_s + kOrigin},
        PreserveRow{"empty_section_followed_by_another", u"[坐标]\n\n[Last]\nz=9\n"_s,
                    u"[坐标]\nJD=117\n"_s + kOrigin + u"\n[Last]\nz=9\n"_s}),
    RowName<PreserveRow>);

// --- encodings ------------------------------------------------------------

// Each file reads its number in whatever encoding it came, and a save
// changes the six origin lines and nothing else: every other byte, the
// byte-order mark, the encoding and the line endings stay.
struct EncodingRow {
    std::string name;
    QByteArray before;
    QByteArray after;
    double jdBefore;  // -1: no number to read
    friend void PrintTo(const EncodingRow& row, std::ostream* os) { *os << row.name; }
};

QByteArray Encoded(QStringConverter::Encoding encoding, const QByteArray& mark, const QString& text)
{
    QStringEncoder encode(encoding);
    return mark + QByteArray(encode(text));
}

QByteArray Gb18030(const QString& text)
{
    QStringEncoder encode("GB18030");
    return encode(text);
}

QByteArray Utf16LE(const QString& text)
{
    return Encoded(QStringConverter::Utf16LE, "\xFF\xFE", text);
}

QByteArray Utf16BE(const QString& text)
{
    return Encoded(QStringConverter::Utf16BE, "\xFE\xFF", text);
}

const QString kSaved = u"JD=117\nJF=33\nJM=27.5\nWD=36\nWF=40\nWM=0\n"_s;
const QString kSavedCrlf = u"JD=117\r\nJF=33\r\nJM=27.5\r\nWD=36\r\nWF=40\r\nWM=0\r\n"_s;

// GB18030 (鸽舍, 坐标, 其他), Latin-1 (é) and bytes valid in neither (a
// lone 0x80 and 0xFF, UTF-8 and GB18030 sequences cut short), with key lines
// whose values hold such bytes too. Only the six origin lines may differ.
const QByteArray kMixedBefore = "; \xB8\xEB\xC9\xE1 Jos\xE9 \xFF\x80\r\n"
                                "[\xD7\xF8\xB1\xEA]\r\n"
                                "JD=\xE9\r\n"
                                "name=Jos\xE9\r\n"
                                "  jf = 1\xFF  \r\n"
                                "\xE5\x9D\r\n"
                                "JM=2\r\nWD=3\r\nWF=4\r\n"
                                "WM=\x81\x30\r\n"
                                "[\xC6\xE4\xCB\xFB]\r\n"
                                "x=\x81\x30\x81";
const QByteArray kMixedAfter = "; \xB8\xEB\xC9\xE1 Jos\xE9 \xFF\x80\r\n"
                               "[\xD7\xF8\xB1\xEA]\r\n"
                               "JD=117\r\n"
                               "name=Jos\xE9\r\n"
                               "jf=33\r\n"
                               "\xE5\x9D\r\n"
                               "JM=27.5\r\nWD=36\r\nWF=40\r\n"
                               "WM=0\r\n"
                               "[\xC6\xE4\xCB\xFB]\r\n"
                               "x=\x81\x30\x81";

class Encoding : public SettingsTest, public ::testing::WithParamInterface<EncodingRow> {};

TEST_P(Encoding, ReadsTheNumberAndSavesOnlyTheOriginLines)
{
    const EncodingRow& row = GetParam();
    SettingsFile file = FileWith(row.before);
    EXPECT_EQ(file.ReadFloat(kSection, QStringLiteral("JD"), -1), row.jdBefore);

    SaveOrigin(file, {117, 33, 27.5, 36, 40, 0});
    EXPECT_EQ(ReadBytes(IniPath()).toStdString(), row.after.toStdString());
    const std::vector<std::pair<int, double>> saved{{0, 117}, {1, 33}, {2, 27.5}, {3, 36}, {4, 40}, {5, 0}};
    EXPECT_EQ(LoadAll(file), saved);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, Encoding,
    ::testing::Values(
        EncodingRow{"gb18030_stays_gb18030", Gb18030(u"; 鸽舍\r\n[坐标]\r\nJD=117.5\r\n"_s),
                    Gb18030(u"; 鸽舍\r\n[坐标]\r\n"_s + kSavedCrlf), 117.5},
        EncodingRow{"utf8_mark_stays", "\xEF\xBB\xBF" + u"; 鸽舍\r\n[坐标]\r\nJD=117.5\r\n"_s.toUtf8(),
                    "\xEF\xBB\xBF" + (u"; 鸽舍\r\n[坐标]\r\n"_s + kSavedCrlf).toUtf8(), 117.5},
        EncodingRow{"utf16le_stays_utf16le", Utf16LE(u"; 鸽舍\r\n[坐标]\r\nJD=117.5\r\n"_s),
                    Utf16LE(u"; 鸽舍\r\n[坐标]\r\n"_s + kSavedCrlf), 117.5},
        EncodingRow{"utf16be_stays_utf16be", Utf16BE(u"; 鸽舍\n[坐标]\nJD=117.5\n"_s),
                    Utf16BE(u"; 鸽舍\n[坐标]\n"_s + kSaved), 117.5},
        // Regression: a save wrote the file back as UTF-8 and a Latin-1 name
        // came back as U+FFFD.
        EncodingRow{"latin1_byte_not_turned_into_u_fffd",
                    "[\xE5\x9D\x90\xE6\xA0\x87]\nname=Jos\xE9\nJD=117.5\n",
                    "[\xE5\x9D\x90\xE6\xA0\x87]\nname=Jos\xE9\n" + kSaved.toUtf8(), 117.5},
        EncodingRow{"mixed_gb18030_latin1_invalid_bytes_identical_outside_origin_lines", kMixedBefore,
                    kMixedAfter, -1},
        EncodingRow{"gb18030_file_gets_gb18030_section", Gb18030(u"; 鸽舍\r\n"_s),
                    Gb18030(u"; 鸽舍\r\n[坐标]\r\n"_s + kSavedCrlf), -1},
        EncodingRow{"utf16le_file_gets_utf16le_section", Utf16LE(u"; 鸽舍\n"_s),
                    Utf16LE(u"; 鸽舍\n[坐标]\n"_s + kSaved), -1},
        EncodingRow{"utf16be_file_gets_utf16be_crlf_section", Utf16BE(u"; 鸽舍\r\nz=1"_s),
                    Utf16BE(u"; 鸽舍\r\nz=1\r\n[坐标]\r\n"_s + kSavedCrlf), -1},
        EncodingRow{"utf8_mark_alone_gets_marked_section", "\xEF\xBB\xBF",
                    "\xEF\xBB\xBF" + (u"[坐标]\n"_s + kSaved).toUtf8(), -1},
        EncodingRow{"file_in_no_known_encoding_gets_utf8_section", "name=Jos\xE9\r\n\xB8\xEB\xFF",
                    "name=Jos\xE9\r\n\xB8\xEB\xFF\r\n" + (u"[坐标]\r\n"_s + kSavedCrlf).toUtf8(), -1},
        // Regression: a last line stopping after its CR (duplicate keys, no
        // section) was given the whole CRLF before the appended section, so
        // it came back as the line plus a CR of its own.
        EncodingRow{"lone_cr_ending_crlf_file_got_a_second_cr", "jd=1\r\nJD=3\r\n\xE5\x9D\r",
                    "jd=1\r\nJD=3\r\n\xE5\x9D\r\n" + Gb18030(u"[坐标]\r\n"_s + kSavedCrlf), -1},
        EncodingRow{"lone_cr_ending_utf16le_file_got_a_second_cr", Utf16LE(u"; 鸽舍\r\nz=1\r"_s),
                    Utf16LE(u"; 鸽舍\r\nz=1\r\n[坐标]\r\n"_s + kSavedCrlf), -1},
        EncodingRow{"lone_cr_ending_the_only_line_starts_crlf", "z=1\r",
                    (u"z=1\r\n[坐标]\r\n"_s + kSavedCrlf).toUtf8(), -1},
        // The CR that ends a last key line is its line's end, not its value's.
        EncodingRow{"lone_cr_ending_the_last_key_line_kept_out_of_its_value", "[坐标]\r\nJD=5\r",
                    (u"[坐标]\r\n"_s + kSavedCrlf).toUtf8(), 5},
        // Regression guard: lines appended behind half a UTF-16 unit would
        // be read one byte out of step.
        EncodingRow{"odd_byte_at_end_of_utf16_stays_last", Utf16LE(u"[坐标]\nJD=1\n"_s) + "A",
                    Utf16LE(u"[坐标]\n"_s + kSaved) + "A", 1}),
    RowName<EncodingRow>);

// Regression: a stray U+FEFF after the mark was written back as a bare mark,
// so the next read turned the first line into the header and an older key
// shadowed the one just saved.
TEST_F(SettingsTest, StrayByteOrderMarksSurviveASave)
{
    SettingsFile file = FileWith("\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF[\xE5\x9D\x90\xE6\xA0\x87]\nJD=1\n");
    file.WriteFloat(kSection, QStringLiteral("JD"), 0);
    EXPECT_EQ(file.ReadFloat(kSection, QStringLiteral("JD"), -1), 0);
}

TEST_F(SettingsTest, Gb18030OriginFileLoads)
{
    const SettingsFile file = FileWith("[\xD7\xF8\xB1\xEA]\r\nJD=117\r\n");
    const std::vector<std::pair<int, double>> loaded{{0, 117}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}};
    EXPECT_EQ(LoadAll(file), loaded);
}

// --- failed saves ---------------------------------------------------------

// The message, or "" when nothing was thrown.
std::string SaveError(SettingsFile& file)
{
    try {
        SaveOrigin(file, {117, 33, 27.5, 36, 40, 0});
    } catch (const SettingsWriteError& error) {
        return error.what();
    }
    return "";
}

// The tests run as root, where permission bits stop nothing; each failure
// below comes from the shape of the file system instead, or from a thread
// that has given up root's right to pass over them.

TEST_F(SettingsTest, FolderThatCannotBeMadeThrowsWithThePath)
{
    // A regular file where the "kongju" folder should be.
    ASSERT_TRUE(WriteBytes(ConfigHome() + QStringLiteral("/kongju"), "not a folder"));
    const auto file = OpenSettings(u'.');

    EXPECT_EQ(SaveError(*file), "Unable to write to " + Std(IniPath()));
    EXPECT_EQ(ReadBytes(ConfigHome() + QStringLiteral("/kongju")).toStdString(), "not a folder");
}

TEST_F(SettingsTest, SettingsPathThatIsAFolderThrowsAndStaysAsItWas)
{
    ASSERT_TRUE(WriteBytes(IniPath() + QStringLiteral("/inside.txt"), "kept"));
    const auto file = OpenSettings(u'.');

    EXPECT_EQ(SaveError(*file), "Unable to write to " + Std(IniPath()));
    EXPECT_TRUE(QFileInfo(IniPath()).isDir());
    EXPECT_EQ(ReadBytes(IniPath() + QStringLiteral("/inside.txt")).toStdString(), "kept");
}

TEST_F(SettingsTest, FailedReplacementLeavesTheOldFileByteIdentical)
{
    // A file name of the longest length the file system allows can be
    // written in place, but the temporary file QSaveFile makes next to it
    // (the same name plus a random suffix) cannot be named: the atomic
    // replacement fails whoever runs it, and a writer that truncated the old
    // file first would be caught by the byte comparison. The refusal is no
    // permission one, so the save must not fall back to writing in place.
    const QString folder = ConfigHome() + QStringLiteral("/kongju");
    const QString path = folder + u'/' + QString(255, u'x');
    const QByteArray old = "; mine\r\n[\xE5\x9D\x90\xE6\xA0\x87]\r\nJD=1\r\n";
    ASSERT_TRUE(WriteBytes(path, old));
    SettingsFile file(path);

    EXPECT_EQ(SaveError(file), "Unable to write to " + Std(path));
    EXPECT_EQ(ReadBytes(path).toStdString(), old.toStdString());
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QString(255, u'x')});
}

// Runs `work` on a thread of its own that has given up the capability that
// lets root write where permission bits say no. Capabilities belong to a
// thread on Linux, so the rest of the test process keeps it; an ordinary
// user has none to give up. False when it could not be given up.
bool RunWithoutWriteOverride(const std::function<void()>& work)
{
    bool dropped = false;
    std::thread thread([&] {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> data{};
        if (syscall(SYS_capget, &header, data.data()) != 0)
            return;
        data[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
        if (syscall(SYS_capset, &header, data.data()) != 0)
            return;
        dropped = true;
        work();
    });
    thread.join();
    return dropped;
}

struct LockedFolderRow {
    std::string name;
    std::optional<QFile::Permissions> file;  // nullopt: no set.ini yet
    bool saves;
    friend void PrintTo(const LockedFolderRow& row, std::ostream* os) { *os << row.name; }
};

class LockedFolder : public SettingsTest, public ::testing::WithParamInterface<LockedFolderRow> {};

// A folder that refuses new files stops the temporary file of an atomic
// save; the save then writes the file in place when the file allows it.
TEST_P(LockedFolder, SavesInPlaceOnlyIntoAWritableFile)
{
    const LockedFolderRow& row = GetParam();
    const QString folder = ConfigHome() + QStringLiteral("/kongju");
    const QByteArray old = "; mine\r\n[\xE5\x9D\x90\xE6\xA0\x87]\r\nJD=1\r\n";
    ASSERT_TRUE(QDir().mkpath(folder));
    if (row.file) {
        ASSERT_TRUE(WriteBytes(IniPath(), old));
        ASSERT_TRUE(QFile::setPermissions(IniPath(), *row.file));
    }
    const QFile::Permissions open = QFile::permissions(folder);
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));

    SettingsFile file(IniPath());
    bool locked = false;
    std::string error = "<not run>";
    const bool ran = RunWithoutWriteOverride([&] {
        QFile probe(folder + QStringLiteral("/probe"));
        locked = !probe.open(QIODevice::WriteOnly | QIODevice::NewOnly);
        if (!locked) {
            probe.remove();
            return;
        }
        try {
            error = SaveError(file);
        } catch (const std::exception& other) {
            error = std::string("unexpected: ") + other.what();
        }
    });
    ASSERT_TRUE(QFile::setPermissions(folder, open));
    if (!ran || !locked)
        GTEST_SKIP() << "cannot keep this process from creating files in a folder without write "
                        "permission (no way to give up CAP_DAC_OVERRIDE here)";

    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    if (row.saves) {
        EXPECT_EQ(error, "");
        EXPECT_EQ(ReadBytes(IniPath()).toStdString(),
                  ("; mine\r\n[\xE5\x9D\x90\xE6\xA0\x87]\r\n" + kSavedCrlf.toUtf8()).toStdString());
    } else {
        EXPECT_EQ(error, "Unable to write to " + Std(IniPath()));
        EXPECT_EQ(ReadBytes(IniPath()).toStdString(), row.file ? old.toStdString() : "<unreadable>");
    }
    EXPECT_EQ(entries, row.file ? QStringList{QStringLiteral("set.ini")} : QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LockedFolder,
    ::testing::Values(
        // Regression: "Unable to write to" although the file itself was
        // writable, because the atomic save needs a new file in the folder.
        LockedFolderRow{"writable_file_saved_in_place", QFile::ReadOwner | QFile::WriteOwner, true},
        LockedFolderRow{"read_only_file_still_fails_untouched", QFile::ReadOwner, false},
        LockedFolderRow{"missing_file_still_fails_and_is_not_made", std::nullopt, false}),
    RowName<LockedFolderRow>);

// --- loading the origin ---------------------------------------------------

TEST_F(SettingsTest, OverflowingKeyIsSkippedTheRestLoadThenItThrows)
{
    const SettingsFile file =
        FileWith("[\xE5\x9D\x90\xE6\xA0\x87]\nJD=1\nJF=1e400\nJM=3\nWD=4\nWF=5\nWM=6\n");
    std::vector<std::pair<int, double>> got;
    std::string error;
    try {
        LoadOrigin(file, [&](int index, double value) { got.emplace_back(index, value); });
    } catch (const FloatOverflow& overflow) {
        error = overflow.what();
    }
    const std::vector<std::pair<int, double>> rest{{0, 1}, {2, 3}, {3, 4}, {4, 5}, {5, 6}};
    EXPECT_EQ(got, rest);
    EXPECT_EQ(error, "Floating point overflow");
}

}  // namespace
}  // namespace kongju
