#include "cli/command_session.hpp"

#include "club/book_error.hpp"
#include "club/local_time.hpp"
#include "imports/import_summary.hpp"
#include "imports/whole_file.hpp"

#include "text/coordinate_text.hpp"

#include <CLI/CLI.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <exception>
#include <ostream>
#include <utility>

namespace kongju {

Book& Session::book(OpenMode mode)
{
    if (!book_) {
        const QString path = bookPath.empty() ? Book::DefaultPath() : FromStd(bookPath);
        const QFileInfo file(path);
        // A link is the user's even when it leads nowhere.
        if (mode != OpenMode::Read && !file.exists() && !file.isSymLink()) {
            madeBook_ = file.absoluteFilePath();
            for (QFileInfo folder(file.absolutePath()); !folder.exists() && !folder.isRoot();
                 folder = QFileInfo(folder.absolutePath()))
                madeFolders_.append(folder.absoluteFilePath());
        }
        book_ = std::make_unique<Book>(path, mode);
        changes_ = mode != OpenMode::Read;
        if (!madeBook_.isEmpty())
            dataVersion_ = book_->DataVersion();
    }
    return *book_;
}

void Session::Refused()
{
    if (madeBook_.isEmpty())
        return;
    if (book_) {
        try {
            if (book_->DataVersion() != dataVersion_)
                return;
        } catch (const BookError&) {
            return;  // what the book is now is not known: it stays
        }
        book_.reset();
    }
    for (const char* side : {"", "-wal", "-shm", "-journal"})
        QFile::remove(madeBook_ + QString::fromUtf8(side));
    for (const QString& folder : std::as_const(madeFolders_))
        QDir().rmdir(folder);  // only while empty
    madeBook_.clear();
}

int& OutputError()
{
    static int error = 0;
    return error;
}

void Print(std::ostream& out, const QString& line)
{
    out << ToStd(line) << '\n';
    if (!out && OutputError() == 0)
        OutputError() = errno;
}

void PrintLines(std::ostream& out, const QStringList& lines)
{
    for (const QString& line : lines)
        Print(out, line);
}

QString CoordinatesText(const std::optional<PlaceCoordinates>& coordinates)
{
    if (!coordinates)
        return QStringLiteral("（无坐标）");
    return AngleText(coordinates->longitude) + QStringLiteral(", ") + AngleText(coordinates->latitude);
}

QString ZoneText(const QTimeZone& zone)
{
    return QString::fromUtf8(zone.id());
}

CLI::Validator Checked(const std::string& option, std::function<void(QStringView)> read, const std::string& form)
{
    return CLI::Validator(
        [option, read = std::move(read)](std::string& value) {
            try {
                read(FromStd(value));
            } catch (const std::exception& error) {
                // A pasted page of text is named by its start, so the
                // refusal stays one readable line.
                constexpr qsizetype kShown = 40;
                QString shown = FromStd(value);
                if (shown.size() > kShown)
                    shown = shown.left(kShown) + QStringLiteral("…");
                return "选项 " + option + " 不接受“" + ToStd(shown) + "”：" + error.what();
            }
            return std::string();
        },
        form);
}

CLI::Validator CheckedLocalTime(const std::string& option, const std::string& form)
{
    // UTC skips no time: what is left to refuse is the text itself.
    return Checked(option, [](QStringView text) { ReadLocalDateTime(text, QTimeZone::utc()); }, form);
}

CLI::Validator CheckedZone()
{
    return Checked("--zone", [](QStringView text) { ReadTimeZone(text); }, "ZONE");
}

void AddEncodingOption(CLI::App* import, std::string& encoding)
{
    import->add_option("--encoding", encoding, "文件的编码（默认自动识别 UTF-8 或 GB18030）")
        ->check(CLI::Validator(
            [](std::string& value) {
                return ReadCsvEncoding(FromStd(value)) ? std::string()
                                                    : "--encoding 不接受“" + value
                                                          + "”：写 utf-8、gb18030、big5 或 utf-16";
            },
            "utf-8|gb18030|big5|utf-16"));
}

CsvEncoding FileEncoding(const std::string& encoding)
{
    return encoding.empty() ? CsvEncoding::Guess : *ReadCsvEncoding(FromStd(encoding));
}

ImportSummary ImportFile(const std::string& file, const std::function<ImportSummary(const QByteArray&)>& import)
{
    const QString path = FromStd(file);
    const QByteArray bytes = ReadCsvFile(path);
    try {
        return import(bytes);
    } catch (const ImportError& error) {
        throw ImportErrorIn(path, error);
    }
}

}  // namespace kongju
