// Message boxes of both programs: modal, with an OK button, and wide enough
// that the window manager can show their whole title.
#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The width a window needs for a window manager to show `title` in its title
// bar beside the usual buttons (icon, minimise, maximise, close).
int TitleBarWidth(const QString& title);

// Widens a box, before it is shown, to TitleBarWidth of its title at least.
void FitTitle(QMessageBox& box);

// Shows a box with the text and an OK button; returns once it is dismissed.
void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);
