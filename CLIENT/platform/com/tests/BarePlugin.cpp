// A shared library with none of the plug-in entry points.
extern "C" __attribute__((visibility("default"))) int BarePluginValue() { return 7; }
