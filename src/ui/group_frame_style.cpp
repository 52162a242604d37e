#include "ui/group_frame_style.hpp"

#include <QApplication>
#include <QPainter>
#include <qdrawutil.h>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

namespace kongju {

GroupFrameStyle::GroupFrameStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

QRect GroupFrameStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                      const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box)
        return QProxyStyle::subControlRect(control, option, sub, widget);

    const QFontMetrics metrics = option->fontMetrics;
    const int captionHeight = metrics.height();
    const QRect all = option->rect;
    switch (sub) {
    case SC_GroupBoxLabel:
        return QRect(all.left() + kCaptionLeft, all.top(), metrics.horizontalAdvance(box->text) + 4, captionHeight);
    case SC_GroupBoxFrame:
        return all.adjusted(0, captionHeight / 2, 0, 0);
    case SC_GroupBoxContents:
        return all.adjusted(2, captionHeight, -2, -2);
    default:
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
}

void GroupFrameStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                         QPainter* painter, const QWidget* widget) const
{
    const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (control != CC_GroupBox || !box) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect caption = subControlRect(control, option, SC_GroupBoxLabel, widget);

    painter->save();
    QRegion around(option->rect);
    if (!box->text.isEmpty())
        around -= caption;  // the line breaks where the caption sits
    painter->setClipRegion(around);
    // An etched line of our own: some styles' group frames move themselves
    // below the caption whatever rectangle they are given.
    qDrawShadeRect(painter, subControlRect(control, option, SC_GroupBoxFrame, widget), box->palette, true, 1, 0);
    painter->restore();

    drawItemText(painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, box->palette,
                 box->state & State_Enabled, box->text, QPalette::WindowText);
}

}  // namespace kongju
