// C allocation entry points for C libraries whose memory must come from the engine's hooks (the
// JPEG library's memory manager uses talvek_malloc and talvek_free).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void* engine_malloc(size_t size);
void* talvek_malloc(size_t size);
void engine_free(void* p);
void talvek_free(void* p);

#ifdef __cplusplus
}
#endif
