// The one source of a target that only makes a shared precompiled header (cmake/VorSharedPch.cmake).
