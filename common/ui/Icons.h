#pragma once
// The tool bar and menu icons, drawn as vector shapes so they stay sharp at
// any scale and need no image plug-in.

#include <QColor>
#include <QIcon>
#include <QString>

namespace pixmira {

// An icon by name ("open", "save", "flip", "measure", ...); a plain square
// for an unknown name.
QIcon appIcon(const QString& name);

// The drawing colour button: a square of `colour` with the line width in
// bold figures beside it.
QIcon drawColourIcon(const QColor& colour, int lineWidth);
// An icon by name with a small square of `colour` in its bottom-right
// corner (measuring colour, font colour).
QIcon colourBadgeIcon(const QString& name, const QColor& colour);

// The program's window icon.
QIcon programIcon();

} // namespace pixmira
