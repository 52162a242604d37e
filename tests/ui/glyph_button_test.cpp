#include "ui/glyph_button.hpp"

#include <QDialog>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>

using kongju::Glyph;
using kongju::GlyphButton;

namespace {

constexpr int Cell = kongju::GlyphCellPx;

// A style whose pressed buttons visibly move, whatever the platform style.
class ShiftingStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        if (metric == PM_ButtonShiftHorizontal) {
            return 3;
        }
        if (metric == PM_ButtonShiftVertical) {
            return 2;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

class GlyphButtonTest : public QObject {
    Q_OBJECT

private slots:
    void layoutFollowsButtonSize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("glyph");
        QTest::addColumn<int>("captionEnd");
        QTest::newRow("window size") << QSize(113, 25) << QRect(7, 4, 16, 16) << 108;
        QTest::newRow("wider and taller") << QSize(160, 31) << QRect(7, 7, 16, 16) << 155;
    }
    void layoutFollowsButtonSize()
    {
        QFETCH(QSize, size);
        QFETCH(QRect, glyph);
        QFETCH(int, captionEnd);
        GlyphButton button(QStringLiteral("计算空距"), Glyph::MeasureDistance);
        button.resize(size);
        QCOMPARE(button.GlyphRect(), glyph);
        const QRect caption = button.CaptionRect();
        QCOMPARE(caption.left(), 27);
        QCOMPARE(caption.left() + caption.width(), captionEnd);
        QCOMPARE(caption.top(), 0);
        QCOMPARE(caption.height(), size.height());
    }

    void pressedButtonShiftsGlyphAndCaption()
    {
        ShiftingStyle style;
        GlyphButton button(QStringLiteral("计算飞速"), Glyph::MeasureTime);
        button.setStyle(&style);
        button.resize(113, 25);
        const QRect glyph = button.GlyphRect();
        const QRect caption = button.CaptionRect();
        button.setDown(true);
        QCOMPARE(button.GlyphRect(), glyph.translated(3, 2));
        QCOMPARE(button.CaptionRect(), caption.translated(3, 2));
        button.setDown(false);
        QCOMPARE(button.GlyphRect(), glyph);
    }

    void glyphKeepsItsPixelSize_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("100 %") << 1.0;
        QTest::newRow("125 %") << 1.25;
        QTest::newRow("150 %") << 1.5;
        QTest::newRow("200 %") << 2.0;
        QTest::newRow("300 %") << 3.0;
    }
    void glyphKeepsItsPixelSize()
    {
        QFETCH(qreal, ratio);
        const QRect slot(7, 4, Cell, Cell);
        const QRectF target = GlyphButton::GlyphTarget(slot, ratio);
        QCOMPARE(target.width() * ratio, qreal(Cell));
        QCOMPARE(target.height() * ratio, qreal(Cell));
        // On whole device pixels, and centred to within half of one.
        const QPointF device = target.topLeft() * ratio;
        QCOMPARE(device.x(), std::round(device.x()));
        QCOMPARE(device.y(), std::round(device.y()));
        const QPointF off = (target.center() - QRectF(slot).center()) * ratio;
        QVERIFY2(std::abs(off.x()) <= 0.5 && std::abs(off.y()) <= 0.5,
                 qPrintable(QStringLiteral("%1,%2").arg(off.x()).arg(off.y())));
    }

    void showsNormalOrGreyCell_data()
    {
        QTest::addColumn<Glyph>("glyph");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("save disk, enabled") << Glyph::SaveDisk << true;
        QTest::newRow("save disk, disabled") << Glyph::SaveDisk << false;
        QTest::newRow("measure distance, enabled") << Glyph::MeasureDistance << true;
        QTest::newRow("measure distance, disabled") << Glyph::MeasureDistance << false;
        QTest::newRow("measure time, enabled") << Glyph::MeasureTime << true;
        QTest::newRow("measure time, disabled") << Glyph::MeasureTime << false;
    }
    void showsNormalOrGreyCell()
    {
        QFETCH(Glyph, glyph);
        QFETCH(bool, enabled);
        GlyphButton button(QStringLiteral("保存始发地坐标"), glyph);
        button.resize(113, 25);
        button.setEnabled(enabled);
        const QImage shot = button.grab().toImage();
        QCOMPARE(shot.size(), QSize(113, 25));

        const QImage strip = kongju::GlyphStrip(glyph);
        const int cellLeft = enabled ? 0 : Cell;
        const QPoint origin = button.GlyphRect().topLeft();
        int compared = 0;
        for (int y = 0; y < Cell; ++y) {
            for (int x = 0; x < Cell; ++x) {
                const QRgb expected = strip.pixel(cellLeft + x, y);
                if (qAlpha(expected) != 255) {
                    continue;
                }
                const QRgb seen = shot.pixel(origin + QPoint(x, y));
                QVERIFY2(qRgb(qRed(seen), qGreen(seen), qBlue(seen)) == expected,
                         qPrintable(QStringLiteral("at %1,%2").arg(x).arg(y)));
                ++compared;
            }
        }
        QVERIFY(compared >= 40);
    }

    void keysWithFocusClickOnce_data()
    {
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<int>("clicks");
        QTest::newRow("Enter") << Qt::Key_Enter << 1;
        QTest::newRow("Return") << Qt::Key_Return << 1;
        QTest::newRow("Space") << Qt::Key_Space << 1;
        QTest::newRow("Escape") << Qt::Key_Escape << 0;
        QTest::newRow("letter") << Qt::Key_A << 0;
    }
    void keysWithFocusClickOnce()
    {
        QFETCH(Qt::Key, key);
        QFETCH(int, clicks);
        QWidget window;
        auto* button = new GlyphButton(QStringLiteral("计算归巢时间"), Glyph::MeasureTime, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());

        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, key);
        // Enter and Return animate the press and click when it ends.
        QTest::qWait(300);
        QCOMPARE(clicked.count(), clicks);
        QVERIFY(!button->isDown());
    }

    void neverTheDefaultButton()
    {
        // Inside a dialog a push button would be auto-default unless told.
        QDialog dialog;
        auto* button = new GlyphButton(QStringLiteral("计算空距"), Glyph::MeasureDistance, &dialog);
        QVERIFY(!button->autoDefault());
        QVERIFY(!button->isDefault());
    }

    void captionIsTextAndFitsHint()
    {
        const QString caption = QStringLiteral("保存始发地坐标");
        GlyphButton button(caption, Glyph::SaveDisk);
        QCOMPARE(button.text(), caption);
        const QSize hint = button.sizeHint();
        QCOMPARE(hint.height(), 25);
        const int captionWidth = button.fontMetrics().horizontalAdvance(caption);
        QVERIFY2(hint.width() > 27 + captionWidth + 5 && hint.width() <= 27 + captionWidth + 5 + 16,
                 qPrintable(QString::number(hint.width())));
    }
};

QTEST_MAIN(GlyphButtonTest)
#include "glyph_button_test.moc"
