// Keys handed to GTK as the keyboard hands them over, for the IDE's
// in-process GUI tests.
#pragma once

#include <gtk/gtk.h>
#include <wx/window.h>

// A key pressed and released in a window, handed to GTK as the keyboard
// hands it over once the window has the input focus (which other tests'
// windows on the same display may hold).
inline void PressKeyIn(wxWindow* window, guint keyval)
{
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window->GetHandle()));
    GdkDevice* keyboard =
        gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(gdkWindow)));
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_window_get_display(gdkWindow)), keyval,
                                      &keys, &count);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        event->key.window = GDK_WINDOW(g_object_ref(gdkWindow));
        event->key.send_event = TRUE;
        event->key.time = GDK_CURRENT_TIME;
        event->key.keyval = keyval;
        event->key.hardware_keycode = count > 0 ? keys[0].keycode : 0;
        gdk_event_set_device(event, keyboard);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
    g_free(keys);
}

// Types the text into the window, key by key (characters of one key each).
inline void TypeIn(wxWindow* window, const char* text)
{
    for (const char* c = text; *c; ++c)
        PressKeyIn(window, gdk_unicode_to_keyval(static_cast<unsigned char>(*c)));
}
