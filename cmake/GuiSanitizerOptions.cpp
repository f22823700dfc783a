// Built into every GUI program of a sanitizer build (see CMakeLists.txt).
//
// GTK, GLib, D-Bus and fontconfig keep allocations for the life of the
// process and never free them, so LeakSanitizer would report the toolkit's
// allocations at every exit of a GUI program, none of them ours; the web
// view's own processes (WebKitGTK) are not instrumented at all. Leak checking
// therefore stays off in GUI programs; every other check stays on, and the
// GUI-free programs and tests keep leak checking. ASAN_OPTIONS still
// overrides this default.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}
