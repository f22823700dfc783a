/*
 * Moves a shown top-level window through GTK directly, past wx's check against the place it
 * believes the window holds.
 */
#include "platform/gui/TopLevelPlace.h"

#include <gtk/gtk.h>
#include <wx/toplevel.h>

namespace platform {

void MoveShownTopLevel(wxTopLevelWindow& window, const wxPoint& place)
{
    GtkWidget* widget = window.GetHandle();
    if (!widget || !GTK_IS_WINDOW(widget) || !window.IsShown())
        return;
    gtk_window_move(GTK_WINDOW(widget), place.x, place.y);
}

} // namespace platform
