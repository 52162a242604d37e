#pragma once
// The encoding of a file to import, asked only when its bytes do not say it
// themselves: a table saved as GB18030, Big5 or something else entirely reads
// as some text in nearly any encoding, and only a person sees which is right.

#include "imports/text_encoding.hpp"

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QDialogButtonBox;
class QPlainTextEdit;

namespace kongju {

class EncodingDialog : public QDialog {
    Q_OBJECT
public:
    // `bytes` is the whole file; `fileName` is shown in the title.
    EncodingDialog(QWidget* parent, const QString& fileName, const QByteArray& bytes);

    CsvEncoding encoding() const;

    QComboBox* encodingChoice;
    QPlainTextEdit* preview;
    QDialogButtonBox* buttons;

private:
    void ShowPreview();

    QByteArray bytes_;
};

// The encoding to import `bytes` with: the guess when the bytes leave no
// doubt, else what the user picks in an EncodingDialog; nullopt when the
// user cancels.
std::optional<CsvEncoding> ChooseEncoding(QWidget* parent, const QString& fileName, const QByteArray& bytes);

}  // namespace kongju
