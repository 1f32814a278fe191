/*
 * Allocates native music decoders and their cursors, giving each cursor its decoder so that the
 * parsed file can be shared.
 */
#include "native/DecoderNative.h"

#include "core/SonvelAlloc.h"
#include "native/DecoderNativeCursor.h"

namespace sonvel {

DecoderCursorInterface* DecoderNative::CreateNewCursor(StreamCursorInterface* stream)
{
    return New<DecoderNativeCursor>(this, stream);
}

DecoderInterface* DecoderNativeFactory(void* /*argument*/)
{
    return New<DecoderNative>();
}

}  // namespace sonvel
