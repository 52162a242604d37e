#include "imports/sheet_xml.hpp"

#include <QByteArray>
#include <QList>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace kongju {

namespace {

constexpr std::size_t kBlock = 256 * 1024;
// The longest single token held: far beyond any cell Excel writes (32,767
// characters, at most 128 KiB of UTF-8), so that a part of a gigabyte of
// blanks or one endless text, its sizes understated in the zip, is refused
// before it is held whole (and then twice, as a buffer grows).
constexpr std::size_t kLongestToken = 64 * 1024 * 1024;

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A name's ASCII characters as Qt's reader takes them: an element's as XML
// has them (letters, "_" and ":", and digits, "-" and "." after the
// first); an attribute's also with $ @ ` { } ~ and the backslash (and ^
// first), which Qt lets pass there. Bytes of other characters are taken
// here and an element name's checked as a whole (NonAsciiNameIsXml).
constexpr bool NameByteByRule(unsigned char c, bool first, bool element)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80)
        return true;
    if (!first && ((c >= '0' && c <= '9') || c == '-' || c == '.'))
        return true;
    if (element || c == 0)
        return false;
    for (const char* other = first ? "$@\\^`{}~" : "$@\\`{}~"; *other != 0; ++other)
        if (c == static_cast<unsigned char>(*other))
            return true;
    return false;
}

// The rule above as a table, looked up for every byte of every name.
enum NameBit : unsigned char { kElementFirst = 1, kElementLater = 2, kAttributeFirst = 4, kAttributeLater = 8 };
constexpr std::array<unsigned char, 256> kNameBytes = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c) {
        const auto byte = static_cast<unsigned char>(c);
        table[static_cast<std::size_t>(c)] = static_cast<unsigned char>(
            (NameByteByRule(byte, true, true) ? kElementFirst : 0) | (NameByteByRule(byte, false, true) ? kElementLater : 0)
            | (NameByteByRule(byte, true, false) ? kAttributeFirst : 0)
            | (NameByteByRule(byte, false, false) ? kAttributeLater : 0));
    }
    return table;
}();

bool NameByte(unsigned char c, bool first, bool element)
{
    const unsigned char bit = element ? (first ? kElementFirst : kElementLater) : (first ? kAttributeFirst : kAttributeLater);
    return (kNameBytes[c] & bit) != 0;
}

// An element's name beyond ASCII as Qt's reader checks it: letters first,
// then letters, marks, digits and the extenders (the middle dot, ー, 々, …).
bool NonAsciiNameIsXml(std::string_view name)
{
    const QList<uint> codes = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toUcs4();
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const char32_t c = codes[i];
        if (c < 0x80)
            continue;
        const QChar::Category category = QChar::category(c);
        const bool letter = category >= QChar::Letter_Uppercase && category <= QChar::Letter_Other;
        const bool extender = c == 0xB7 || c == 0x2D0 || c == 0x2D1 || c == 0x387 || c == 0x640 || c == 0xE46
                              || c == 0xEC6 || c == 0x3005 || (c >= 0x3031 && c <= 0x3035) || (c >= 0x309D && c <= 0x309E)
                              || (c >= 0x30FC && c <= 0x30FE);
        const bool later = category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
                           || category == QChar::Mark_Enclosing || category == QChar::Number_DecimalDigit || extender;
        if (!letter && (i == 0 || !later))
            return false;
    }
    return true;
}

