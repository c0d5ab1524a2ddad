// The translation unit that builds the shared precompiled header (cmake/brisel.cmake).
