/*
 * Checks XmlScanner against Qt's own XML reader: both turn the same bytes into a list of tokens,
 * and Agreement must answer "agree". The documents come from a table of hand-picked cases and from
 * a seeded generator, and the scanner gets them in pieces of different sizes, so that a token may
 * be cut anywhere. Where the scanner is meant to be stricter than Qt's reader, or the other reader
 * is no help, the tests state the expected tokens themselves. The last test feeds the scanner from
 * a callback and measures how much it takes before it gives up.
 */
#include "imports/sheet_xml.hpp"
#include "xml_tokens.hpp"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>

namespace kongju {
namespace {

using xml_tokens::Agreement;
using xml_tokens::QtTokens;
using xml_tokens::ScannerTokens;
using xml_tokens::Tokens;

// Needs no expected result from the caller, since Qt's reader supplies it. A document that Qt
// refuses is as good a case as one it reads, because the scanner then has to refuse it too.
void ExpectAgree(const char* name, const QByteArray& xml)
{
    // Qt's reader gets the document whole and only once. How the bytes are cut up must not change
    // the scanner's tokens, so the same reference holds for every piece size.
    const Tokens reference = QtTokens(xml);
    const std::string same = "agree";
    // Pieces of one byte put a break inside every tag, reference, CRLF pair and multi-byte
    // character. Seven bytes shift the breaks through the text, and 4096 leaves small documents in
    // one piece while still cutting the huge ones.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}})
        EXPECT_EQ(Agreement(ScannerTokens(xml, chunk), reference, xml), same)
            << name << ", in pieces of " << chunk << " bytes:\n" << xml.left(2000).toStdString();
}

// Opens the worksheet element and leaves it open. It declares the default namespace and the prefix
// r, which is why a case may write r:r while q: counts as undeclared.
const QByteArray kHead = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)";

// Adds the end tags that kHead lacks, so only the data can be at fault. Cases that need a document
// cut short use kHead directly.
QByteArray Sheet(const QByteArray& data)
{
    return kHead + "<sheetData>" + data + "</sheetData></worksheet>";
}

TEST(SheetXml, ReadsWhatQtsReaderReads)
{
    // A row of this table says nothing about whether its document is well formed; that is left to
    // Qt's reader. The huge cell holds two runs of 300000 bytes around an &amp;, so a single text
    // spans more than 140 pieces of 4096 bytes, and the deep one has 5000 elements open at once.
    const struct {
        const char* name;
        QByteArray xml;
    } cases[] = {
        {"excel_cells", Sheet(R"(<row r="1" spans="1:3"><c r="A1" t="s"><v>0</v></c><c r="B1" s="1"><v>45413.5</v></c></row>)")},
        {"empty_cells_and_rows", Sheet(R"(<row r="1"/><row r="2"><c r="A2"/><c r="B2" s="3"></c></row>)")},
        {"entities_and_character_references",
         Sheet(R"(<row><c t="inlineStr"><is><t>&lt;王&amp;李&gt; &quot;&apos; &#65;&#x4E2D;&#X4e2d;&#128512;</t></is></c></row>)")},
        {"references_in_attributes", Sheet(R"(<row r="&#49;"><c r="A&#x31;" t='inline&#83;tr'><is><t>x</t></is></c></row>)")},
        {"white_space_in_tags",
         Sheet("<row\n r = \"1\"\t><c\r\n r='A1'   t=\"inlineStr\"\n><is ><t\n>a</t ></is\t></c\n></row >")},
        {"white_space_and_line_ends_in_attribute_values", Sheet("<row r=\" 1\t\n\r\n2 \r3&#10;&#9;&#13;\"/>")},
        {"line_ends_in_text", Sheet("<row><c t=\"inlineStr\"><is><t>a\r\nb\rc\nd&#13;&#10;</t></is></c></row>")},
        {"prefixed_elements", kHead.left(kHead.indexOf("<worksheet"))
                                  + R"(<x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData>)"
                                    R"(<x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>甲</x:t></x:is></x:c></x:row>)"
                                    "</x:sheetData></x:worksheet>"},
        {"prefix_declared_on_the_element",
         Sheet(R"(<y:row xmlns:y="urn:y" y:r="1"><c y:t="s"><v>1</v></c></y:row><row xmlns:y="urn:z"/>)")},
        {"prefixed_and_plain_attribute_of_one_local_name", Sheet(R"(<row r="1" r:r="2"/>)")},
        {"cdata", Sheet("<row><c t=\"inlineStr\"><is><t><![CDATA[<a&b>]]>c<![CDATA[]]><![CDATA[\r\n]]]></t></is></c></row>")},
        {"comments_and_instructions",
         "<!-- before -->\n<?mso-application progid=\"Excel.Sheet\"?>" + Sheet("<row><!-- a --><c><v>1<!--x-->2<?pi x?>3</v></c></row>") + "\n<!-- after -->\n"},
        {"rich_text_runs", Sheet(R"(<row><c t="inlineStr"><is><r><rPr><b/></rPr><t>鸽</t></r><r><t xml:space="preserve"> 舍 </t></r><rPh sb="0" eb="1"><t>ゲ</t></rPh></is></c></row>)")},
        {"byte_order_mark", "\xEF\xBB\xBF" + Sheet("<row/>")},
        {"no_declaration", QByteArray("<worksheet><sheetData/></worksheet>")},
        {"single_quoted_declaration", QByteArray("<?xml version='1.0' encoding='utf-8'?><a>&#x10FFFF;</a>")},
        {"latin1_declared", QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a b=\"\xE9\">caf\xE9</a>")},
        {"utf16_with_its_mark", [] {
             // The bytes of this document include zeros, so it is built in a lambda called on the
             // spot instead of being written as a plain literal.
             const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a b=\"环\">鸽舍</a>");
             // FF FE marks little-endian UTF-16, and the code units are copied as they lie in
             // memory, so the two match on a little-endian machine. size() counts 16-bit units,
             // hence the doubling to get bytes.
             return QByteArray("\xFF\xFE", 2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
         }()},
        {"greater_than_in_text_and_values", Sheet(R"(<row r="1>2"><c><v>a>b]]c]</v></c></row>)")},
        {"huge_cell", Sheet("<row><c t=\"inlineStr\"><is><t>" + QByteArray(300000, 'x') + "&amp;" + QByteArray(300000, 'y') + "</t></is></c></row>")},
        {"huge_attribute", Sheet("<row r=\"" + QByteArray(200000, '7') + "\"/>")},
        {"deep_nesting", Sheet(QByteArray("<a>").repeated(5000) + "x" + QByteArray("</a>").repeated(5000))},
        // Refused by both.
        {"mismatched_tag", Sheet(R"(<row><c><v>1</c></row>)")},
        {"unclosed_element", kHead + "<sheetData><row>"},
        {"cut_inside_a_tag", kHead + "<sheetData><row r=\"1"},
        {"undeclared_element_prefix", Sheet(R"(<q:row/>)")},
        {"undeclared_attribute_prefix", Sheet(R"(<row q:r="1"/>)")},
        {"prefix_out_of_scope", Sheet(R"(<row xmlns:y="urn:y"/><y:row/>)")},
        {"repeated_attribute", Sheet(R"(<row r="1" r="2"/>)")},
        {"undeclared_entity", Sheet(R"(<row><c><v>&nbsp;</v></c></row>)")},
        {"ampersand_alone", Sheet(R"(<row><c><v>a & b</v></c></row>)")},
        {"reference_to_a_control_character", Sheet(R"(<row><c><v>&#1;</v></c></row>)")},
        {"reference_past_unicode", Sheet(R"(<row><c><v>&#x110000;</v></c></row>)")},
        {"reference_to_a_surrogate", Sheet(R"(<row><c><v>&#xD800;</v></c></row>)")},
        {"raw_control_character", Sheet("<row><c><v>\x01</v></c></row>")},
        {"invalid_utf8", Sheet("<row><c><v>\xC3\x28</v></c></row>")},
        {"overlong_utf8", Sheet("<row><c><v>\xC0\xAF</v></c></row>")},
        {"utf8_surrogate", Sheet("<row><c><v>\xED\xA0\x80</v></c></row>")},
        {"utf8_cut_at_the_end", Sheet("<row><c><v>\xE7\x8E</v></c></row>")},
        {"less_than_in_an_attribute", Sheet(R"(<row r="<1"/>)")},
        {"unquoted_attribute", Sheet(R"(<row r=1/>)")},
        {"attributes_not_parted", Sheet(R"(<row r="1"s="2"/>)")},
        {"cdata_end_in_text", Sheet(R"(<row><c><v>a]]>b</v></c></row>)")},
        {"text_after_the_root", Sheet("<row/>") + "tail"},
        {"second_root", Sheet("<row/>") + "<worksheet/>"},
        {"text_before_the_root", "junk" + Sheet("<row/>")},
        {"declaration_not_at_the_start", " " + Sheet("<row/>")},
        {"declaration_inside", Sheet("<?xml version=\"1.0\"?><row/>")},
        {"empty_document", QByteArray()},
        {"declaration_version_1_1", QByteArray("<?xml version=\"1.1\"?><a/>")},
        {"declaration_without_version", QByteArray("<?xml encoding=\"UTF-8\"?><a/>")},
        {"declaration_out_of_order", QByteArray("<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>")},
        {"declaration_standalone_maybe", QByteArray("<?xml version=\"1.0\" standalone=\"maybe\"?><a/>")},
        {"declaration_unknown_encoding", QByteArray("<?xml version=\"1.0\" encoding=\"no-such-code\"?><a/>")},
        {"declaration_spaced", QByteArray("<?xml  version = '1.0'\n encoding = \"utf-8\"  ?><a/>")},
        {"only_a_declaration", QByteArray("<?xml version=\"1.0\"?>")},
        {"name_starting_with_a_digit", Sheet("<1row/>")},
        {"end_tag_with_attributes", Sheet("<row></row r=\"1\">")},
        {"punctuation_qt_takes_in_an_attribute_name", Sheet("<row r$1=\"1\" `a{b}~=\"2\" ^c@d\\e=\"3\"/>")},
        {"letters_marks_and_extenders_in_names", Sheet("<row \xC2\xA0\xC3\x97=\"1\"><\xE7\x8E\xAF\xCC\x80\xC2\xB7\xE3\x83\xBC/></row>")},
        {"space_like_character_in_an_element_name", Sheet("<row\xC2\xA0/>")},
        {"mark_first_in_an_element_name", Sheet("<\xCC\x80row/>")},
        {"emoji_in_an_element_name", Sheet("<row\xF0\x9F\x98\x80/>")},
        {"dollar_in_an_element_name", Sheet("<ro$w/>")},
        {"caret_inside_an_attribute_name", Sheet("<row a^b=\"1\"/>")},
        {"one_attribute_by_two_prefixes", Sheet("<row xmlns:a=\"urn:u\" xmlns:b=\"urn:u\" a:x=\"1\" b:x=\"2\"/>")},
        {"one_local_name_in_two_namespaces", Sheet("<row xmlns:a=\"urn:u\" xmlns:b=\"urn:v\" a:x=\"1\" b:x=\"2\" x=\"3\"/>")},
        {"character_cut_off_after_the_root", Sheet("<row/>") + "\n\xE7\x8E"},
        {"lead_byte_alone_after_the_root", Sheet("<row/>") + "\xD2"},
        {"stray_continuation_byte_after_the_root", Sheet("<row/>") + "\x8E"},
        {"control_character_in_a_name", Sheet("<row r\x01=\"1\"/>")},
    };
    for (const auto& c : cases)
        ExpectAgree(c.name, c.xml);
}

// Sheets drawn at random from what spreadsheet programs write and what a
// hand-made file may hold: Qt's reader and the scanner agree token by token,
// fed in pieces of every size.
TEST(SheetXml, AgreesWithQtsReaderOnGeneratedSheets)
{
    // The fixed seed makes a run repeatable with the same build. All draws come from this one
    // generator in turn, so one draw more or less changes every sheet after it.
    QRandomGenerator random(20240518);
    // bounded(n) gives 0 to n − 1, so every entry of the array can be picked. An entry listed
    // twice is picked twice as often: spaces gives nothing at all in two of seven draws.
    const auto pick = [&](const auto& choices) { return choices[random.bounded(static_cast<int>(std::size(choices)))]; };
    const char* const spaces[] = {"", "", " ", "\n", "\r\n", "\t", "  \n  "};
    const char* const texts[] = {"环号", "2026010001", "a&amp;b", "&lt;&gt;", "&#x4E2D;&#25991;", " lead", "trail ",
                                 "&quot;q&apos;", "line\r\nend", "<![CDATA[<raw>&]]>", "_x0009_", "", "鸽舍<!-- c -->0819"};
    const char* const types[] = {"", " t=\"s\"", " t=\"inlineStr\"", " t=\"str\"", " t='n'", " t=\"b\"", " t=\"e\""};
    for (int sheet = 0; sheet < 300; ++sheet) {
        // About one sheet in three writes its elements with the prefix s. The prefix is put into
        // every tag through p, and the root declares xmlns:s instead of xmlns to match.
        const bool prefixed = random.bounded(3) == 0;
        const QByteArray p = prefixed ? "s:" : "";
        // Half of the sheets have no declaration. White space is added only after one, because
        // nothing may stand before it.
        QByteArray xml = random.bounded(2) ? QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + pick(spaces) : "";
        xml += "<" + p + "worksheet " + (prefixed ? "xmlns:s" : "xmlns") + "=\"urn:main\"" + pick(spaces) + "><" + p + "sheetData>";
        // The upper bound is not included: this gives 0 to 11 rows, and the cells below 0 to 5, so
        // empty sheets and empty rows occur as well.
        const int rows = random.bounded(0, 12);
        for (int row = 1; row <= rows; ++row) {
            xml += pick(spaces);
            xml += "<" + p + "row" + (random.bounded(4) ? " r=\"" + QByteArray::number(row) + "\"" : "") + pick(spaces);
            if (random.bounded(8) == 0) {
                xml += "/>";
                // An eighth of the rows close themselves. They must skip the cells and also the
                // end tag written at the bottom of the loop, which would have no start tag to
                // match.
                continue;
            }
            xml += ">";
            const int cells = random.bounded(0, 6);
            for (int cell = 0; cell < cells; ++cell) {
                // There are at most five cells, so the column letter runs from A to E and one
                // letter is enough.
                const QByteArray address = QByteArray(1, static_cast<char>('A' + cell)) + QByteArray::number(row);
                // Each optional attribute brings its own leading blank, so attributes stay parted
                // even when the picked white space is empty.
                xml += "<" + p + "c" + pick(spaces) + (random.bounded(3) ? " r=\"" + address + "\"" : "") + pick(types)
                       + (random.bounded(2) ? " s='" + QByteArray::number(random.bounded(4)) + "'" : "") + pick(spaces);
                // Five shapes with an equal chance: a cell closed at once, inline text, a formula
                // with a value, a long run, and a number with white space around its element.
                switch (random.bounded(5)) {
                case 0:
                    xml += "/>";
                    break;
                case 1:
                    xml += "><" + p + "is><" + p + "t>" + pick(texts) + "</" + p + "t></" + p + "is></" + p + "c>";
                    break;
                case 2:
                    xml += "><" + p + "f>A1&amp;\"x\"</" + p + "f><" + p + "v>" + pick(texts) + "</" + p + "v></" + p + "c>";
                    break;
                case 3:
                    // Runs of 1 to 19999 bytes, so that some values fit into one piece and others
                    // stretch over several.
                    xml += "><" + p + "v>" + QByteArray(random.bounded(1, 20000), 'w') + "</" + p + "v></" + p + "c>";
                    break;
                default:
                    // 17 significant digits are enough to write any double exactly. The picked
                    // white space is wrapped in a QByteArray because a literal and a char pointer
                    // cannot be added with +.
                    xml += ">" + QByteArray(pick(spaces)) + "<" + p + "v>" + QByteArray::number(random.generateDouble() * 1e5, 'g', 17)
                           + "</" + p + "v>" + pick(spaces) + "</" + p + "c>";
                    break;
                }
            }
            xml += "</" + p + "row>";
        }
        xml += "</" + p + "sheetData>" + pick(spaces) + "</" + p + "worksheet>" + pick(spaces);
        // Now and then a fault cut into it.
        if (random.bounded(6) == 0) {
            const char* const faults[] = {"<", "&", "\x01", "\xFF", "</x>", "&bogus;", "\"", "]]>"};
            // The place may be any byte from the very start to just past the end, hence the + 1.
            // It may fall inside a multi-byte character, or inside a comment or CDATA where the
            // piece does no harm, so the result is not assumed to be malformed.
            xml.insert(random.bounded(static_cast<int>(xml.size()) + 1), pick(faults));
        }
        const Tokens reference = QtTokens(xml);
        // The generator is passed along in place of a fixed piece size. With the fault already cut
        // in, both readers see the same damaged bytes and must refuse them or read them alike.
        EXPECT_EQ(Agreement(ScannerTokens(xml, 0, &random), reference, xml), "agree")
            << "sheet " << sheet << ":\n" << xml.left(3000).toStdString();
    }
}

// No DTD: a package's XML may not have one, and it is the only way a file
// could make a reader expand an entity of its own (a billion laughs).
TEST(SheetXml, DocumentTypeDeclarationIsRefused)
{
    // Here l2 stands for four times l, so two characters become 4 × 2 = 8. Each further level
    // would multiply the length again, which is how a short file grows without end.
    const QByteArray laughs = R"(<?xml version="1.0"?><!DOCTYPE a [<!ENTITY l "ha"><!ENTITY l2 "&l;&l;&l;&l;">]><a>&l2;</a>)";
    // The list must hold this one token, so the refusal comes before anything of the document is
    // given out. Qt's reader knows DTDs, so it is not the measure here.
    EXPECT_EQ(ScannerTokens(laughs, 4096), (Tokens{"refused"}));
}

// A namespace declared twice in one tag is refused, as XML has it of any
// attribute twice, though Qt's reader takes it (found by the fuzzer).
TEST(SheetXml, NamespaceDeclaredTwiceInATagIsRefused)
{
    // One document repeats a prefix with the same URI, the other the default namespace with two
    // different ones. The repeat alone is the fault, whether or not the values differ.
    for (const QByteArray& xml : {QByteArray(R"(<?xml version="1.0"?><a xmlns:r="u" xmlns:r="u"/>)"),
                                 QByteArray(R"(<?xml version="1.0"?><a xmlns="u" xmlns="v"/>)")}) {
        EXPECT_EQ(ScannerTokens(xml, 4096), (Tokens{"refused"})) << xml.constData();
        // Agreement accepts this one known difference from Qt's reader, and it needs the document
        // itself to recognise it. Without that, the generated sheets and any other comparison
        // would report it as a mismatch.
        EXPECT_EQ(Agreement(ScannerTokens(xml, 4096), QtTokens(xml), xml), "agree") << xml.constData();
    }
    // Two prefixes for one URI are well formed and must be read as Qt reads them.
    // HasRepeatedNamespace has to be false here, or a real difference on such a document would be
    // excused.
    const QByteArray once = R"(<?xml version="1.0"?><a xmlns:r="u" xmlns:s="u"/>)";
    EXPECT_EQ(ScannerTokens(once, 4096), QtTokens(once));
    EXPECT_FALSE(xml_tokens::HasRepeatedNamespace(once));
}

// An encoding named against XML's rule for a name is refused, as Qt's
// reader refuses it, though a converter would find UTF-8 in it (found by
// the fuzzer).
TEST(SheetXml, EncodingNameOutsideXmlsRuleIsRefused)
{
    // XML wants a letter A to Z in either case first, then letters, digits, dots, underscores and
    // hyphens. Three of these begin with something else, and the fourth has a space inside.
    for (const char* name : {"___UTF-8", "8bit", "UTF 8", "-utf-8"}) {
        const QByteArray xml = QByteArray(R"(<?xml version="1.0" encoding=")") + name + R"("?><a/>)";
        EXPECT_EQ(ScannerTokens(xml, 4096), (Tokens{"refused"})) << name;
        // Only the last token of Qt's list is compared, so it may give out others before it
        // refuses. The scanner's list must be the refusal alone.
        EXPECT_EQ(QtTokens(xml).back(), QStringLiteral("refused")) << name;
    }
}

// A token longer than any cell (here a run of blanks of a gigabyte, as a
// part whose zip sizes lie may hold) is refused as it is read, not held
// whole: no more than about twice the longest token is taken from the part.
TEST(SheetXml, EndlessTokenIsRefusedWhileRead)
{
    // Being static, the string can be used in the lambda without a capture. It hides the kHead of
    // the worksheets inside this test.
    static const std::string kHead = "<?xml version=\"1.0\"?><a>";
    std::size_t given = 0;
    const std::size_t total = std::size_t{1024} * 1024 * 1024;
    // The source makes its bytes as they are asked for, so the gigabyte never exists in memory. It
    // writes at most room bytes, returns how many, and returns 0 once the total is used up. The
    // first 24 bytes are the declaration and the open tag; the rest are blanks.
    XmlScanner scanner([&given, total](char* into, std::size_t room) {
        const std::size_t n = std::min(room, total - given);
        for (std::size_t at = 0; at < n; ++at)
            into[at] = given + at < kHead.size() ? kHead[given + at] : ' ';
        given += n;
        return n;
    });
    bool refused = false;
    try {
        // The tokens themselves do not matter. The loop goes on until the scanner throws or
        // reaches the end of the document.
        while (scanner.Next() != XmlScanner::Token::EndDocument) {
        }
    } catch (const XmlScanner::Malformed&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    // The root is never closed, so a scanner that read the whole run would also end in a refusal.
    // This limit is what tells the two apart: 160 MiB is less than a sixth of the 1024 MiB on
    // offer.
    EXPECT_LE(given, std::size_t{160} * 1024 * 1024) << "the run was read on long after it could be no cell";
}

}  // namespace
}  // namespace kongju