// A code point XML may hold: tab, line feed and carriage return of the
// controls, and neither U+FFFE nor U+FFFF.
bool XmlChar(char32_t c)
{
    return c >= 0x20 ? c != 0xFFFE && c != 0xFFFF && (c < 0xD800 || c > 0xDFFF) && c <= 0x10FFFF
                     : c == '\t' || c == '\n' || c == '\r';
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool SameAsciiCaseless(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// The XML declaration's pseudo-attributes, between "<?xml" and "?>": the
// version, then perhaps the encoding and whether it stands alone, in that
// order and quoted. Its encoding, or nullopt when it is no declaration.
// An encoding's name as XML spells one: a letter, then letters, digits and
// "._-" ("___UTF-8" is none, though Qt's converters would find UTF-8 in it).
bool IsEncodingName(std::string_view name)
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (name.empty() || !letter(name.front()))
        return false;
    return std::all_of(name.begin() + 1, name.end(), [&letter](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    });
}

std::optional<std::string_view> DeclaredEncoding(std::string_view declaration)
{
    std::size_t i = 0;
    std::string_view encoding;
    const char* const keys[] = {"version", "encoding", "standalone"};
    std::size_t next = 0;
    for (;;) {
        const std::size_t spaced = i;
        while (i < declaration.size() && IsSpace(declaration[i]))
            ++i;
        if (i == declaration.size())
            break;
        if (i == spaced)
            return std::nullopt;
        const std::size_t nameFrom = i;
        while (i < declaration.size() && declaration[i] >= 'a' && declaration[i] <= 'z')
            ++i;
        const std::string_view key = declaration.substr(nameFrom, i - nameFrom);
        while (next < 3 && key != keys[next] && next > 0)
            ++next;
        if (next == 3 || key != keys[next])
            return std::nullopt;
        while (i < declaration.size() && IsSpace(declaration[i]))
            ++i;
        if (i == declaration.size() || declaration[i] != '=')
            return std::nullopt;
        ++i;
        while (i < declaration.size() && IsSpace(declaration[i]))
            ++i;
        if (i == declaration.size() || (declaration[i] != '"' && declaration[i] != '\''))
            return std::nullopt;
        const std::size_t close = declaration.find(declaration[i], i + 1);
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view value = declaration.substr(i + 1, close - i - 1);
        i = close + 1;
        if (next == 0 && value != "1.0")
            return std::nullopt;
        if (next == 1) {
            if (value.empty()
                || !std::all_of(value.begin(), value.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.'
                              || c == '_' || c == '-';
                   }))
                return std::nullopt;
            encoding = value;
        }
        if (next == 2 && value != "yes" && value != "no")
            return std::nullopt;
        ++next;
    }
    if (next == 0)
        return std::nullopt;  // no version
    return encoding;
}

// Where a name's colon is: looked for in place, names being a few bytes
// (a call to memchr for each was a good part of reading a tag).
std::size_t Colon(std::string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i)
        if (name[i] == ':')
            return i;
    return std::string_view::npos;
}

// How many bytes at the end of `text` begin a UTF-8 character they are too
// few for; 0 when it ends whole.
std::size_t CutCharacter(std::string_view text)
{
    for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto c = static_cast<unsigned char>(text[text.size() - back]);
        if ((c & 0xC0) == 0x80)
            continue;  // a continuation byte: its lead is further back
        const std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        return length > back ? back : 0;
    }
    return 0;
}

}  // namespace

XmlScanner::XmlScanner(Source source) : source_(std::move(source)) {}

// Reads more of the document onto the buffer, dropping what was read
// before `from`: at least as much as is held, so that a token of any size
// is rescanned only a few times. False at the end.
bool XmlScanner::Fill(std::size_t from)
{
    if (ended_)
        return false;
    if (from > 0) {
        buffer_.erase(0, from);
        at_ -= from;
        validated_ -= from;
    }
    if (buffer_.size() > kLongestToken)
        throw Malformed();
    const std::size_t want = std::max(kBlock, buffer_.size());
    std::size_t got = 0;
    while (got < want) {
        const std::size_t room = want - got;
        if (!decoder_) {
            const std::size_t size = buffer_.size();
            buffer_.resize(size + room);
            const std::size_t read = source_(buffer_.data() + size, room);
            buffer_.resize(size + read);
            got += read;
            if (read == 0)
                break;
        } else {
            QByteArray raw(static_cast<qsizetype>(std::min(room, kBlock)), Qt::Uninitialized);
            const std::size_t read = source_(raw.data(), static_cast<std::size_t>(raw.size()));
            const QByteArray utf8 = QString(decoder_->decode(QByteArrayView(raw.constData(), static_cast<qsizetype>(read)))).toUtf8();
            if (decoder_->hasError())
                throw Malformed();
            buffer_.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            got += static_cast<std::size_t>(utf8.size());
            if (read == 0)
                break;
        }
    }
    if (got == 0) {
        ended_ = true;
        return false;
    }
    return true;
}

