// The shell's pictures: toolbar images and program icons, kept as SVG in the
// resources and drawn at the size the table asks for.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <string>

// Makes the shell's resources reachable from a static library.
void InitShellResources();

// The SVG at `path` (a resource path) drawn into a transparent pixmap of
// `size`; a null pixmap when the path names nothing.
QPixmap RenderSvg(const std::string& path, QSize size);
// The program icon at the usual sizes.
QIcon ProgramIcon(const std::string& path);
