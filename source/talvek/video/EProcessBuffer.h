// The words of the driver's process buffers: scratch vertex buffers for meshes whose vertices
// are recomputed every frame (software skinning, morphing).
#pragma once

namespace talvek {
namespace video {

enum E_PROCESS_BUFFER_TYPE {
    // Memory from the process-buffer heap, given back at the end of the use.
    EPBT_SCRATCH = 0,
    // Memory owned by the mesh buffer's driver binding, kept between frames.
    EPBT_BINDING = 1
};

// What a process-buffer request did. Callers test EDAR_ATTACHED as a bit.
enum E_DRIVER_ALLOCATION_RESULT {
    // A buffer is attached to the streams and must be filled now.
    EDAR_ATTACHED = 4,
    // No scratch buffer could be attached (empty mask or range, or no heap memory).
    EDAR_FAILED = 8,
    // The binding holds a filled buffer for another vertex range or attribute set, and no new
    // one was asked for.
    EDAR_OTHER_RANGE = 9,
    // Nothing was attached: the binding already holds its data, or holds none and none was asked
    // for or could be made.
    EDAR_NOT_ATTACHED = 16
};

}  // namespace video
}  // namespace talvek