// Checks the bytes up to `end` are UTF-8 of characters XML may hold: in the
// order of the document, so that a fault earlier in it is met first.
// Printable ASCII can hold no fault, so it is passed over beyond `end` as
// well, eight bytes at a time, and the next tokens' checks start after it.
void XmlScanner::Validate(std::size_t end)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(buffer_.data());
    const std::size_t size = buffer_.size();
    std::size_t i = validated_;
    for (;;) {
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + i, 8);
            // A byte with its top bit set, or one below a space (which
            // borrows from the subtraction's top bit).
            constexpr std::uint64_t kTop = 0x8080808080808080ULL, kSpace = 0x2020202020202020ULL;
            if (((word | (word - kSpace)) & kTop) != 0)
                break;
        }
        while (i < size && bytes[i] >= 0x20 && bytes[i] < 0x80)
            ++i;
        if (i >= end)
            break;
        const unsigned char c = bytes[i];
        if (c < 0x80) {
            if (c != '\t' && c != '\n' && c != '\r')
                throw Malformed();
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            code = c & 0x07;
        } else {
            throw Malformed();
        }
        if (i + length > end)
            throw Malformed();
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                throw Malformed();
            code = code << 6 | (bytes[i + k] & 0x3F);
        }
        const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (code < least || !XmlChar(code))
            throw Malformed();
        i += length;
    }
    validated_ = i;
}

