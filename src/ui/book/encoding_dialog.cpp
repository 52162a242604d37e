#include "ui/book/encoding_dialog.hpp"

#include "club/book_error.hpp"
#include "text/std_text.hpp"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kongju {

namespace {

constexpr int kPreviewLines = 12;

}  // namespace

EncodingDialog::EncodingDialog(QWidget* parent, const QString& fileName, const QByteArray& bytes)
    : QDialog(parent), bytes_(bytes)
{
    setObjectName(QStringLiteral("encodingDialog"));
    setWindowTitle(QStringLiteral("文件的编码：%1").arg(fileName));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("这个文件不是 UTF-8。请选它的编码，看下面的前几行文字对不对："));
    label->setWordWrap(true);
    layout->addWidget(label);

    encodingChoice = new QComboBox;
    encodingChoice->setObjectName(QStringLiteral("encodingChoice"));
    encodingChoice->addItem(QStringLiteral("GB18030（简体中文，自动识别）"), static_cast<int>(CsvEncoding::Guess));
    encodingChoice->addItem(QStringLiteral("Big5（繁体中文）"), static_cast<int>(CsvEncoding::Big5));
    encodingChoice->addItem(QStringLiteral("UTF-16"), static_cast<int>(CsvEncoding::Utf16));
    encodingChoice->addItem(QStringLiteral("UTF-8"), static_cast<int>(CsvEncoding::Utf8));
    layout->addWidget(encodingChoice);

    preview = new QPlainTextEdit;
    preview->setObjectName(QStringLiteral("encodingPreview"));
    preview->setReadOnly(true);
    preview->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview->setMinimumSize(520, 220);
    layout->addWidget(preview);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("导入"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(encodingChoice, &QComboBox::currentIndexChanged, this, &EncodingDialog::ShowPreview);
    ShowPreview();
    encodingChoice->setFocus();
}

CsvEncoding EncodingDialog::encoding() const
{
    return static_cast<CsvEncoding>(encodingChoice->currentData().toInt());
}

void EncodingDialog::ShowPreview()
{
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    try {
        QStringList lines = DecodeCsvStart(bytes_, encoding(), kPreviewLines);
        // What the preview shows is the text, never what it would do to a
        // terminal or a line: controls show as their picture.
        for (QString& line : lines)
            for (QChar& c : line)
                if (c.unicode() < 0x20)
                    c = QChar(static_cast<char16_t>(0x2400 + c.unicode()));
        preview->setPlainText(lines.join(u'\n'));
        ok->setEnabled(true);
    } catch (const ImportError& error) {
        preview->setPlainText(QStringLiteral("按这种编码读不了：%1").arg(FromStd(error.what())));
        ok->setEnabled(false);
    }
}

std::optional<CsvEncoding> ChooseEncoding(QWidget* parent, const QString& fileName, const QByteArray& bytes)
{
    if (EncodingIsEvident(bytes))
        return CsvEncoding::Guess;
    EncodingDialog dialog(parent, fileName, bytes);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.encoding();
}

}  // namespace kongju
