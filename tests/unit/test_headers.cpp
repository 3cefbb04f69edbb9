// Compiles the unit tests' shared precompiled header (cmake/app.cmake).
