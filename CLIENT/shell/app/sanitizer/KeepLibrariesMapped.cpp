// Linked into the program only when it is built with the sanitizers.
//
// LeakSanitizer looks for leaks when the process ends. A library unmapped before then (Mesa's GL driver, which
// the display's close unloads) can no longer be named in a leak's stack, so no suppression by library can
// hold, and the pointers its globals kept count for nothing. So the sanitized program never unmaps a library:
// this stands in for the C library's dlclose, which the sanitizer runtime only wraps.
extern "C" int dlclose(void*)
{
    return 0;
}
