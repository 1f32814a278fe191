// Decoder type 4: native interactive-music files (".mzq"), an endless, state-driven piece of
// music. The decoder reads its file once, on its first cursor (the engine's probe), and shares
// the tables with every later cursor; each cursor plays on its own copy of the playlists.
// Used on the thread that drives the engine.
#pragma once

#include <cstdint>

#include "decoders/DecoderInterface.h"
#include "native/NativeMusicFile.h"

namespace sonvel {

class DecoderNative : public DecoderInterface {
public:
    DecoderNative() = default;

    // A DecoderNativeCursor; null without memory.
    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetType() override { return SONVEL_DECODER_NATIVE; }

private:
    friend class DecoderNativeCursor;

    NativeMusicFile m_file;
    uint8_t m_needsParsing = 1;
};

// The factory registered under decoder type 4; its argument is ignored.
DecoderInterface* DecoderNativeFactory(void* argument);

}  // namespace sonvel
