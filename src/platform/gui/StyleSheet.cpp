/*
 * Parses a GTK CSS file into a provider and attaches it to the default screen at application
 * priority, which reaches every window.
 */
#include "platform/gui/StyleSheet.h"

#include <gtk/gtk.h>

#include "platform/FolderSearch.h"
#include "platform/Text.h"

namespace platform {

bool LoadStyleSheet(const wxString& path)
{
    if (GetEntryKind(path) != EntryKind::File)
        return false;
    GdkScreen* screen = gdk_screen_get_default();
    if (!screen)
        return false;
    GtkCssProvider* provider = gtk_css_provider_new();
    GError* error = nullptr;
    const bool loaded = gtk_css_provider_load_from_path(provider, ToPathBytes(path).c_str(), &error);
    if (error)
        g_error_free(error);
    if (loaded)
        gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(provider),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The screen holds its own reference once the provider is added, so dropping ours leaves it
    // applied.
    g_object_unref(provider);
    return loaded;
}

} // namespace platform
