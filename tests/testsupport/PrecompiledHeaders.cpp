// The test programs' precompiled headers are made while compiling this empty file.
