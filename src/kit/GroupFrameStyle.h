// SPDX-License-Identifier: GPL-3.0-or-later
// The application's style as the desktop chose it, but for one picture: Fusion draws a group
// box's frame from a PNG in its resources, and loading that picture makes Qt load every image
// plugin it has (GIF, ICO, JPEG) to ask each whether it reads it. The frame is drawn instead.
#pragma once

#include <QProxyStyle>

namespace parvolink {

class GroupFrameStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace parvolink
