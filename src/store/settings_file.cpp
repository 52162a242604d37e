#include "store/settings_file.hpp"

#include "calc/float_checks.hpp"
#include "text/number_text.hpp"
#include "text/std_text.hpp"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringConverter>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStringView>

#include <algorithm>
#include <array>
#include <cstddef>
#include <exception>
#include <optional>
#include <utility>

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

// How the bytes of one line are read, and how text we write is encoded.
enum class Codec { Utf8, Gb18030, Utf16LE, Utf16BE };

// The converters one pass over a file needs. Each line is converted on its
// own (Stateless: a sequence cut off at the end of a line is an error, not
// held back for the next), and a U+FEFF at the start of a line is text, not
// a mark to drop.
class Converters {
public:
    // The line as text, and whether every byte of it was valid.
    std::pair<QString, bool> Decode(Codec codec, QByteArrayView bytes)
    {
        QStringDecoder& decoder = DecoderFor(codec);
        decoder.resetState();
        QString text = decoder.decode(bytes);
        return {std::move(text), !decoder.hasError()};
    }

    QByteArray Encode(Codec codec, const QString& text)
    {
        QStringEncoder& encoder = EncoderFor(codec);
        encoder.resetState();
        return encoder.encode(text);
    }

    // GB18030 comes from ICU; a Qt built without it reads such files as
    // (broken) UTF-8, which still keeps their bytes.
    bool HasGb18030() { return DecoderFor(Codec::Gb18030).isValid(); }

private:
    static constexpr auto kFlags =
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;

    static QStringConverter::Encoding Builtin(Codec codec)
    {
        switch (codec) {
        case Codec::Utf16LE:
            return QStringConverter::Utf16LE;
        case Codec::Utf16BE:
            return QStringConverter::Utf16BE;
        case Codec::Utf8:
        case Codec::Gb18030:
            break;
        }
        return QStringConverter::Utf8;
    }

    QStringDecoder& DecoderFor(Codec codec)
    {
        std::optional<QStringDecoder>& slot = decoders_[static_cast<std::size_t>(codec)];
        if (!slot) {
            slot.emplace(Builtin(codec), kFlags);
            if (codec == Codec::Gb18030)
                slot.emplace("GB18030", kFlags);
        }
        return *slot;
    }

    QStringEncoder& EncoderFor(Codec codec)
    {
        std::optional<QStringEncoder>& slot = encoders_[static_cast<std::size_t>(codec)];
        if (!slot) {
            slot.emplace(Builtin(codec), QStringConverter::Flag::Stateless);
            if (codec == Codec::Gb18030 && HasGb18030())
                slot.emplace("GB18030", QStringConverter::Flag::Stateless);
        }
        return *slot;
    }

    std::array<std::optional<QStringDecoder>, 4> decoders_;
    std::array<std::optional<QStringEncoder>, 4> encoders_;
};

// One line of the file: its bytes as read, the terminator they came with
// ("\r\n", "\n", or on a last line a lone "\r" or nothing), and the text they
// decode to. The text is only for finding names; a save writes back the
// bytes of every line it does not replace, so a byte no decoder understands
// (a Latin-1 "é", half a character) survives it.
struct Line {
    QByteArray bytes;
    QByteArray end;
    QString text;
    Codec codec;
};

