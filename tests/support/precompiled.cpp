// Compiles the tests' shared precompiled headers; holds nothing of its own.
