// What the porting layer exports: its load entry, hook records, replacements and utilities keep
// their plain C names so that the host (and a debugger) finds them. Everything else stays hidden.
#pragma once

#define PELLAM_EXPORT __attribute__((visibility("default")))