bool IsAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The file as lines of raw bytes. Whatever encoding it was saved in by hand
// stays: a byte-order mark (UTF-8, UTF-16 little or big endian) decides the
// encoding and is kept; without one, each line is read as UTF-8 when it is
// valid UTF-8 and as GB18030 otherwise, which is what Chinese Windows
// editors save as "ANSI". Deciding per line keeps a file that mixes the two
// (or holds bytes of neither) readable, and lets a line read the same way
// before and after a save whatever the save did to the other lines.
class IniFile {
public:
    explicit IniFile(const QByteArray& bytes)
    {
        // Only the first mark is the encoding's; any further U+FEFF is text.
        QByteArrayView rest = bytes;
        for (const auto& [mark, codec] : {std::pair{QByteArrayView("\xEF\xBB\xBF"), Codec::Utf8},
                                          std::pair{QByteArrayView("\xFF\xFE"), Codec::Utf16LE},
                                          std::pair{QByteArrayView("\xFE\xFF"), Codec::Utf16BE}}) {
            if (rest.startsWith(mark)) {
                mark_ = mark.toByteArray();
                codec_ = codec;
                rest = rest.sliced(mark.size());
                break;
            }
        }
        lineFeed_ = converters_.Encode(codec_, QStringLiteral("\n"));
        Split(rest);
        // New lines follow the file's own line ending, so a file kept with
        // CRLF by a Windows editor does not end up mixed. A first line that
        // is also the last and stops after its CR started a CRLF.
        newline_ = lines_.empty() ? QByteArray() : lines_.front().end;
        if (!newline_.endsWith(lineFeed_))
            newline_ += lineFeed_;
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
        if (!added_)
            added_ = AddedLineCodec();
        if (const auto found = FindKey(section, key)) {
            Line& line = lines_[*found];
            // The name keeps the spelling it has in the file, the line the
            // encoding it was read in.
            line.text = SplitKey(line.text)->key.toString() + QLatin1Char('=') + value;
            line.bytes = converters_.Encode(line.codec, line.text);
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

    QByteArray Join() const
    {
        QByteArray bytes = mark_;
        for (const Line& line : lines_)
            bytes += line.bytes + line.end;
        return bytes + tail_;
    }

private:
    void Split(QByteArrayView bytes)
    {
        const bool wide = codec_ == Codec::Utf16LE || codec_ == Codec::Utf16BE;
        const qsizetype unit = wide ? 2 : 1;
        const auto unitAt = [&](qsizetype at) -> char16_t {
            if (!wide)
                return static_cast<unsigned char>(bytes[at]);
            const auto first = static_cast<unsigned char>(bytes[at]);
            const auto second = static_cast<unsigned char>(bytes[at + 1]);
            return static_cast<char16_t>(codec_ == Codec::Utf16LE ? first | second << 8
                                                                   : first << 8 | second);
        };
        // Half a UTF-16 unit at the very end belongs to no line; it stays
        // the last byte of the file, behind anything a save appends, so the
        // appended lines keep their alignment.
        const qsizetype whole = bytes.size() - bytes.size() % unit;
        tail_ = bytes.sliced(whole).toByteArray();

        qsizetype start = 0;
        for (qsizetype at = 0; at < whole; at += unit) {
            if (unitAt(at) != u'\n')
                continue;
            const qsizetype textEnd = at > start && unitAt(at - unit) == u'\r' ? at - unit : at;
            AddLine(bytes.sliced(start, textEnd - start),
                    bytes.sliced(textEnd, at + unit - textEnd));
            start = at + unit;
        }
        // A last line that stops after a CR lost its LF (or a tool cut it
        // off): the CR starts the line's end, as it does on every other
        // line, and is not read as part of its value.
        if (start < whole) {
            const qsizetype textEnd = whole - start >= unit && unitAt(whole - unit) == u'\r' ? whole - unit : whole;
            AddLine(bytes.sliced(start, textEnd - start), bytes.sliced(textEnd, whole - textEnd));
        }
    }

    void AddLine(QByteArrayView bytes, QByteArrayView end)
    {
        Line line{bytes.toByteArray(), end.toByteArray(), QString(), codec_};
        if (!mark_.isEmpty()) {
            line.text = converters_.Decode(codec_, bytes).first;
        } else if (IsAscii(bytes)) {
            line.text = QString::fromLatin1(bytes);
        } else {
            auto [text, utf8] = converters_.Decode(Codec::Utf8, bytes);
            if (!utf8 && converters_.HasGb18030()) {
                line.codec = Codec::Gb18030;
                text = converters_.Decode(Codec::Gb18030, bytes).first;
            }
            line.text = std::move(text);
        }
        lines_.push_back(std::move(line));
    }

    // Lines we add are ASCII but for a section header, which goes in the
    // file's encoding: GB18030 when every line of an unmarked file is
    // GB18030 and not all are UTF-8, else UTF-8 (also for a file in no
    // known encoding, whose other bytes simply stay as they are).
    Codec AddedLineCodec()
    {
        if (!mark_.isEmpty())
            return codec_;
        const auto isGb18030 = [&](const Line& line) {
            return converters_.Decode(Codec::Gb18030, line.bytes).second;
        };
        const bool anyGb18030 = std::any_of(lines_.begin(), lines_.end(), [](const Line& line) {
            return line.codec == Codec::Gb18030;
        });
        return anyGb18030 && std::all_of(lines_.begin(), lines_.end(), isGb18030) ? Codec::Gb18030
                                                                                 : Codec::Utf8;
    }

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
        // A line before the new one that has no end gets the file's; one
        // that stops after its CR gets the LF that completes it, and so
        // keeps every byte it had, the CR where it was.
        if (at > 0) {
            QByteArray& end = lines_[at - 1].end;
            if (end.isEmpty())
                end = newline_;
            else if (!end.endsWith(lineFeed_))
                end += lineFeed_;
        }
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                      Line{converters_.Encode(*added_, text), newline_, text, *added_});
    }

