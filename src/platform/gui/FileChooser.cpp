#include "platform/gui/FileChooser.h"

#include <cstring>
#include <gtk/gtk.h>
#include <wx/dialog.h>

#include "platform/Text.h"

namespace platform {

wxString ChosenPath(const wxDialog& chooser)
{
    // Both dialogs are GTK file choosers, which hand out the name as the
    // file system holds it.
    GtkWidget* widget = chooser.GetHandle();
    if (!widget || !GTK_IS_FILE_CHOOSER(widget))
        return wxString();
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(widget));
    if (!name)
        return wxString();
    const wxString path = FromPathBytes(name, std::strlen(name));
    g_free(name);
    return path;
}

} // namespace platform
