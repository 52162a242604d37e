#pragma once
// The program's pictures: the small button glyphs and the dove icon. All of
// them are painted with QPainter into QImage and never touch fonts or
// QPixmap, so a build-time tool can render them without a QGuiApplication.

#include <QIcon>
#include <QImage>

#include <array>

namespace kongju {

enum class Glyph { SaveDisk, MeasureDistance, MeasureTime };

// Side of one glyph cell, in pixels. Glyphs are pixel art and keep this
// pixel size at every screen scale.
inline constexpr int GlyphCellPx = 16;

// A 32 x 16 strip (Format_ARGB32_Premultiplied): the picture on the left,
// its disabled grey version on the right. The background is transparent.
QImage GlyphStrip(Glyph glyph);

// The program icon, a white dove in flight, sizePx square, transparent
// around it. Returns a null image for a size below one pixel.
QImage DoveIcon(int sizePx);

// Sizes painted for the running window's icon. The desktop menu's larger
// sizes are installed as files; painting 128 and 256 here cost a fifth of
// the start-up.
inline constexpr std::array<int, 4> kWindowIconSizes{16, 32, 48, 64};

// The icon at kWindowIconSizes. Needs a QGuiApplication, as every QIcon does.
QIcon DoveWindowIcon();

}  // namespace kongju
