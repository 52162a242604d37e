// Workbooks come from clocking systems and from secretaries' own Excel: the
// .xls reader walks BIFF records by hand and the .xlsx one scans its XML by
// hand (sheet_xml.cpp), so whatever bytes a file holds, a
// read either gives rows or fails with one ImportError line; the note on
// which sheet was read is there whenever the rows are. Bytes that are no
// workbook are taken as a part's XML as it comes out of the zip: the scanner
// reads them as Qt's XML reader does, token by token, or refuses them as it
// does.

#include "property.hpp"

#include "club/book_error.hpp"
#include "imports/workbook.hpp"
#include "imports/xml_tokens.hpp"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

using kongju::ImportError;
using kongju::fuzz::Fail;

// A few MiB unpacked are plenty for the inputs libFuzzer makes, and keep a
// zip bomb in the corpus from eating the run's memory.
constexpr qint64 kUnpackedLimit = 16LL << 20;

void CheckLine(const ImportError& error, const char* reader)
{
    const QString said = QString::fromUtf8(error.what());
    if (error.reason().isEmpty())
        Fail("a workbook's refusal gives its reason", said);
    if (said.contains(u'\n') || said.contains(u'\r'))
        Fail("a workbook's refusal is one line", QStringLiteral("%1: %2").arg(QLatin1StringView(reader), said));
    if (error.line() < 0 || error.line() > 1048576)
        Fail("a workbook's refusal names a row a sheet can have",
             QStringLiteral("%1: row %2: %3").arg(QLatin1StringView(reader)).arg(error.line()).arg(said));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (kongju::WorkbookFormatOf(bytes) == kongju::WorkbookFormat::None) {
        using namespace kongju::xml_tokens;
        QRandomGenerator pieces(static_cast<quint32>(size));
        // Where both read a document they read the same tokens: the scanner
        // never reads a part otherwise than Qt's reader did. Which of the two
        // refuses XML that is not well formed in some odd corner (a
        // processing instruction's target, an attribute named "xmlns::") is
        // left to the unit tests' cases: either way no cell is misread.
        const Tokens scanner = ScannerTokens(bytes, 0, &pieces);
        const Tokens qt = QtTokens(bytes);
        if (scanner.back() != u"refused" && qt.back() != u"refused") {
            const std::string agreement = Agreement(scanner, qt, bytes);
            if (agreement != "agree")
                Fail("where both read XML, the sheet scanner reads it as Qt's reader does",
                     QString::fromStdString(agreement));
        }
        return 0;
    }
    bool read = false;
    try {
        kongju::ReadWorkbookRecords(bytes, kUnpackedLimit);
        read = true;
    } catch (const ImportError& error) {
        CheckLine(error, "records");
    } catch (const std::exception& error) {
        Fail("a workbook fails only with an ImportError", QString::fromUtf8(error.what()));
    }
    try {
        kongju::WorkbookSheetNote(bytes);
    } catch (const ImportError& error) {
        CheckLine(error, "sheet note");
        if (read)
            Fail("a workbook whose rows were read names its sheet", QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        Fail("a workbook's sheet note fails only with an ImportError", QString::fromUtf8(error.what()));
    }
    return 0;
}
