/*
 * Manages matrix slots whose pointer is null for the identity, so the common case costs no
 * allocation. Each slot owns its matrix alone: setting, writing and copying allocate on demand,
 * and releasing frees.
 */
#include "talvek/video/detail/materialParameterValues.h"

#include <new>

#include "talvek/TalvekAlloc.h"

namespace talvek {
namespace video {
namespace detail {

namespace {

// A copy of `matrix` from the engine allocator; null when out of memory.
Matrix* allocateMatrix(const Matrix& matrix)
{
    void* memory = TalvekAlloc(sizeof(Matrix), memory::EMH_DEFAULT);
    return memory ? new (memory) Matrix(matrix) : nullptr;
}

void freeMatrix(Matrix* matrix)
{
    // The matrix was built by placement new in TalvekAlloc memory, so it is destroyed by hand
    // before TalvekFree; the pointer must not be null.
    matrix->~Matrix();
    TalvekFree(matrix);
}

}  // namespace

bool setMatrixParameter(unsigned char* slot, const Matrix& matrix)
{
    Matrix* held = loadPointer<Matrix>(slot);
    if (matrix.getIdentityFlag()) {
        releaseMatrixParameter(slot);
        return true;
    }
    if (held) {
        *held = matrix;
        return true;
    }
    held = allocateMatrix(matrix);
    storePointer(slot, held);
    return held != nullptr;
}

void getMatrixParameter(const unsigned char* slot, Matrix& out)
{
    const Matrix* held = loadPointer<const Matrix>(slot);
    out = held ? *held : core::IdentityMatrix;
}

Matrix* getWritableMatrixParameter(unsigned char* slot)
{
    Matrix* held = loadPointer<Matrix>(slot);
    if (!held) {
        held = allocateMatrix(core::IdentityMatrix);
        storePointer(slot, held);
    }
    return held;
}

void releaseMatrixParameter(unsigned char* slot)
{
    if (Matrix* held = loadPointer<Matrix>(slot)) {
        // The slot is emptied before the free, so it never holds a dangling pointer.
        storePointer<Matrix>(slot, nullptr);
        freeMatrix(held);
    }
}

bool copyMatrixParameter(unsigned char* slot)
{
    const Matrix* shared = loadPointer<const Matrix>(slot);
    if (!shared) {
        return true;
    }
    Matrix* own = allocateMatrix(*shared);
    // Overwrites the shared pointer without freeing it, because the block it was copied from still
    // owns that matrix.
    storePointer(slot, own);
    return own != nullptr;
}

}  // namespace detail
}  // namespace video
}  // namespace talvek
