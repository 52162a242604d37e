#include "store/settings_file.hpp"

#include "calc/float_checks.hpp"
#include "text/number_text.hpp"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringView>

#include <cstddef>
#include <exception>
#include <optional>

namespace kongju {

// SimpleIni was tried first and dropped: on save it rewrites the whole file
// from its own model, so untouched lines come back reformatted ("b = 2"
// becomes "b=2"), blank lines are doubled or moved, a comment at the end of a
// section travels to the next one, and a duplicate key either disappears
// (last one wins) or is kept but read first-wins only in multi-key mode. The
// file belongs to the user and to other tools, so this small editor changes
// the lines it must and nothing else.

namespace {

// GetPrivateProfileString hands back at most a 2048-unit buffer, NUL included.
constexpr qsizetype kMaxValueLength = 2047;

bool IsBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView TrimBlanks(QStringView text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool SameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// One line of the file with the terminator it came with ("\r\n", "\n", or
// nothing on a last line without one), so untouched lines are written back as
// they were read.
struct Line {
    QString text;
    QString end;
};

bool IsComment(QStringView trimmed)
{
    return trimmed.startsWith(u';') || trimmed.startsWith(u'#');
}

// The name inside "[...]", or nullopt when the line is no section header.
std::optional<QStringView> SectionName(QStringView line)
{
    const QStringView trimmed = TrimBlanks(line);
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    return TrimBlanks(close < 0 ? trimmed.mid(1) : trimmed.mid(1, close - 1));
}

struct KeyValue {
    QStringView key;
    QStringView value;
};

std::optional<KeyValue> SplitKey(QStringView line)
{
    const QStringView trimmed = TrimBlanks(line);
    if (IsComment(trimmed))
        return std::nullopt;
    const qsizetype equals = trimmed.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    return KeyValue{TrimBlanks(trimmed.left(equals)), TrimBlanks(trimmed.mid(equals + 1))};
}

// Whatever encoding the file was saved in by hand: a byte-order mark decides;
// without one, UTF-8 when the bytes are valid UTF-8, else GB18030, which is
// what Chinese Windows editors save as "ANSI".
QString DecodeSettings(const QByteArray& bytes)
{
    // One mark is the encoding's; any further U+FEFF is text and stays, so
    // what is read is exactly what a save writes back.
    constexpr auto kKeep = QStringConverter::Flag::ConvertInitialBom;
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QStringDecoder(QStringConverter::Utf8, kKeep).decode(bytes.sliced(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE, kKeep).decode(bytes.sliced(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE, kKeep).decode(bytes.sliced(2));

    // Stateless, so a multi-byte sequence cut off at the end counts as an
    // error instead of being held back for more input.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder gb18030("GB18030");
    if (gb18030.isValid())
        return gb18030.decode(bytes);
    return text;
}

class IniText {
public:
    explicit IniText(const QString& text)
    {
        qsizetype start = 0;
        while (start < text.size()) {
            const qsizetype newline = text.indexOf(u'\n', start);
            if (newline < 0) {
                lines_.push_back({text.sliced(start), QString()});
                break;
            }
            const bool crlf = newline > start && text[newline - 1] == u'\r';
            const qsizetype textEnd = crlf ? newline - 1 : newline;
            lines_.push_back({text.sliced(start, textEnd - start), crlf ? QStringLiteral("\r\n")
                                                                         : QStringLiteral("\n")});
            start = newline + 1;
        }
        // Lines we add follow the file's own style, so a file kept with CRLF
        // by a Windows editor does not end up mixed.
        newline_ = !lines_.empty() && !lines_.front().end.isEmpty() ? lines_.front().end
                                                                     : QStringLiteral("\n");
    }

    // Index of the first line holding `key` in any section named `section`.
    std::optional<std::size_t> FindKey(QStringView section, QStringView key) const
    {
        bool inSection = false;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (const auto name = SectionName(lines_[i].text)) {
                inSection = SameName(*name, section);
                continue;
            }
            if (!inSection)
                continue;
            if (const auto pair = SplitKey(lines_[i].text); pair && SameName(pair->key, key))
                return i;
        }
        return std::nullopt;
    }

    QString Value(std::size_t line) const
    {
        return SplitKey(lines_[line].text)->value.left(kMaxValueLength).toString();
    }

    void Set(const QString& section, const QString& key, const QString& value)
    {
        if (const auto line = FindKey(section, key)) {
            // The name keeps the spelling it has in the file.
            const QStringView name = SplitKey(lines_[*line].text)->key;
            lines_[*line].text = name.toString() + QLatin1Char('=') + value;
            return;
        }
        const QString entry = key + QLatin1Char('=') + value;
        if (const auto at = EndOfSection(section)) {
            Insert(*at, entry);
            return;
        }
        Insert(lines_.size(), QLatin1Char('[') + section + QLatin1Char(']'));
        Insert(lines_.size(), entry);
    }

    QString Join() const
    {
        QString text;
        for (const Line& line : lines_)
            text += line.text + line.end;
        return text;
    }

private:
    // Where a new key of the first section named `section` goes: after its
    // last key, so the blank lines and comments that lead into the next
    // section stay in front of it.
    std::optional<std::size_t> EndOfSection(QStringView section) const
    {
        std::size_t i = 0;
        while (i < lines_.size()) {
            const auto name = SectionName(lines_[i].text);
            if (name && SameName(*name, section))
                break;
            ++i;
        }
        if (i == lines_.size())
            return std::nullopt;
        std::size_t after = i + 1;
        for (++i; i < lines_.size() && !SectionName(lines_[i].text); ++i) {
            const QStringView trimmed = TrimBlanks(lines_[i].text);
            if (!trimmed.isEmpty() && !IsComment(trimmed))
                after = i + 1;
        }
        return after;
    }

    void Insert(std::size_t at, const QString& text)
    {
        if (at > 0 && lines_[at - 1].end.isEmpty())
            lines_[at - 1].end = newline_;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{text, newline_});
    }

    std::vector<Line> lines_;
    QString newline_;
};

// The file's text, or nullopt when it cannot be read (a missing file reads
// as empty for the reader, but must not be overwritten blindly by a writer).
std::optional<QString> ReadText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return DecodeSettings(file.readAll());
}

}  // namespace

SettingsWriteError::SettingsWriteError(const QString& path)
    : std::runtime_error(("Unable to write to " + QDir::toNativeSeparators(path)).toStdString())
{
}

QString SettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/kongju/set.ini");
}

