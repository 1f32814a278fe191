/*
 * Destroys a decoder's cursor through the base class, whose virtual destructor runs the concrete
 * cleanup.
 */
#include "decoders/DecoderInterface.h"

#include "core/SonvelAlloc.h"
#include "decoders/DecoderCursorInterface.h"

namespace sonvel {

void DecoderInterface::DestroyCursor(DecoderCursorInterface* cursor)
{
    Delete(cursor);
}

}  // namespace sonvel
