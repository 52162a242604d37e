#pragma once
// One of the results sheet's pictures on screen, painted by the report
// layer's own painting so that the window shows what the printed sheet does.

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class QPainter;

namespace kongju {

class ChartView : public QWidget {
    Q_OBJECT
public:
    using Painting = std::function<void(QPainter& painter, const QRectF& rect)>;

    ChartView(const QString& title, QWidget* parent = nullptr);

    // What to paint under the title; empty paints nothing.
    void SetPainting(Painting painting);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Draw(QPaintDevice& device);

    QString title_;
    Painting painting_;
    QPixmap drawn_;  // the painting at the widget's size, made at its first paint
};

}  // namespace kongju