SettingsFile::SettingsFile(QString path, QChar decimalSeparator)
    : path_(std::move(path)), decimalSeparator_(decimalSeparator)
{
}

QString SettingsFile::ReadString(const QString& section, const QString& key) const
{
    const std::optional<QString> text = ReadText(path_);
    if (!text)
        return QString();
    const IniText ini(*text);
    const auto line = ini.FindKey(section, key);
    return line ? ini.Value(*line) : QString();
}

double SettingsFile::ReadFloat(const QString& section, const QString& key, double fallback) const
{
    const QString text = ReadString(section, key);
    if (text.isEmpty())
        return fallback;
    // A hand-edited value that is not a number is not worth a message box;
    // one too large for a double is, as it would poison every result.
    const std::optional<long double> number = ParseStrictNumber(text, decimalSeparator_);
    if (!number)
        return fallback;
    return ToDouble(*number);
}

void SettingsFile::WriteFloats(const QString& section,
                               const std::vector<std::pair<QString, double>>& values)
{
    // A file that exists but cannot be read must not be replaced by one that
    // holds only our keys.
    QString old;
    if (QFileInfo::exists(path_)) {
        const std::optional<QString> text = ReadText(path_);
        if (!text)
            throw SettingsWriteError(path_);
        old = *text;
    }

    IniText ini(old);
    for (const auto& [key, value] : values)
        ini.Set(section, key, FormatGeneral(value, decimalSeparator_));
    // Always UTF-8 without a byte-order mark, whatever the file was read as
    // (a GB18030 or UTF-16 file is converted on its first save): the one
    // encoding every editor and script here opens without guessing.
    // Text that itself begins with U+FEFF gets a mark in front, or the next
    // read would take that character for one.
    const QString text = ini.Join();
    const QByteArray bytes = (text.startsWith(QChar(0xFEFF)) ? QByteArray("\xEF\xBB\xBF") : QByteArray())
                             + text.toUtf8();

    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        throw SettingsWriteError(path_);
    // QSaveFile writes a temporary file next to the old one and renames it
    // over, so a failed or interrupted save leaves the old file whole.
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw SettingsWriteError(path_);
}

std::unique_ptr<SettingsFile> OpenSettings(QChar decimalSeparator)
{
    return std::make_unique<SettingsFile>(SettingsPath(), decimalSeparator);
}

void LoadOrigin(const SettingsFile& file, const std::function<void(int index, double value)>& sink)
{
    std::exception_ptr first;
    for (int i = 0; i < static_cast<int>(kOriginKeys.size()); ++i) {
        double value = 0;
        try {
            value = file.ReadFloat(QString::fromUtf16(kOriginSection),
                                   kOriginKeys[static_cast<std::size_t>(i)], 0);
        } catch (...) {
            if (!first)
                first = std::current_exception();
            continue;
        }
        sink(i, value);
    }
    if (first)
        std::rethrow_exception(first);
}

void SaveOrigin(SettingsFile& file, const std::array<double, 6>& origin)
{
    std::vector<std::pair<QString, double>> values;
    values.reserve(origin.size());
    for (std::size_t i = 0; i < origin.size(); ++i)
        values.emplace_back(kOriginKeys[i], origin[i]);
    file.WriteFloats(QString::fromUtf16(kOriginSection), values);
}

}  // namespace kongju
