// SPDX-License-Identifier: GPL-3.0-or-later
#include "kit/GroupFrameStyle.h"

#include <QPainter>
#include <QStyleOption>

namespace parvolink {

void GroupFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                    QPainter* painter, const QWidget* widget) const {
    if (element != PE_FrameGroupBox ||
        baseStyle()->name().compare("fusion", Qt::CaseInsensitive) != 0) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Fusion's picture: a rounded frame a shade darker than the window, a shade lighter inside.
    const QColor window = option->palette.window().color();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(window.darker(125));
    painter->setBrush(window.lighter(104));
    painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    painter->restore();
}

}  // namespace parvolink
