// The shared libraries are made of their subsystems' static libraries; a shared library
// target still needs one source of its own.
