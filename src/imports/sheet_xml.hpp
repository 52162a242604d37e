#pragma once
// The XML parts of an .xlsx (its sheet, shared strings, styles, workbook and
// relationships), read straight from their UTF-8 bytes: a hundred thousand
// rows are millions of tags, and a general reader's token-by-token QString
// building was most of an import's time.
//
// It reads well-formed XML 1.0 with namespaces as QXmlStreamReader does
// (elements by their local name, attributes by their qualified name, the
// text of character data, CDATA and references between tags) and refuses
// what it refuses: mismatched or unclosed tags, an undeclared prefix, a
// repeated attribute, bad UTF-8 or a character XML cannot hold, text outside
// the root; tests/book/sheet_xml_test.cpp and the workbook fuzzer hold it to
// Qt's reading. Where the two part, on purpose: only the five predefined
// entities and character references are expanded, and a DTD is refused (a
// package's XML may not have one), so no file can make it expand anything
// (Qt reads a DTD's entities); a control character is refused wherever it
// stands (Qt lets one pass in an attribute's name). An element's name beyond
// ASCII is held to letters, marks, digits and extenders, as Qt's is. A
// document in another encoding (UTF-16, or one its declaration names) is
// converted to UTF-8 as it is read.
//
// Nothing in it recurses, and it holds only the token being read and the
// names of the open elements: a sheet of any size is read a block at a
// time.

#include <QStringDecoder>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kongju {

class XmlScanner {
public:
    // Fills `into` with up to `room` more bytes of the document; 0 at its
    // end. It may throw whatever its caller wants thrown (a zip read failed).
    using Source = std::function<std::size_t(char* into, std::size_t room)>;

    enum class Token { StartElement, EndElement, Text, EndDocument };

    // The document is not well-formed XML, or is cut off.
    struct Malformed {};

    explicit XmlScanner(Source source);

    // The next token; EndDocument, once the root has closed and nothing but
    // comments and white space follow it. Throws Malformed.
    Token Next();

    // Of a StartElement or EndElement: its name without its prefix.
    std::string_view name() const { return name_; }
    // Whether that name is `local`.
    bool Is(std::string_view local) const { return SameName(name_, local); }

    // Names are a few bytes: compared in place rather than by a call to
    // memcmp, which was the largest single entry in a big sheet's profile.
    static bool SameName(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    // Of a StartElement: the value of the attribute of that qualified name
    // ("r", "t", "x:foo"), its references expanded and its white space
    // normalized; namespace declarations are none.
    std::optional<std::string_view> attribute(std::string_view qualifiedName) const;
    // Of a StartElement: its attributes in order, qualified name and value.
    std::vector<std::pair<std::string_view, std::string_view>> attributes() const;
    // Of a Text token: its characters, UTF-8, references expanded and line
    // ends as "\n".
    std::string_view text() const { return text_; }

private:
    struct Attribute {
        std::size_t name, nameSize;  // in buffer_
        std::size_t value, valueSize;  // in values_ when expanded, else in buffer_
        bool expanded;
    };
    struct Binding {
        std::string prefix;
        std::string uri;
        std::size_t depth;
    };

    bool Fill(std::size_t from);
    bool Have(std::size_t at) const { return at < buffer_.size(); }
    std::string_view Value(const Attribute& a) const
    {
        return std::string_view((a.expanded ? values_.data() : buffer_.data()) + a.value, a.valueSize);
    }
    void Validate(std::size_t end);
    void Start();
    bool ScanText(std::size_t& end);
    bool ScanMarkup(Token& token, std::size_t& end);
    bool ScanStartTag(std::size_t& end);
    bool ScanEndTag(std::size_t& end);
    bool ScanName(std::size_t& at, bool element);
    bool ScanSpace(std::size_t& at);
    bool ScanUntil(std::size_t from, std::string_view terminator, std::size_t& found);
    void Expand(std::string_view raw, std::string& out, bool attribute);
    void CheckName(std::string_view qualified, bool element) const;
    const std::string* Uri(std::string_view prefix) const;
    void SetName(std::string_view qualified);
    void Close();

    Source source_;
    std::string buffer_;
    std::size_t at_ = 0;         // the next token's first byte in buffer_
    std::size_t validated_ = 0;  // bytes of buffer_ checked as UTF-8
    bool ended_ = false;
    bool started_ = false;
    std::optional<QStringDecoder> decoder_;  // a document not in UTF-8

    // The open elements' qualified names, one after another.
    std::string open_;
    std::vector<std::size_t> openSizes_;
    std::vector<Binding> bindings_;
    bool rootSeen_ = false;
    bool pendingEnd_ = false;  // an empty element's end comes next

    std::string_view name_;
    std::string textStore_;
    std::string_view text_;
    std::vector<Attribute> attributes_;
    std::string values_;
};

}  // namespace kongju
