#include "ui/book/menu_letters.hpp"

#include <QRegularExpression>

namespace kongju {

QString WithoutLetter(const QString& text)
{
    // The Chinese way first, the letter in brackets after the words; then
    // a letter marked inside the words, "&&" standing for "&" itself.
    static const QRegularExpression bracketed(QStringLiteral("\\(&[^&]\\)"));
    QString plain = QString(text).remove(bracketed);
    QString shown;
    shown.reserve(plain.size());
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (plain[i] == u'&' && i + 1 < plain.size())
            ++i;
        shown.append(plain[i]);
    }
    return shown;
}

}  // namespace kongju