    Converters converters_;
    QByteArray mark_;
    // The marked encoding; UTF-8 for an unmarked file.
    Codec codec_ = Codec::Utf8;
    // What the lines a save adds are written in, worked out from the file as
    // it was read.
    std::optional<Codec> added_;
    std::vector<Line> lines_;
    QByteArray tail_;
    QByteArray newline_;
    QByteArray lineFeed_;  // "\n" in the file's encoding
};

// The file's bytes, or nullopt when it cannot be read (a missing file reads
// as empty for the reader, but must not be overwritten blindly by a writer).
std::optional<QByteArray> ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

}  // namespace

SettingsWriteError::SettingsWriteError(const QString& path)
    : std::runtime_error(ToStd("Unable to write to " + QDir::toNativeSeparators(path)))
{
}

QString SettingsPath()
{
    // QStandardPaths follows the XDG base-directory rules, but the Qt 6.4 of
    // Debian 12 misses two of them: a relative XDG_CONFIG_HOME is to be
    // ignored (Qt takes it as is, so the file would move with the working
    // folder), and with HOME unset Qt's home is "/" and its "/" + "/.config"
    // comes out as "//.config". Qt's own default covers the first, cleaning
    // the path the second.
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/kongju/set.ini"));
}

SettingsFile::SettingsFile(QString path, QChar decimalSeparator)
    : path_(std::move(path)), decimalSeparator_(decimalSeparator)
{
}

QString SettingsFile::ReadString(const QString& section, const QString& key) const
{
    const std::optional<QByteArray> bytes = ReadBytes(path_);
    if (!bytes)
        return QString();
    const IniFile ini(*bytes);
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
    QByteArray old;
    if (QFileInfo::exists(path_)) {
        const std::optional<QByteArray> bytes = ReadBytes(path_);
        if (!bytes)
            throw SettingsWriteError(path_);
        old = *bytes;
    }

    IniFile ini(old);
    for (const auto& [key, value] : values)
        ini.Set(section, key, FormatGeneral(value, decimalSeparator_));
    const QByteArray bytes = ini.Join();

    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        throw SettingsWriteError(path_);
    // QSaveFile writes a temporary file next to the old one and renames it
    // over, so a failed or interrupted save leaves the old file whole. A
    // folder that refuses new files (one shared by another user, with the
    // file itself left writable) would make the save fail although the
    // user may change the file; there, and only on that refusal (EACCES),
    // Qt writes the file in place instead. Any other failure, such as a
    // temporary name the file system cannot hold, still fails before the
    // file is touched.
    QSaveFile file(path_);
    file.setDirectWriteFallback(true);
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
