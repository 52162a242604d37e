#pragma once
// The workbook's XML scanner beside Qt's general XML reader, token by token:
// the sheet tests and the workbook fuzzer hold the one to the other.

#include "imports/sheet_xml.hpp"

#include <QByteArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <string>

namespace kongju::xml_tokens {

// A document's tokens as the workbook reader uses them, one line each:
// "<name a=v …" for an element's start (local name; attributes by qualified
// name), "</name", "text" for the characters between tags (adjacent ones
// joined), then "end" or "refused".
using Tokens = QStringList;

inline void AddText(Tokens& tokens, const QString& text)
{
    if (text.isEmpty())
        return;
    if (!tokens.isEmpty() && tokens.back().startsWith(u'"'))
        tokens.back().insert(tokens.back().size() - 1, text);
    else
        tokens.append(u'"' + text + u'"');
}

// What Qt's general reader makes of the document: the reference.
inline Tokens QtTokens(const QByteArray& xml)
{
    Tokens tokens;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            QString start = u'<' + reader.name().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                start += u' ' + a.qualifiedName().toString() + u'=' + a.value().toString();
            tokens.append(start);
            break;
        }
        case QXmlStreamReader::EndElement:
            tokens.append(QStringLiteral("</") + reader.name().toString());
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace() || !reader.text().isEmpty())
                AddText(tokens, reader.text().toString());
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        // Where a reader stops inside text is its own affair.
        if (!tokens.isEmpty() && tokens.back().startsWith(u'"'))
            tokens.removeLast();
        tokens.append(QStringLiteral("refused"));
    } else {
        tokens.append(QStringLiteral("end"));
    }
    return tokens;
}

// What the scanner makes of it, handed the bytes `chunk` at a time (0:
// sizes drawn from `random`), so that tokens are cut at every place.
inline Tokens ScannerTokens(const QByteArray& xml, std::size_t chunk, QRandomGenerator* random = nullptr)
{
    qsizetype at = 0;
    XmlScanner scanner([&](char* into, std::size_t room) {
        std::size_t size = chunk != 0 ? chunk : static_cast<std::size_t>(random->bounded(1, 64));
        size = std::min({size, room, static_cast<std::size_t>(xml.size() - at)});
        std::memcpy(into, xml.constData() + at, size);
        at += static_cast<qsizetype>(size);
        return size;
    });
    const auto text = [](std::string_view v) { return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size())); };
    Tokens tokens;
    try {
        for (auto token = scanner.Next(); token != XmlScanner::Token::EndDocument; token = scanner.Next()) {
            switch (token) {
            case XmlScanner::Token::StartElement: {
                QString start = u'<' + text(scanner.name());
                for (const auto& [name, value] : scanner.attributes())
                    start += u' ' + text(name) + u'=' + text(value);
                tokens.append(start);
                break;
            }
            case XmlScanner::Token::EndElement:
                tokens.append(QStringLiteral("</") + text(scanner.name()));
                break;
            case XmlScanner::Token::Text:
                AddText(tokens, text(scanner.text()));
                break;
            case XmlScanner::Token::EndDocument:
                break;
            }
        }
        tokens.append(QStringLiteral("end"));
    } catch (const XmlScanner::Malformed&) {
        if (!tokens.isEmpty() && tokens.back().startsWith(u'"'))
            tokens.removeLast();
        tokens.append(QStringLiteral("refused"));
    }
    return tokens;
}

inline bool HasControl(const QByteArray& xml)
{
    return std::any_of(xml.begin(), xml.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
}

// Whether a tag declares one namespace prefix (or the default namespace)
// twice, as XML forbids of any attribute: Qt's reader lets that pass for
// namespace declarations alone.
inline bool HasRepeatedNamespace(const QByteArray& xml)
{
    // A tag's attribute values may hold ">" and "<" is no name's.
    static const QRegularExpression tag(QStringLiteral("<(?:[^<>\"']|\"[^\"]*\"|'[^']*')*>"));
    static const QRegularExpression declaration(QStringLiteral("\\sxmlns(:[^\\s=/>]*)?\\s*="));
    const QString text = QString::fromUtf8(xml);
    for (auto tags = tag.globalMatch(text); tags.hasNext();) {
        QStringList seen;
        for (auto found = declaration.globalMatch(tags.next().captured()); found.hasNext();) {
            const QString name = found.next().captured(1);
            if (seen.contains(name))
                return true;
            seen.append(name);
        }
    }
    return false;
}

// "agree", or the two readings side by side. A document Qt refuses only
// needs refusing: Qt decodes a block ahead of its tokens, so it stops at bad
// UTF-8 before giving the tags in front of it, where the scanner gives them.
// And Qt lets a control character pass inside a tag (in a name, where XML
// has none); the scanner refuses one wherever it stands, and refuses a DTD,
// which Qt reads, and a namespace declared twice in one tag, which Qt takes.
inline std::string Agreement(const Tokens& scanner, const Tokens& reference, const QByteArray& xml)
{
    const bool refused = scanner.back() == u"refused";
    if (scanner == reference || (refused && reference.back() == u"refused") || (refused && HasControl(xml))
        || (refused && xml.contains("<!DOCTYPE")) || (refused && HasRepeatedNamespace(xml)))
        return "agree";
    return (scanner.join(u'\n') + QStringLiteral("\n  -- Qt reads --\n") + reference.join(u'\n')).toStdString();
}

}  // namespace kongju::xml_tokens
