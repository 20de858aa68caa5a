#pragma once
// The tool bar and menu icons: SVG files in the program's resources
// (common/ui/icons/, shown through Qt's SVG icon plug-in), so they stay sharp
// at any scale; a desktop theme's icon of the same freedesktop name goes
// first where there is one.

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

// The program's window icon: packaging/pixmira.svg, the icon the desktop
// entry installs.
QIcon programIcon();

} // namespace pixmira