// The byte-order mark and the XML declaration: which encoding the rest is
// in, and the declaration passed over.
void XmlScanner::Start()
{
    started_ = true;
    while (buffer_.size() < 4 && Fill(0)) {
    }
    const QByteArrayView head(buffer_.data(), static_cast<qsizetype>(std::min<std::size_t>(buffer_.size(), 4)));
    const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(head, u'<');
    if (marked && *marked != QStringConverter::Utf8) {
        // Everything from the first byte through the decoder, its mark too.
        std::string raw = std::move(buffer_);
        buffer_.clear();
        decoder_.emplace(*marked);
        const QByteArray utf8 = QString(decoder_->decode(QByteArrayView(raw.data(), static_cast<qsizetype>(raw.size())))).toUtf8();
        if (decoder_->hasError())
            throw Malformed();
        buffer_.assign(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        at_ = validated_ = 0;
        if (buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0)
            at_ = validated_ = 3;
    } else if (buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        at_ = validated_ = 3;
    }
    if (buffer_.compare(at_, 5, "<?xml") != 0)
        return;
    std::size_t close = 0;
    while (!ScanUntil(at_ + 5, "?>", close))
        Fill(at_);
    if (!Have(at_ + 5) || !IsSpace(buffer_[at_ + 5]))
        return;  // a processing instruction named xml-something: Next() refuses it
    const std::size_t end = close + 2;
    Validate(end);
    const std::optional<std::string_view> declared = DeclaredEncoding(std::string_view(buffer_.data() + at_ + 5, close - at_ - 5));
    if (!declared)
        throw Malformed();
    const std::string_view encoding = *declared;
    if (!encoding.empty() && !IsEncodingName(encoding))
        throw Malformed();
    at_ = end;
    if (encoding.empty() || decoder_ || SameAsciiCaseless(encoding, "UTF-8") || SameAsciiCaseless(encoding, "UTF8"))
        return;
    // Declared in another encoding: what follows the declaration is
    // converted; the declaration itself is ASCII in any that could name it.
    QStringDecoder named(QByteArray(encoding.data(), static_cast<qsizetype>(encoding.size())).constData());
    if (!named.isValid())
        throw Malformed();
    decoder_.emplace(std::move(named));
    std::string raw = buffer_.substr(at_);
    buffer_.resize(at_);
    const QByteArray utf8 = QString(decoder_->decode(QByteArrayView(raw.data(), static_cast<qsizetype>(raw.size())))).toUtf8();
    if (decoder_->hasError())
        throw Malformed();
    buffer_.append(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

bool XmlScanner::ScanUntil(std::size_t from, std::string_view terminator, std::size_t& found)
{
    const std::size_t at = buffer_.find(terminator, from);
    if (at == std::string::npos) {
        if (ended_)
            throw Malformed();
        return false;
    }
    found = at;
    return true;
}

bool XmlScanner::ScanName(std::size_t& at, bool element)
{
    if (!Have(at))
        return ended_ ? throw Malformed() : false;
    const std::size_t from = at;
    if (!NameByte(static_cast<unsigned char>(buffer_[at]), true, element))
        throw Malformed();
    bool ascii = static_cast<unsigned char>(buffer_[at]) < 0x80;
    for (++at;; ++at) {
        if (!Have(at))
            return ended_ ? throw Malformed() : false;
        const auto c = static_cast<unsigned char>(buffer_[at]);
        if (!NameByte(c, false, element))
            break;
        ascii = ascii && c < 0x80;
    }
    if (element && !ascii && !NonAsciiNameIsXml(std::string_view(buffer_.data() + from, at - from)))
        throw Malformed();
    return true;
}

bool XmlScanner::ScanSpace(std::size_t& at)
{
    for (;; ++at) {
        if (!Have(at))
            return ended_ ? throw Malformed() : false;
        if (!IsSpace(buffer_[at]))
            return true;
    }
}

const std::string* XmlScanner::Uri(std::string_view prefix) const
{
    static const std::string xml = "http://www.w3.org/XML/1998/namespace";
    if (prefix == "xml")
        return &xml;
    for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding)
        if (binding->prefix == prefix)
            return &binding->uri;
    return nullptr;
}

// A qualified name: at most one colon, with something on either side of
// it, and its prefix declared.
void XmlScanner::CheckName(std::string_view qualified, bool element) const
{
    const std::size_t colon = Colon(qualified);
    if (colon == std::string_view::npos)
        return;
    if (colon == 0 || colon + 1 == qualified.size() || Colon(qualified.substr(colon + 1)) != std::string_view::npos)
        throw Malformed();
    const std::string_view prefix = qualified.substr(0, colon);
    if ((element && prefix == "xmlns") || !Uri(prefix))
        throw Malformed();
}

// Character data or an attribute's value with its references expanded and
// its line ends made "\n"; in an attribute, white space made a space.
void XmlScanner::Expand(std::string_view raw, std::string& out, bool attribute)
{
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // The run up to the next character that needs a look, at once.
        std::size_t run = i;
        while (run < raw.size() && raw[run] != '&' && raw[run] != '\r' && raw[run] != '\t' && raw[run] != '\n')
            ++run;
        out.append(raw.data() + i, run - i);
        if (run == raw.size())
            break;
        i = run;
        const char c = raw[i];
        if (c == '\r') {
            if (i + 1 < raw.size() && raw[i + 1] == '\n')
                ++i;
            out += attribute ? ' ' : '\n';
        } else if (attribute && (c == '\t' || c == '\n')) {
            out += ' ';
        } else if (c != '&') {
            out += c;
        } else {
            const std::size_t semicolon = raw.find(';', i + 1);
            if (semicolon == std::string_view::npos)
                throw Malformed();
            const std::string_view reference = raw.substr(i + 1, semicolon - i - 1);
            i = semicolon;
            if (reference == "lt")
                out += '<';
            else if (reference == "gt")
                out += '>';
            else if (reference == "amp")
                out += '&';
            else if (reference == "apos")
                out += '\'';
            else if (reference == "quot")
                out += '"';
            else if (reference.size() >= 2 && reference[0] == '#') {
                const bool hex = reference[1] == 'x';
                const std::string_view digits = reference.substr(hex ? 2 : 1);
                if (digits.empty() || digits.size() > 8)
                    throw Malformed();
                char32_t code = 0;
                for (const char d : digits) {
                    int value = -1;
                    if (d >= '0' && d <= '9')
                        value = d - '0';
                    else if (hex && d >= 'a' && d <= 'f')
                        value = d - 'a' + 10;
                    else if (hex && d >= 'A' && d <= 'F')
                        value = d - 'A' + 10;
                    if (value < 0)
                        throw Malformed();
                    code = code * (hex ? 16 : 10) + static_cast<char32_t>(value);
                }
                if (!XmlChar(code))
                    throw Malformed();
                AppendUtf8(out, code);
            } else {
                throw Malformed();  // no DTD declares any other entity
            }
        }
    }
}

std::optional<std::string_view> XmlScanner::attribute(std::string_view qualifiedName) const
{
    for (const Attribute& a : attributes_)
        if (SameName(std::string_view(buffer_.data() + a.name, a.nameSize), qualifiedName))
            return Value(a);
    return std::nullopt;
}

std::vector<std::pair<std::string_view, std::string_view>> XmlScanner::attributes() const
{
    std::vector<std::pair<std::string_view, std::string_view>> all;
    for (const Attribute& a : attributes_)
        all.emplace_back(std::string_view(buffer_.data() + a.name, a.nameSize),
                         Value(a));
    return all;
}

bool XmlScanner::ScanText(std::size_t& end)
{
    const char* from = buffer_.data() + at_;
    const void* lt = std::memchr(from, '<', buffer_.size() - at_);
    if (!lt && !ended_)
        return false;
    end = lt ? static_cast<std::size_t>(static_cast<const char*>(lt) - buffer_.data()) : buffer_.size();
    // The first bytes of a character cut off by the end of the document are
    // nothing to Qt's reader, whose decoder waits for the rest: passed over.
    const std::size_t cut = lt ? 0 : CutCharacter(std::string_view(from, end - at_));
    Validate(end - cut);
    const std::string_view raw(from, end - at_ - cut);
    // One pass for what needs a second look: a cell's text mostly has
    // none of these. (find_first_of looks each byte up in its set.)
    bool bracket = false, plain = true;
    for (const char c : raw) {
        bracket = bracket || c == ']';
        plain = plain && c != '&' && c != '\r';
    }
    if (bracket && raw.find("]]>") != std::string_view::npos)
        throw Malformed();
    if (plain) {
        textStore_.clear();
        text_ = raw;
    } else {
        textStore_.clear();
        Expand(raw, textStore_, false);
        text_ = textStore_;
    }
    if (openSizes_.empty()) {
        // Only white space may stand outside the root, and no text at all
        // at the end of a document cut off before its root.
        if (std::any_of(raw.begin(), raw.end(), [](char c) { return !IsSpace(c); }))
            throw Malformed();
        if (!lt)
            end = buffer_.size();
    }
    return true;
}

// The element's name without its prefix: in the buffer, which stays as it
// is until the next token (an empty element's end is given without reading).
void XmlScanner::SetName(std::string_view qualified)
{
    const std::size_t colon = Colon(qualified);
    name_ = colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The innermost element closed, and the prefixes it declared with it.
void XmlScanner::Close()
{
    open_.resize(open_.size() - openSizes_.back());
    openSizes_.pop_back();
    while (!bindings_.empty() && bindings_.back().depth > openSizes_.size())
        bindings_.pop_back();
}

bool XmlScanner::ScanStartTag(std::size_t& end)
{
    std::size_t at = at_ + 1;
    const std::size_t nameFrom = at;
    if (!ScanName(at, true))
        return false;
    const std::size_t nameSize = at - nameFrom;
    attributes_.clear();
    values_.clear();
    std::vector<Binding> declared;
    for (;;) {
        const std::size_t before = at;
        if (!ScanSpace(at))
            return false;
        const char c = buffer_[at];
        if (c == '>' || c == '/') {
            if (c == '/') {
                if (!Have(at + 1))
                    return ended_ ? throw Malformed() : false;
                if (buffer_[at + 1] != '>')
                    throw Malformed();
                ++at;
            }
            end = at + 1;
            break;
        }
        if (at == before)
            throw Malformed();  // attributes are parted by white space
        const std::size_t attributeFrom = at;
        if (!ScanName(at, false))
            return false;
        const std::size_t attributeSize = at - attributeFrom;
        if (!ScanSpace(at))
            return false;
        if (buffer_[at] != '=')
            throw Malformed();
        ++at;
        if (!ScanSpace(at))
            return false;
        const char quote = buffer_[at];
        if (quote != '"' && quote != '\'')
            throw Malformed();
        const std::size_t valueFrom = at + 1;
        const std::size_t close = buffer_.find(quote, valueFrom);
        if (close == std::string::npos)
            return ended_ ? throw Malformed() : false;
        const std::string_view raw(buffer_.data() + valueFrom, close - valueFrom);
        bool plain = true;
        for (const char c : raw) {
            if (c == '<')
                throw Malformed();
            plain = plain && c != '&' && c != '\r' && c != '\n' && c != '\t';
        }
        at = close + 1;
        const std::string_view qualified(buffer_.data() + attributeFrom, attributeSize);
        // A value with nothing to expand is read where it stands.
        const std::size_t valueAt = plain ? valueFrom : values_.size();
        if (!plain)
            Expand(raw, values_, true);
        const std::string_view value = plain ? raw : std::string_view(values_.data() + valueAt, values_.size() - valueAt);
        if (qualified == "xmlns" || qualified.starts_with("xmlns:")) {
            const std::string_view prefix = qualified == "xmlns" ? std::string_view() : qualified.substr(6);
            if (qualified != "xmlns" && (prefix.empty() || prefix == "xmlns" || value.empty()))
                throw Malformed();
            for (const Binding& other : declared)
                if (other.prefix == prefix)
                    throw Malformed();
            declared.push_back({std::string(prefix), std::string(value), openSizes_.size() + 1});
            if (!plain)
                values_.resize(valueAt);
            continue;
        }
        for (const Attribute& other : attributes_)
            if (SameName(std::string_view(buffer_.data() + other.name, other.nameSize), qualified))
                throw Malformed();
        attributes_.push_back({attributeFrom, attributeSize, valueAt, value.size(), !plain});
    }
    // The whole tag is here: check it as one, as a reader of whole tokens
    // does.
    Validate(end);
    for (Binding& binding : declared)
        if (!binding.prefix.empty())
            bindings_.push_back(std::move(binding));
    const std::string_view qualified(buffer_.data() + nameFrom, nameSize);
    CheckName(qualified, true);
    for (const Attribute& a : attributes_)
        CheckName(std::string_view(buffer_.data() + a.name, a.nameSize), false);
    // Two prefixes for one namespace make one attribute of two.
    for (std::size_t i = 0; i < attributes_.size(); ++i) {
        const std::string_view one(buffer_.data() + attributes_[i].name, attributes_[i].nameSize);
        const std::size_t colon = Colon(one);
        if (colon == std::string_view::npos)
            continue;
        for (std::size_t j = i + 1; j < attributes_.size(); ++j) {
            const std::string_view other(buffer_.data() + attributes_[j].name, attributes_[j].nameSize);
            const std::size_t otherColon = Colon(other);
            if (otherColon != std::string_view::npos && one.substr(colon) == other.substr(otherColon)
                && *Uri(one.substr(0, colon)) == *Uri(other.substr(0, otherColon)))
                throw Malformed();
        }
    }
    if (openSizes_.empty() && rootSeen_)
        throw Malformed();  // a second root
    rootSeen_ = true;
    open_.append(qualified);
    openSizes_.push_back(nameSize);
    SetName(qualified);
    pendingEnd_ = buffer_[end - 2] == '/';
    return true;
}

bool XmlScanner::ScanEndTag(std::size_t& end)
{
    std::size_t at = at_ + 2;
    const std::size_t nameFrom = at;
    if (!ScanName(at, true))
        return false;
    const std::string_view qualified(buffer_.data() + nameFrom, at - nameFrom);
    if (!ScanSpace(at))
        return false;
    if (buffer_[at] != '>')
        throw Malformed();
    end = at + 1;
    Validate(end);
    if (openSizes_.empty() || openSizes_.back() != qualified.size()
        || !SameName(std::string_view(open_).substr(open_.size() - qualified.size()), qualified))
        throw Malformed();
    Close();
    SetName(qualified);
    return true;
}

bool XmlScanner::ScanMarkup(Token& token, std::size_t& end)
{
    if (!Have(at_ + 1))
        return ended_ ? throw Malformed() : false;
    const char next = buffer_[at_ + 1];
    if (next == '/') {
        token = Token::EndElement;
        return ScanEndTag(end);
    }
    if (next == '?') {
        std::size_t close = 0;
        if (!ScanUntil(at_ + 2, "?>", close))
            return false;
        end = close + 2;
        Validate(end);
        std::size_t at = at_ + 2;
        ScanName(at, true);
        const std::string_view target(buffer_.data() + at_ + 2, at - at_ - 2);
        if (SameAsciiCaseless(target, "xml"))
            throw Malformed();  // a declaration anywhere but at the start
        if (at < close && !IsSpace(buffer_[at]))
            throw Malformed();
        token = Token::Text;
        text_ = {};
        return true;
    }
    if (next != '!') {
        token = Token::StartElement;
        return ScanStartTag(end);
    }
    if (buffer_.size() - at_ < 9 && !ended_)
        return false;
    const std::string_view head(buffer_.data() + at_, std::min<std::size_t>(9, buffer_.size() - at_));
    if (head.starts_with("<!--")) {
        std::size_t close = 0;
        if (!ScanUntil(at_ + 4, "--", close))
            return false;
        if (!Have(close + 2))
            return ended_ ? throw Malformed() : false;
        if (buffer_[close + 2] != '>')
            throw Malformed();  // "--" only at a comment's end
        end = close + 3;
        Validate(end);
        token = Token::Text;
        text_ = {};
        return true;
    }
    if (head == "<![CDATA[") {
        if (openSizes_.empty())
            throw Malformed();
        std::size_t close = 0;
        if (!ScanUntil(at_ + 9, "]]>", close))
            return false;
        end = close + 3;
        Validate(end);
        const std::string_view raw(buffer_.data() + at_ + 9, close - at_ - 9);
        textStore_.clear();
        if (raw.find('\r') == std::string_view::npos) {
            text_ = raw;
        } else {
            for (std::size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
                    continue;
                textStore_ += raw[i] == '\r' ? '\n' : raw[i];
            }
            text_ = textStore_;
        }
        token = Token::Text;
        return true;
    }
    // A DTD, or markup that is none.
    throw Malformed();
}

XmlScanner::Token XmlScanner::Next()
{
    if (pendingEnd_) {
        pendingEnd_ = false;
        Close();
        return Token::EndElement;
    }
    if (!started_)
        Start();
    for (;;) {
        if (at_ >= buffer_.size() && !Fill(at_)) {
            if (!rootSeen_ || !openSizes_.empty())
                throw Malformed();
            return Token::EndDocument;
        }
        Token token = Token::Text;
        std::size_t end = 0;
        const bool whole = buffer_[at_] == '<' ? ScanMarkup(token, end) : ScanText(end);
        if (!whole) {
            Fill(at_);
            continue;
        }
        at_ = end;
        // Comments, processing instructions and white space outside the
        // root are nothing to the reader.
        if (token == Token::Text && (text_.empty() || openSizes_.empty()))
            continue;
        return token;
    }
}

}  // namespace kongju
